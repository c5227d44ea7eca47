/*
 * Builds the grid model of each data-module table from a list of columns, each with a field,
 * title, width, alignment and value function. A style gives the row background and the bold font.
 * The constructors also store each column's fixed texts, made by Names from the vocabulary
 * functions of TAppData, so FitGridColumns can widen the column to the widest of them. Rows not in
 * use are light grey and changed rows bold, and the card grid adds its own colours by status.
 */
#include "Ugridmodels.h"

#include <QCoreApplication>
#include <QDate>
#include <QSet>

namespace {

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

const QColor kUnusedRow(224, 224, 224);
const QColor kLostCard(255, 224, 224);
const QColor kInactiveCard(240, 240, 240);
const QColor kWhite(255, 255, 255);

template <class Row>
TGridColumn<Row> CheckColumn(const QString& title)
{
    // Width 18 fits only the "+"; unchecked rows show an empty cell.
    return {QStringLiteral("IS_CHECKED"), title, 18, Qt::AlignCenter,
            [](const Row& r) { return r.IS_CHECKED ? QStringLiteral("+") : QString(); }};
}

// Light grey for rows not in use, white for the others.
template <class Row>
typename TTableModel<Row>::TStyle UsageStyle(std::function<bool(const Row&)> unused)
{
    typename TTableModel<Row>::TStyle s;
    // unused is copied into the lambda, so it outlives this call. Every row gets a colour here,
    // white for rows in use, unlike the card grid, which leaves some rows to the window colour.
    s.Background = [unused](const Row& r) { return QVariant(unused(r) ? kUnusedRow : kWhite); };
    s.Bold = [](const Row& r) { return r.IS_CHANGED; };
    return s;
}

// The distinct non-empty texts name(a, b) for a in [0, na), b in [0, nb).
QStringList Names(int na, int nb, const std::function<QString(int, int)>& name)
{
    // The set drops repeats, and the list keeps the order of first appearance. With name(0,0) "A",
    // name(0,1) "" and name(1,0) "A", the result is just "A".
    QSet<QString> seen;
    QStringList out;
    for (int a = 0; a < na; ++a)
        for (int b = 0; b < nb; ++b)
            if (QString t = name(a, b); !t.isEmpty() && !seen.contains(t)) {
                seen.insert(t);
                out << t;
            }
    return out;
}

// Event codes and actions the vocabulary names lie below these; device and
// source numbers run up to two digits.
constexpr int kCodes = 64;
constexpr int kActions = 16;
constexpr int kNumbers = 64;

}  // namespace

TCardsModel::TCardsModel(TAppData& data, QObject* parent)
    : TTableModel<TCardRow>(
          data.cdsCards,
          {
              CheckColumn<TCardRow>(QString()),
              {QStringLiteral("CELL_NUM"), QCoreApplication::translate("Ugridmodels", "Ячейка"), 50, kLeft,
               [](const TCardRow& r) { return QVariant(r.CELL_NUM); }},
              // Texts of the visible rows only, in the display format of the moment.
              {QStringLiteral("CardNum"), QCoreApplication::translate("Ugridmodels", "Номер карты"), 100, kLeft,
               [d = &data](const TCardRow& r) {
                   // The number is formatted through the data module, which the lambda keeps by
                   // address, so the module must outlive the model. Rows with bit 1 of FLAGS clear
                   // show no number.
                   return QVariant((r.FLAGS & 1) ? d->CardNumToStr(r.CARD_NUM) : QString());
               }},
              {QStringLiteral("CellStatus"), QCoreApplication::translate("Ugridmodels", "Статус"), 150, kLeft,
               [](const TCardRow& r) { return QVariant(TAppData::CellStatusName(r.FLAGS)); }},
              {QStringLiteral("CardHolderName"), QCoreApplication::translate("Ugridmodels", "Владелец"), 300, kLeft,
               [](const TCardRow& r) { return QVariant(r.CardHolderName); }},
          },
          {
              [](const TCardRow& r) {
                  // The first test that holds wins: bit 1 of FLAGS clear gives grey, else bit 8
                  // set gives kLostCard, else bit 2 clear gives kInactiveCard, else the window
                  // colour. FLAGS 9 has bit 2 clear yet is drawn as kLostCard.
                  if (!(r.FLAGS & 1))
                      return QVariant(kUnusedRow);
                  if (r.FLAGS & 8)
                      return QVariant(kLostCard);
                  if (!(r.FLAGS & 2))
                      return QVariant(kInactiveCard);
                  return QVariant();
              },
              [](const TCardRow& r) { return r.IS_CHANGED; },
          },
          parent)
{
    // The status names for every FLAGS value from 0 to 15, each distinct name once, set the width
    // of the status column.
    SetColumnTexts(QStringLiteral("CellStatus"),
                   Names(16, 1, [](int flags, int) { return TAppData::CellStatusName(flags); }));
}

