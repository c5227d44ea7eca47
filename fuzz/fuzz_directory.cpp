// The controller directory reader: the input is a "controllers.dat".
//
// Promises checked: a file that does not load says so once and keeps no
// row twice; whatever loaded saves and loads back unchanged.
#include "Fuzzappdata.h"
#include "Fuzzentries.h"
#include "Fuzzinput.h"

#include <set>
#include <vector>

namespace {

std::vector<TVartekRec> Rows(TAppData& d)
{
    std::vector<TVartekRec> out;
    for (int i = 0; i < d.cdsVartek.RecordCount(); ++i) {
        const TVartekRow& r = d.cdsVartek.At(i);
        out.push_back({r.VARTEK_ID, r.NAME, r.CON_TYPE, r.ADDR, r.PORT, r.AUTH_CODE});
    }
    return out;
}

}  // namespace

int FuzzDirectory(const uint8_t* data, size_t size)
{
    TAppData& d = FuzzAppData();
    FuzzTakeMessages();
    QString path = FuzzWriteScratch(QStringLiteral("in.dat"), data, size);
    bool ok = d.LoadControllers(path, false);
    FUZZ_CHECK(FuzzTakeMessages() == (ok ? 0 : 1));

    std::vector<TVartekRec> rows = Rows(d);
    std::set<int> ids;
    for (const TVartekRec& r : rows)
        FUZZ_CHECK(ids.insert(r.Id).second);

    QString again = FuzzScratch(QStringLiteral("again.dat"));
    FUZZ_CHECK(d.SaveControllers(again, false));
    FUZZ_CHECK(d.LoadControllers(again, false));
    FUZZ_CHECK(Rows(d) == rows);
    return 0;
}

VARTEK_FUZZ_ENTRY(FuzzDirectory)
