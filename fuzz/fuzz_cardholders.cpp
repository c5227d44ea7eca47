// The cardholder list reader: the input is a "cardholders.csv".
//
// Promises checked: an existing file always loads; the list holds no card
// twice and no empty name; a loaded list saves, and names that the format
// can carry (no double quote, Windows-1251 text) come back unchanged, but
// for blanks at the end of a name cut at its field size, which the next load
// trims as it trims every field.
#include "Fuzzappdata.h"
#include "Fuzzentries.h"
#include "Fuzzinput.h"

#include "Ucp1251.h"

#include <map>
#include <set>

namespace {

// The format has no escapes: a quote inside a name changes how the line
// splits, and characters outside Windows-1251 are written as '?'.
bool Carried(const QString& name)
{
    return !name.contains(QLatin1Char('"')) && Cp1251ToQString(QStringToCp1251(name)) == name;
}

}  // namespace

int FuzzCardholders(const uint8_t* data, size_t size)
{
    TAppData& d = FuzzAppData();
    FuzzTakeMessages();
    QString path = FuzzWriteScratch(QStringLiteral("in.csv"), data, size);
    FUZZ_CHECK(d.LoadCardholders(path, false));
    FUZZ_CHECK(FuzzTakeMessages() == 0);

    std::map<int32_t, QString> rows;
    for (int i = 0; i < d.cdsUsers.RecordCount(); ++i) {
        const TUserRow& r = d.cdsUsers.At(i);
        FUZZ_CHECK(!TAppData::TrimText(r.FIO).isEmpty());
        FUZZ_CHECK(rows.emplace(r.CARD_NUM, r.FIO).second);
        FUZZ_CHECK(d.GetCardholderName(r.CARD_NUM) == r.FIO);
    }

    QString again = FuzzScratch(QStringLiteral("again.csv"));
    FUZZ_CHECK(d.SaveCardholders(again, false));
    FUZZ_CHECK(d.LoadCardholders(again, false));
    for (const auto& [card, name] : rows) {
        if (Carried(name))
            FUZZ_CHECK(d.GetCardholderName(card) == TAppData::TrimText(name));
    }
    return 0;
}

VARTEK_FUZZ_ENTRY(FuzzCardholders)
