/*
 * Presents the visible rows of a TEventsTable as a grid model with one column per field. The
 * table's begin and end signals are forwarded as model resets and single-row inserts. Every cell
 * is read on demand from the table's Visible rows. Rows are tinted by event code. The header
 * supplies titles, widths and sample texts per column through the GridRole roles.
 */
#include "Ueventsmodel.h"

#include "Dmappdata.h"
#include "Ugridmodels.h"

#include <QCoreApplication>
#include <QApplication>
#include <QPalette>

namespace {

QStringList EventTexts()
{
    QStringList out;
    // Collects every non-empty event name for codes 0..255, keeping any duplicates.
    for (int code = 0; code < 256; ++code)
        if (QString t = TAppData::EventName(code); !t.isEmpty())
            out << t;
    return out;
}

QStringList DeviceTexts()
{
    QStringList out;
    for (int code = 0; code < 256; ++code)
        if (QString t = EventDevName(code, 63); !t.isEmpty() && !out.contains(t))
            out << t;
    return out;
}

}  // namespace

TEventsModel::TEventsModel(TEventsTable& table, QObject* parent) : QAbstractTableModel(parent), FTable(table)
{
    // The view must hear the begin calls before the table changes and the end calls after it, so
    // each half is forwarded on its own signal.
    connect(&table, &TEventsTable::aboutToReset, this, [this] { beginResetModel(); });
    connect(&table, &TEventsTable::resetDone, this, [this] { endResetModel(); });
    // Each insert adds a single row at index i.
    connect(&table, &TEventsTable::aboutToInsert, this, [this](int i) { beginInsertRows({}, i, i); });
    connect(&table, &TEventsTable::inserted, this, [this](int) { endInsertRows(); });
}

QColor TEventsModel::RowColor(int code)
{
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 15:
    case 17:
    case 20:
    case 22:
    case 25:
    case 28:
    case 35:
    case 37:
    // Codes in this group get a light red background.
    case 41: return QColor(255, 192, 192);
    case 12:
    case 16:
    case 18:
    case 21:
    // Codes in this group get a light green background.
    case 23: return QColor(192, 255, 192);
    case 13:
    case 14:
    case 33:
    // Codes in this group get a light grey background.
    case 34: return QColor(240, 240, 240);
    case 27:
    case 32:
    // Codes in this group get a light yellow background.
    case 38: return QColor(255, 255, 192);
    // An invalid colour means no tint, and data() then returns no background for the row.
    default: return QColor();
    }
}

int TEventsModel::ColumnWidth(int column)
{
    switch (column) {
    case colDateTime: return 130;
    case colMessage: return 200;
    case colDevice: return 150;
    case colCard: return 100;
    case colUser: return 250;
    // Any other column, such as the data column, is 80 wide.
    default: return 80;
    }
}

int TEventsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FTable.VisibleCount();
}

int TEventsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : colCount;
}

QVariant TEventsModel::data(const QModelIndex& index, int role) const
{
    // Rows are checked against the visible count, not the full table.
    if (!index.isValid() || index.row() >= FTable.VisibleCount())
        return {};
    const TEventRow& r = FTable.Visible(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case colDateTime: return EventGridDateTime(r.EV_DATETIME);
        case colMessage: return r.EvMessage;
        case colDevice: return r.DevName;
        case colCard: return r.CardNumber;
        case colUser: return r.UserName;
        // An event without data shows an empty cell.
        case colData: return r.EV_DATA ? QVariant(*r.EV_DATA) : QVariant();
        default: return {};
        }
    case Qt::BackgroundRole: {
        QColor c = RowColor(r.EV_CODE);
        return c.isValid() ? QVariant(c) : QVariant();
    }
    // Every row, tinted or not, uses the window text colour of the application palette for its
    // text.
    case Qt::ForegroundRole: return QApplication::palette().color(QPalette::WindowText);
    default: return {};
    }
}

QVariant TEventsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections out of range fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= colCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) {
        // The titles are only marked for translation here; they are translated on each call.
        static const char* const titles[colCount] = {
            QT_TRANSLATE_NOOP("TEventsModel", "Дата и время"), QT_TRANSLATE_NOOP("TEventsModel", "Событие"),
            QT_TRANSLATE_NOOP("TEventsModel", "Устройство"),   QT_TRANSLATE_NOOP("TEventsModel", "Карта"),
            QT_TRANSLATE_NOOP("TEventsModel", "Абонент"),      QT_TRANSLATE_NOOP("TEventsModel", "Данные")};
        return QCoreApplication::translate("TEventsModel", titles[section]);
    }
    // Column widths and sample texts are passed through custom roles rather than as display data.
    if (role == GridRole::Width)
        return ColumnWidth(section);
    if (role == GridRole::Texts) {
        // Made on each call: the texts are those of the current language.
        switch (section) {
        // A single sample in which every date and time field is two digits wide.
        case colDateTime: return QStringList{EventGridDateTime(EncodeDate(2026, 12, 28) + EncodeTime(23, 58, 58, 0))};
        case colMessage: return EventTexts();
        case colDevice: return DeviceTexts();
        default: return QStringList();
        }
    }
    return {};
}