// A holiday row is drawn grey when bit 1 of H_FLAGS is clear. The number and type columns have no
// width and no texts, so they keep the view's default width, while the action column is sized from
// its two texts.
THolidaysModel::THolidaysModel(TAppData& data, QObject* parent)
    : TTableModel<THolidayRow>(data.cdsHolidays,
                               {
                                   CheckColumn<THolidayRow>(QStringLiteral(" ")),
                                   {QStringLiteral("HolidayNum"), QCoreApplication::translate("Ugridmodels", "Номер"),
                                    0, kRight, [](const THolidayRow& r) { return QVariant(r.HolidayNum); }},
                                   {QStringLiteral("DateName"), QCoreApplication::translate("Ugridmodels", "Дата"), 150,
                                    kLeft, [](const THolidayRow& r) { return QVariant(r.DateName); }},
                                   {QStringLiteral("Persist"), QCoreApplication::translate("Ugridmodels", "Действие"),
                                    0, kLeft, [](const THolidayRow& r) { return QVariant(r.Persist); }},
                                   {QStringLiteral("Type"), QCoreApplication::translate("Ugridmodels", "Тип"), 0, kLeft,
                                    [](const THolidayRow& r) { return QVariant(r.Type); }},
                               },
                               UsageStyle<THolidayRow>([](const THolidayRow& r) { return !(r.H_FLAGS & 1); }), parent)
{
    // The longest date of each month, with the year of a one-time holiday.
    SetColumnTexts(QStringLiteral("DateName"), Names(12, 1, [&data](int m, int) {
                       // m runs from 0 to 11, giving months 1 to 12. 2027 is not a leap year, so
                       // the February date ends on the 28th.
                       return data.DateName(EncodeDate(2027, m + 1, QDate(2027, m + 1, 1).daysInMonth()), true);
                   }));
    SetColumnTexts(QStringLiteral("Persist"), {QCoreApplication::translate("Ugridmodels", "Ежегодный"),
                                               QCoreApplication::translate("Ugridmodels", "Однократный")});
}

// A zone's number column has width 0 and no texts, so it keeps the view's default width.
TTimeZonesModel::TTimeZonesModel(TAppData& data, QObject* parent)
    : TTableModel<TTimeZoneRow>(
          data.cdsTimeZones,
          {
              CheckColumn<TTimeZoneRow>(QStringLiteral(" ")),
              {QStringLiteral("TzNum"), QCoreApplication::translate("Ugridmodels", "Номер"), 0, kRight,
               [](const TTimeZoneRow& r) { return QVariant(r.TzNum); }},
              {QStringLiteral("Int1Name"), QCoreApplication::translate("Ugridmodels", "Интервал 1"), 120, kLeft,
               [](const TTimeZoneRow& r) { return QVariant(r.Int1Name); }},
              {QStringLiteral("Int2Name"), QCoreApplication::translate("Ugridmodels", "Интервал 2"), 120, kLeft,
               [](const TTimeZoneRow& r) { return QVariant(r.Int2Name); }},
              {QStringLiteral("Int3Name"), QCoreApplication::translate("Ugridmodels", "Интервал 3"), 120, kLeft,
               [](const TTimeZoneRow& r) { return QVariant(r.Int3Name); }},
              {QStringLiteral("Int4Name"), QCoreApplication::translate("Ugridmodels", "Интервал 4"), 120, kLeft,
               [](const TTimeZoneRow& r) { return QVariant(r.Int4Name); }},
          },
          UsageStyle<TTimeZoneRow>([](const TTimeZoneRow& r) {
              // A time zone counts as unused when all four of its interval names are empty.
              return r.Int1Name.isEmpty() && r.Int2Name.isEmpty() && r.Int3Name.isEmpty() && r.Int4Name.isEmpty();
          }),
          parent)
{}

