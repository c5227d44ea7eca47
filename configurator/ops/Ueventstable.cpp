/*
 * Keeps one controller's event rows and what the grid shows of them. MakeRow turns a controller
 * event into a row with its card or data value and its calculated texts, and AppendRow inserts it
 * by date-time, then serial number, with a binary search. While a filter is on, FVisible holds the
 * sorted indexes of the accepted rows: each append shifts and extends it, and ApplyFilter rebuilds
 * it. The four signals let a view follow full resets and single inserts at visible positions. Free
 * functions give the device texts, date-time texts with the interface's separators, and the CSV
 * export of the visible rows.
 */
#include "Ueventstable.h"

#include "Dmappdata.h"
#include "Ucp1251.h"
#include "Uctlvocab.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <stdexcept>

TEventFilterData TEventFilterData::Default()
{
    // Begin and End start at today's date, so the custom period opens on today; every event code
    // is switched on, which IsNeutral requires.
    TEventFilterData f;
    f.Begin = Date();
    f.End = Date();
    f.Events.fill(true);
    return f;
}

bool TEventFilterData::IsNeutral() const
{
    return Period == 0 && Card == 0 && Device == 0 &&
           std::all_of(Events.begin(), Events.end(), [](bool on) { return on; });
}

bool TEventFilterData::Accepts(const TEventRow& row, TDateTime now) const
{
    // TDateTime counts days, so floor(now) is midnight today. For now 45000.75, today is 45000:
    // period 1 keeps 45000 <= dt < 45001, period 2 keeps 44999 <= dt < 45000, and period 3 keeps
    // the 24 hours before now, not after it.
    const TDateTime dt = row.EV_DATETIME;
    const TDateTime today = std::floor(now);
    switch (Period) {
    case 1:
        if (!(today <= dt && dt < today + 1))
            return false;
        break;
    case 2:
        if (!(today - 1 <= dt && dt < today))
            return false;
        break;
    case 3:
        if (!(now - 1 <= dt && dt < now))
            return false;
        break;
    case 4: {
        int y = 0, m = 0, d = 0;
        DecodeDate(now, y, m, d);
        if (!(EncodeDate(y, m, 1) <= dt && dt < today + 1))
            return false;
        break;
    }
    case 5:
        // Custom bounds are half-open (Begin inclusive, End exclusive), and each is tested only
        // when its Used flag is set.
        if (BeginUsed && !(Begin <= dt))
            return false;
        if (EndUsed && !(dt < End))
            return false;
        break;
    default: break;
    }
    // A card filter rejects rows without a card. The device filter is 1-based (Device 1 matches
    // DEVICE 0) and lets rows without a device through.
    if (Card != 0 && (!row.CARD_NUM || *row.CARD_NUM != Card))
        return false;
    if (Device != 0 && row.DEVICE && *row.DEVICE != Device - 1)
        return false;
    // Codes outside 0..EVENT_CODES-1 never pass, whatever the event switches say.
    if (row.EV_CODE < 0 || row.EV_CODE >= EVENT_CODES || !Events[size_t(row.EV_CODE)])
        return false;
    return true;
}

bool EventCarriesCard(int code, uint32_t data)
{
    if (data == 0)
        return false;
    return (code >= 0 && code <= 10) || code == 24 || code == 25 || code == 28 || code == 35 || code == 36 ||
           code == 40;
}

QString EventDevKind(int code)
{
    if ((code >= 0 && code <= 10) || (code >= 19 && code <= 28) || code == 35 || code == 36 || code == 40 || code == 41)
        return QStringLiteral("reader");
    if (code == 11 || code == 12)
        return QStringLiteral("input");
    if (code == 13 || code == 14)
        return QStringLiteral("output");
    if (code == 33 || code == 34)
        return QStringLiteral("timezone");
    return QString();
}

