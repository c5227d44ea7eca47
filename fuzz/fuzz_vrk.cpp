// The .vrk reader: the input is a configuration file, read by the entry
// reader and loaded by the data module.
//
// Promises checked: the module loads exactly the files the reader accepts;
// a failed load leaves the configuration, the file name and the modified
// mark as they were and says so once; a loaded configuration saves, and the
// saved file loads back to the same configuration.
#include "Fuzzappdata.h"
#include "Fuzzentries.h"
#include "Fuzzinput.h"

#include "Uvrkfile.h"

#include <QBuffer>

#include <memory>

namespace {

bool gDirty = true;

std::unique_ptr<TVrkConfig> Image(TAppData& d)
{
    auto c = std::make_unique<TVrkConfig>();
    d.TablesToConfig(*c);
    return c;
}

// The change marks say what differs from the controller, not from the file.
std::unique_ptr<TVrkConfig> Content(TAppData& d)
{
    auto c = Image(d);
    for (auto& x : c->Cells)
        x.Changed = false;
    for (auto& x : c->Holidays)
        x.Changed = false;
    for (auto& x : c->TimeZones)
        x.Changed = false;
    for (auto& x : c->Links)
        x.Changed = false;
    for (auto& x : c->Readers)
        x.Changed = false;
    for (auto& x : c->Auths)
        x.Changed = false;
    c->Cfg.Changed = c->Net.Changed = c->IpList.Changed = false;
    return c;
}

}  // namespace

int FuzzVrk(const uint8_t* data, size_t size)
{
    TAppData& d = FuzzAppData();
    if (gDirty) {
        d.NewConfig(VRK_MIN_CELLS, VRK_MIN_CELLS);
        d.FileName = QStringLiteral("previous.vrk");
        d.Modified = true;
        gDirty = false;
    }
    FuzzTakeMessages();

    bool readable = false;
    {
        QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        auto config = std::make_unique<TVrkConfig>();
        try {
            int version = ReadVrkFile(buffer, *config);
            FUZZ_CHECK(version >= 1 && version <= 3);
            FUZZ_CHECK(config->CellCount >= VRK_MIN_CELLS && config->CellCount <= VRK_MAX_CELLS);
            readable = true;
        } catch (const std::exception&) {
        }
    }

    QString path = FuzzWriteScratch(QStringLiteral("in.vrk"), data, size);
    std::unique_ptr<TVrkConfig> before = readable ? Image(d) : nullptr;
    bool loaded = d.LoadFromFile(path);
    if (!loaded) {
        FUZZ_CHECK(FuzzTakeMessages() == 1);
        FUZZ_CHECK(d.FileName == QStringLiteral("previous.vrk") && d.Modified);
        if (before)
            FUZZ_CHECK(*Image(d) == *before);
        return 0;
    }
    gDirty = true;
    FUZZ_CHECK(readable);
    FUZZ_CHECK(FuzzTakeMessages() == 0);
    FUZZ_CHECK(d.FileName == path && !d.Modified);

    // What was loaded can be saved and comes back the same.
    std::unique_ptr<TVrkConfig> first = Content(d);
    QString again = FuzzScratch(QStringLiteral("again.vrk"));
    FUZZ_CHECK(d.SaveToFile(again));
    d.NewConfig(VRK_MIN_CELLS, VRK_MIN_CELLS);
    FUZZ_CHECK(d.LoadFromFile(again));
    FUZZ_CHECK(*Content(d) == *first);
    return 0;
}

VARTEK_FUZZ_ENTRY(FuzzVrk)