// A link row is drawn grey when its EV_CODE is 255.
TLinksModel::TLinksModel(TAppData& data, QObject* parent)
    : TTableModel<TLinkRow>(
          data.cdsLinks,
          {
              CheckColumn<TLinkRow>(QStringLiteral(" ")),
              {QStringLiteral("LinkNumber"), QCoreApplication::translate("Ugridmodels", "Номер"), 50, kRight,
               [](const TLinkRow& r) { return QVariant(r.LinkNumber); }},
              {QStringLiteral("EvCodeName"), QCoreApplication::translate("Ugridmodels", "Событие"), 180, kLeft,
               [](const TLinkRow& r) { return QVariant(r.EvCodeName); }},
              {QStringLiteral("EvSrcName"), QCoreApplication::translate("Ugridmodels", "Источник"), 150, kLeft,
               [](const TLinkRow& r) { return QVariant(r.EvSrcName); }},
              {QStringLiteral("ActionName"), QCoreApplication::translate("Ugridmodels", "Действие"), 150, kLeft,
               [](const TLinkRow& r) { return QVariant(r.ActionName); }},
              {QStringLiteral("DevName"), QCoreApplication::translate("Ugridmodels", "Целевое устройство"), 150, kLeft,
               [](const TLinkRow& r) { return QVariant(r.DevName); }},
          },
          UsageStyle<TLinkRow>([](const TLinkRow& r) { return r.EV_CODE == 255; }), parent)
{
    SetColumnTexts(QStringLiteral("EvCodeName"), Names(kCodes, 1, [](int code, int) { return TAppData::EventName(code); }));
    // EventSourceName is called for all 64 × 64 pairs of code and number, 4096 calls in all, and
    // only the distinct non-empty names stay.
    SetColumnTexts(QStringLiteral("EvSrcName"), Names(kCodes, kNumbers, &TAppData::EventSourceName));
    SetColumnTexts(QStringLiteral("ActionName"), Names(kActions, 1, [](int a, int) { return TAppData::ActionName(a); }));
    // In the same way, 16 × 64 = 1024 pairs of action and device number.
    SetColumnTexts(QStringLiteral("DevName"), Names(kActions, kNumbers, &TAppData::DeviceName));
}

// With an empty style there is no background and no bold, because data and IsBold first test
// whether each function is set.
TUsersModel::TUsersModel(TAppData& data, QObject* parent)
    : TTableModel<TUserRow>(data.cdsUsers,
                            {
                                {QStringLiteral("CARD_NUM"), QCoreApplication::translate("Ugridmodels", "Номер карты"),
                                 100, kRight, [](const TUserRow& r) { return QVariant(r.CARD_NUM); }},
                                {QStringLiteral("FIO"), QCoreApplication::translate("Ugridmodels", "Владелец"), 300,
                                 kLeft, [](const TUserRow& r) { return QVariant(r.FIO); }},
                                {QStringLiteral("CARD_TYPE"), QCoreApplication::translate("Ugridmodels", "Тип"), 0,
                                 kRight, [](const TUserRow& r) { return QVariant(int(r.CARD_TYPE)); }},
                            },
                            {}, parent)
{}

// There are no fixed texts and the style is empty, as for the user grid, so FitGridColumns uses
// only the widths and the header hints.
TVartekModel::TVartekModel(TAppData& data, QObject* parent)
    : TTableModel<TVartekRow>(
          data.cdsVartek,
          {
              {QStringLiteral("NAME"), QCoreApplication::translate("Ugridmodels", "Наименование"), 200, kLeft,
               [](const TVartekRow& r) { return QVariant(r.NAME); }},
              {QStringLiteral("ConTypeName"), QCoreApplication::translate("Ugridmodels", "Подключение"), 150, kLeft,
               [](const TVartekRow& r) { return QVariant(r.ConTypeName); }},
              {QStringLiteral("ADDR"), QCoreApplication::translate("Ugridmodels", "Адрес"), 0, kLeft,
               [](const TVartekRow& r) { return QVariant(r.ADDR); }},
              {QStringLiteral("PORT"), QCoreApplication::translate("Ugridmodels", "Порт"), 0, kLeft,
               [](const TVartekRow& r) { return QVariant(r.PORT); },
               // A serial entry's port names the device it opens.
               [](const TVartekRow& r) {
                   // Only rows with CON_TYPE 1 get a tooltip on the port column: "COM" with the
                   // port number, then the device name. Other rows get none.
                   return r.CON_TYPE == 1
                              ? QVariant(QStringLiteral("COM%1: %2").arg(r.PORT).arg(TAppData::PortDeviceName(r.PORT)))
                              : QVariant();
               }},
          },
          {}, parent)
{}