QString EventDevName(int code, int device)
{
    const QString kind = EventDevKind(code);
    // Devices are shown 1-based: device 0 reads as number 1.
    const QString n = QString::number(device + 1);
    if (kind == QLatin1String("reader"))
        return QCoreApplication::translate("Ueventstable", "Считыватель ") + n;
    if (kind == QLatin1String("input"))
        return QCoreApplication::translate("Ueventstable", "Доп. вход ") + n;
    if (kind == QLatin1String("output"))
        return QCoreApplication::translate("Ueventstable", "Доп. выход ") + n;
    if (kind == QLatin1String("timezone"))
        return QCoreApplication::translate("Ueventstable", "Вр. зона ") + n;
    return QString();
}

TEventsTable::TEventsTable(QObject* parent) : QObject(parent), FNow([] { return Now(); }) {}

void TEventsTable::Clear()
{
    // The stored filter settings stay in FFilter; only filtering is switched off, so a view must
    // rebuild between the two signals.
    emit aboutToReset();
    FRows.clear();
    FVisible.clear();
    FFiltered = false;
    emit resetDone();
}

TEventRow TEventsTable::MakeRow(const TVartekEvent& event) const
{
    if (!std::isfinite(event.EvDateTime))
        throw std::invalid_argument("event date-time is not a date");
    TEventRow row;
    row.SN = event.Sn;
    row.EV_DATETIME = event.EvDateTime;
    row.EV_CODE = int16_t(event.EvCode);
    row.DEVICE = int16_t(event.Device);
    // The data value goes to CARD_NUM when the code carries a card, otherwise to EV_DATA when it
    // is non-zero; zero leaves both empty. Example: code 5 with data 1234 gives CARD_NUM 1234, and
    // code 11 with data 7 gives EV_DATA 7.
    if (EventCarriesCard(event.EvCode, event.EvData))
        row.CARD_NUM = int32_t(event.EvData);
    else if (event.EvData != 0)
        row.EV_DATA = int32_t(event.EvData);
    CalcFields(row);
    return row;
}

void TEventsTable::CalcFields(TEventRow& row) const
{
    // Texts are cut to 64, 40, 40 and 100 characters; a card with no entry in FUsers gets an empty
    // name.
    row.EvMessage = TAppData::EventName(row.EV_CODE).left(64);
    row.DevName = row.DEVICE ? EventDevName(row.EV_CODE, *row.DEVICE).left(40) : QString();
    row.CardNumber = row.CARD_NUM ? TAppData::CardNumToStr(*row.CARD_NUM, FCardDisplayType).left(40) : QString();
    row.UserName = row.CARD_NUM ? FUsers.value(*row.CARD_NUM).left(100) : QString();
}

void TEventsTable::Append(const TVartekEvent& event)
{
    AppendRow(MakeRow(event));
}

void TEventsTable::AppendRow(TEventRow row)
{
    // Orders by date-time, then SN. upper_bound places a row with an equal key after the existing
    // ones, so equal keys keep their arrival order.
    auto less = [](const TEventRow& a, const TEventRow& b) {
        return a.EV_DATETIME < b.EV_DATETIME || (a.EV_DATETIME == b.EV_DATETIME && a.SN < b.SN);
    };
    // Journals arrive in order, so the place is nearly always the end.
    auto it = std::upper_bound(FRows.begin(), FRows.end(), row, less);
    const int pos = int(it - FRows.begin());
    if (!FFiltered) {
        emit aboutToInsert(pos);
        FRows.insert(it, std::move(row));
        emit inserted(pos);
        return;
    }
    // Acceptance is tested before the row is moved into FRows, against the clock as read at this
    // append.
    const bool shown = FFilter.Accepts(row, FNow());
    FRows.insert(it, std::move(row));
    // Rows at pos and after move up by one, so every visible index >= pos is increased; that same
    // spot is where the new index keeps FVisible sorted. Example: FVisible {0,2,5} with pos 2
    // becomes {0,3,6}, then {0,2,3,6} if the row is shown; a hidden row emits no signal.
    auto vis = std::lower_bound(FVisible.begin(), FVisible.end(), pos);
    for (auto v = vis; v != FVisible.end(); ++v)
        ++*v;
    if (shown) {
        const int vpos = int(vis - FVisible.begin());
        emit aboutToInsert(vpos);
        FVisible.insert(FVisible.begin() + vpos, pos);
        emit inserted(vpos);
    }
}

