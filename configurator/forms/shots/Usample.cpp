/*
 * Builds the sample configuration the screenshots start from. It creates a new 1000 by 1000
 * configuration and adds five cards with holder names in the interface language, one holiday, one
 * time-zone interval and one directory entry on loopback. The holders are stored by card number,
 * and the lookup is refreshed once after the loop. The card table is then rewound, and the
 * configuration is given a sample file name and marked modified.
 */
#include "Ushots.h"

#include "Datetime.h"
#include "Dmappdata.h"
#include "Ulanguage.h"

namespace {
TDateTime Day(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}
}  // namespace

void FillSampleConfig(TAppData& data)
{
    data.NewConfig(1000, 1000);
    const struct {
        int Card;
        const char* Name;
        const char* EnglishName;
        int Flags;
    } cards[] = {
        {0x00A1B2C3, "Иванов Иван Петрович", "John Smith", 1},
        {0x00A1B2C4, "Петрова Анна Сергеевна", "Anna Peters", 1},
        {0x00A1B2C5, "Сидоров Олег Викторович", "Oliver Sidney", 1 | 4},
        {0x00A1B2C6, "Кузнецова Мария Ильинична", "Mary Cooper", 1},
        {0x00A1B2C7, "Охрана, пост 1", "Security, post 1", 1 | 16},
    };
    // The sample's names in the language of the pictures.
    const bool russian = InterfaceIsRussian();
    int i = 0;
    for (const auto& c : cards) {
        TCardRow row = data.cdsCards.At(i);
        row.FLAGS = static_cast<int16_t>(c.Flags);
        row.CARD_NUM = c.Card;
        row.ACTIVATE = Day(2026, 1, 1);
        row.DEACTIVATE = Day(2027, 12, 31);
        row.TZR1 = TZ_ALWAYS;
        row.TZR2 = 1;
        // Only the second card, row 1, is checked.
        row.IS_CHECKED = i == 1;
        // The holder is stored before its row is posted; both are keyed by the same card number.
        data.StoreCardholder(c.Card, QString::fromUtf8(russian ? c.Name : c.EnglishName));
        data.cdsCards.PostAt(i, row);
        ++i;
    }
    data.RefreshCardholderLookup();

    THolidayRow h = data.cdsHolidays.At(0);
    h.H_FLAGS = 1;
    h.H_DATE = Day(2026, 1, 1);
    data.cdsHolidays.PostAt(0, h);

    TTimeZoneRow tz = data.cdsTimeZones.At(0);
    tz.INT1 = QStringLiteral("8,0,18,0,0,0");
    data.cdsTimeZones.PostAt(0, tz);

    TVartekRow v;
    v.VARTEK_ID = 1;
    v.NAME = russian ? QStringLiteral("Проходная") : QStringLiteral("Main entrance");
    v.CON_TYPE = 2;
    v.ADDR = QStringLiteral("127.0.0.1");
    v.PORT = 2000;
    data.cdsVartek.Append(v);

    data.cdsCards.First();
    // The file name and the modified flag give the main window a document to show; main clears
    // both again before it exits.
    data.FileName = russian ? QStringLiteral("/home/operator/Офис.vrk") : QStringLiteral("/home/operator/Office.vrk");
    data.Modified = true;
}
