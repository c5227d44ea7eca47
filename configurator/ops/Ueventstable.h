// The event journal as read from one controller: rows sorted by date-time
// then serial number, the calculated texts of the grid, the operator's filter
// and the CSV file. QtCore only, so that the window, the report and the
// command-line tool show the same rows.
#pragma once

#include "Datetime.h"
#include "Vartektypes.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QIODevice;

constexpr int EVENT_CODES = 42;  // codes 0..41 the filter knows

struct TEventRow {
    int32_t SN = 0;
    TDateTime EV_DATETIME = 0;
    int16_t EV_CODE = 0;
    std::optional<int16_t> DEVICE;
    std::optional<int32_t> EV_DATA;
    std::optional<int32_t> CARD_NUM;
    // Calculated and lookup fields.
    QString EvMessage;
    QString DevName;
    QString CardNumber;
    QString UserName;
};

// What the journal window keeps between two uses of the filter dialog.
struct TEventFilterData {
    int Period = 0;  // 0 any, 1 today, 2 yesterday, 3 last 24 h, 4 this month, 5 custom
    bool BeginUsed = false;
    bool EndUsed = false;
    TDateTime Begin = 0;
    TDateTime End = 0;
    int32_t Card = 0;
    int Device = 0;  // 0 any, 1..4 = DEVICE 0..3
    std::array<bool, EVENT_CODES> Events{};

    // Period 0, no card, any device, every event: begin and end are today.
    static TEventFilterData Default();
    bool IsNeutral() const;
    // now: the local time the row is tested at.
    bool Accepts(const TEventRow& row, TDateTime now) const;
};

// Does an event of this code with this data value carry a card number?
bool EventCarriesCard(int code, uint32_t data);
// What an event's device number counts: "reader", "input", "output" or
// "timezone"; empty when the event names no device.
QString EventDevKind(int code);
// The device text of the grid, empty for codes without a device.
QString EventDevName(int code, int device);

class TEventsTable : public QObject {
    Q_OBJECT
public:
    explicit TEventsTable(QObject* parent = nullptr);

    // Card numbers are shown as the settings say; holder names come from the
    // cardholder list (a copy is taken at every Clear).
    void SetCardDisplayType(int type) { FCardDisplayType = type; }
    void SetUsers(QHash<int32_t, QString> users) { FUsers = std::move(users); }
    // The local time the period filters compare with (tests fix it).
    void SetClock(std::function<TDateTime()> now) { FNow = std::move(now); }

    // Recreates the table empty and switches the filter off.
    void Clear();
    // The row of one event, at its place in the ordering. Raises for a row
    // that cannot be stored (a date-time that is none).
    void Append(const TVartekEvent& event);
    TEventRow MakeRow(const TVartekEvent& event) const;
    // A row made by another table (its texts as they are), at its place.
    void AppendRow(TEventRow row);

    // Every stored row, in order.
    int RecordCount() const { return int(FRows.size()); }
    const TEventRow& Row(int index) const { return FRows.at(size_t(index)); }

    // The rows as the grid shows them (filtered when the filter is on).
    int VisibleCount() const { return Filtered() ? int(FVisible.size()) : RecordCount(); }
    const TEventRow& Visible(int index) const;

    // Neutral settings switch the filter off; others switch it on anew.
    void ApplyFilter(const TEventFilterData& filter);
    bool Filtered() const { return FFiltered; }

signals:
    void aboutToReset();
    void resetDone();
    void aboutToInsert(int visibleIndex);
    void inserted(int visibleIndex);

private:
    void CalcFields(TEventRow& row) const;
    void Refilter();

    std::vector<TEventRow> FRows;
    std::vector<int> FVisible;  // indexes into FRows while filtered
    bool FFiltered = false;
    TEventFilterData FFilter = TEventFilterData::Default();
    int FCardDisplayType = 0;
    QHash<int32_t, QString> FUsers;
    std::function<TDateTime()> FNow;
};

// CSV of the rows as shown: header, then SN, quoted date-time with the given
// separators, code, device, card, data, each followed by ";", lines ending in
// CR LF. False at the first failed write (the file keeps what was written).
bool WriteEventsCsv(const TEventsTable& table, QIODevice& out, QChar dateSep, QChar timeSep);
// The separators of the interface's short date and time formats.
QChar InterfaceDateSeparator();
QChar InterfaceTimeSeparator();
// Creates the file anew and writes it; false with error when it cannot be
// created. Write errors after that are swallowed.
bool ExportEventsCsv(const TEventsTable& table, const QString& path, QString& error);

// "dd/mm/yy hh:nn:ss" as the grid shows it, and the report's "dd.mm.yy hh:mm:ss".
QString EventGridDateTime(TDateTime value);
QString EventReportDateTime(TDateTime value);