const TEventRow& TEventsTable::Visible(int index) const
{
    if (!FFiltered)
        return Row(index);
    // When filtered, the index goes through FVisible, and both at() calls throw for an index out
    // of range.
    return FRows.at(size_t(FVisible.at(size_t(index))));
}

void TEventsTable::ApplyFilter(const TEventFilterData& filter)
{
    emit aboutToReset();
    FFilter = filter;
    FFiltered = !filter.IsNeutral();
    Refilter();
    emit resetDone();
}

void TEventsTable::Refilter()
{
    FVisible.clear();
    if (!FFiltered)
        return;
    const TDateTime now = FNow();
    for (int i = 0; i < RecordCount(); ++i)
        if (FFilter.Accepts(FRows[size_t(i)], now))
            FVisible.push_back(i);
}

namespace {

QChar SeparatorOf(const QString& format, QChar fallback)
{
    // The first character of the format that is not part of a field or a
    // quoted text is the separator.
    for (QChar c : format)
        if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace())
            return c;
    return fallback;
}

QString FormatDateTime(TDateTime value, QChar dateSep, QChar timeSep, bool longYear)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    // A value DecodeDateTime rejects gives an empty text rather than an exception.
    try {
        DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    } catch (...) {
        return QString();
    }
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Milliseconds are dropped. A short year keeps y % 100 padded to two digits, and a long year
    // gets four digits.
    QString date = two(d) + dateSep + two(mo) + dateSep +
                   (longYear ? QStringLiteral("%1").arg(y, 4, 10, QLatin1Char('0')) : two(y % 100));
    return date + QLatin1Char(' ') + two(h) + timeSep + two(mi) + timeSep + two(s);
}

}  // namespace

QChar InterfaceDateSeparator()
{
    // A short format made only of letters, spaces and quotes falls back to '.'; "dd/MM/yy" gives
    // '/'.
    return SeparatorOf(InterfaceLocale().dateFormat(QLocale::ShortFormat), QLatin1Char('.'));
}

QChar InterfaceTimeSeparator()
{
    return SeparatorOf(InterfaceLocale().timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
}

QString EventGridDateTime(TDateTime value)
{
    return FormatDateTime(value, InterfaceDateSeparator(), InterfaceTimeSeparator(), false);
}

QString EventReportDateTime(TDateTime value)
{
    return FormatDateTime(value, QLatin1Char('.'), QLatin1Char(':'), false);
}

bool WriteEventsCsv(const TEventsTable& table, QIODevice& out, QChar dateSep, QChar timeSep)
{
    const auto put = [&out](const QString& line) {
        const QByteArray bytes = QStringToCp1251(line);
        return out.write(bytes) == bytes.size();
    };
    if (!put(QStringLiteral("SN;EV_DATETIME;EV_CODE;DEVICE;CARD_NUM;EV_DATA;\r\n")))
        return false;
    // Missing optional fields become empty, so a row with SN 17, code 5, device 0, card 1234 and
    // no data gives 17;"<date time>";5;0;1234;; then CR LF, with a four-digit year.
    const auto opt = [](const auto& v) { return v ? QString::number(*v) : QString(); };
    for (int i = 0; i < table.VisibleCount(); ++i) {
        const TEventRow& r = table.Visible(i);
        QString line = QString::number(r.SN) + QLatin1Char(';');
        line += QLatin1Char('"') + FormatDateTime(r.EV_DATETIME, dateSep, timeSep, true) + QStringLiteral("\";");
        line += QString::number(r.EV_CODE) + QLatin1Char(';');
        line += opt(r.DEVICE) + QLatin1Char(';');
        line += opt(r.CARD_NUM) + QLatin1Char(';');
        line += opt(r.EV_DATA) + QStringLiteral(";\r\n");
        if (!put(line))
            return false;
    }
    return true;
}

bool ExportEventsCsv(const TEventsTable& table, const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = file.errorString();
        return false;
    }
    WriteEventsCsv(table, file, InterfaceDateSeparator(), InterfaceTimeSeparator());
    return true;
}
