// Reply collection and every decoder. The input is either raw bytes off the
// line or a well-formed reply (code, data, maybe a broken FCS) wrapped in
// noise; the rest of the input cuts the bytes into Acquire calls.
//
// Promises checked: the frame buffer never grows past 2048 bytes; the same
// bytes give the same reply whatever the split; a reply collected the way the
// poller does it (unpacked for a look between arrivals, packed again) ends as
// the frame that was sent; decoders never report more records than the
// capacity they were given, accept exactly the replies of their code, and
// give for short data what the layout table says.
#include "Fuzzentries.h"
#include "Fuzzinput.h"
#include "Testframes.h"

#include "Sysutils.h"
#include "Vartekcrchelper.h"
#include "Vartekreply.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const int kCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 127};

std::vector<uint8_t> BuildFrame(int addr, int code, const std::vector<uint8_t>& data, bool corrupt)
{
    return vtest::ReplyFrameRaw(addr, code, data, corrupt ? 0x0101 : 0);
}

using vtest::Stuff;

std::vector<uint8_t> Held(const TVartekReply& r)
{
    FUZZ_CHECK(r.GetLength() >= 0 && r.GetLength() <= TVartekBase::BufSize);
    return std::vector<uint8_t>(r.GetPtr(), r.GetPtr() + r.GetLength());
}

// Cuts wire into pieces whose sizes come from the input (0 ends the cuts).
std::vector<std::pair<size_t, size_t>> Splits(TFuzzInput& in, size_t total)
{
    std::vector<std::pair<size_t, size_t>> cuts;
    size_t at = 0;
    while (at < total) {
        size_t n = in.Empty() ? total - at : std::min<size_t>(total - at, size_t(in.Byte()) + 1);
        if (in.Byte() == 0xFF)
            n = total - at;
        cuts.push_back({at, n});
        at += n;
    }
    return cuts;
}

// Every decoder once; what each promises about its result.
void DecodeAll(TVartekReply& r, TFuzzInput& in, int code, bool intact)
{
    const int len = intact ? r.GetDataLen() : -1;
    // Whole data decode; short data give what the layout table says.
    auto expect = [&](bool ok, int ownCode) {
        const TVartekReplyLayout* layout = VartekReplyLayout(ownCode);
        FUZZ_CHECK(layout != nullptr);
        if (!intact || code != ownCode)
            FUZZ_CHECK(!ok);
        else if (len >= layout->Head)
            FUZZ_CHECK(ok);
        else
            FUZZ_CHECK(ok == (layout->Short != TVartekShortData::Fail));
    };
    auto capacity = [&](int cap) { return in.Below(cap + 3) - 1; };  // -1 .. cap + 1

    TVartekState state;
    expect(r.AsState(state), VartekReplyCode::State);
    TVartekAccessAck ack;
    expect(r.AsAccessAck(ack), VartekReplyCode::AccessAck);
    TDateTime t = 0;
    expect(r.AsTime(t), VartekReplyCode::Time);
    TVartekCfgData cfg;
    expect(r.AsCfg(cfg), VartekReplyCode::Cfg);
    int cell = 0, area = 0;
    expect(r.AsLocat(cell, area), VartekReplyCode::Locat);
    TVartekIpList ips;
    expect(r.AsIPList(ips), VartekReplyCode::IPList);
    TVartekNetData net;
    expect(r.AsNetCfg(net), VartekReplyCode::NetCfg);
    int error = 0;
    expect(r.AsError(error), VartekReplyCode::Error);
    long version = 0;
    expect(r.AsVersion(version), VartekReplyCode::Version);
    TVartekSearch search;
    expect(r.AsSearch(search), VartekReplyCode::Search);

    int count = -7;
    {
        static TVartekEvent items[VartekCapacity::Events + 2];
        int cap = capacity(VartekCapacity::Events);
        bool ok = r.AsEvents(items, count, cap);
        expect(ok, VartekReplyCode::Events);
        if (ok)
            FUZZ_CHECK(count >= 0 && count <= std::max(cap, 0));
    }
    {
        static TVartekCellData items[VartekCapacity::Cells + 2];
        int cap = capacity(VartekCapacity::Cells);
        int first = 0;
        bool ok = r.AsCells(first, items, count, cap);
        if (!intact || code != VartekReplyCode::Cells)
            FUZZ_CHECK(!ok);
        if (ok)
            FUZZ_CHECK(count >= 0 && count <= std::max(cap, 0));
    }
    {
        static TVartekHolidayData items[VartekCapacity::Holidays + 2];
        int cap = capacity(VartekCapacity::Holidays);
        bool ok = r.AsHolidays(items, count, cap);
        expect(ok, VartekReplyCode::Holidays);
        if (ok)
            FUZZ_CHECK(count >= 0 && count <= std::max(cap, 0));
    }
    {
        static TVartekTzData items[VartekCapacity::TimeZones + 2];
        int cap = capacity(VartekCapacity::TimeZones);
        bool ok = r.AsTimeZones(items, count, cap);
        expect(ok, VartekReplyCode::TimeZones);
        if (ok)
            FUZZ_CHECK(count >= 0 && count <= std::max(cap, 0));
    }
    {
        static TVartekRdrCfgData items[VartekCapacity::Readers + 2];
        int cap = capacity(VartekCapacity::Readers);
        bool ok = r.AsRdrCfg(items, count, cap);
        expect(ok, VartekReplyCode::RdrCfg);
        if (ok)
            FUZZ_CHECK(count >= 0 && count <= std::max(cap, 0));
    }
    {
        static TVartekLinkData items[VartekCapacity::Links + 2];
        int cap = capacity(VartekCapacity::Links);
        bool ok = r.AsLinks(items, count, cap);
        expect(ok, VartekReplyCode::Links);
        if (ok)
            FUZZ_CHECK(count >= 0 && count <= std::max(cap, 0));
    }
    {
        static TVartekAuthData items[VartekCapacity::Auths + 2];
        int cap = capacity(VartekCapacity::Auths);
        bool ok = r.AsAuth(items, count, cap);
        expect(ok, VartekReplyCode::Auth);
        if (ok)
            FUZZ_CHECK(count >= 0 && count <= std::max(cap, 0));
    }
    {
        static uint8_t bytes[VartekCapacity::Mem + 2];
        int cap = capacity(VartekCapacity::Mem);
        long addr = 0;
        int size = -7;
        bool ok = r.AsMem(addr, bytes, size, cap);
        expect(ok, VartekReplyCode::Mem);
        if (ok)
            FUZZ_CHECK(size >= 0 && size <= std::max(cap, 0) && size <= len - 4);
    }

    // Data access: out of range raises, never reads past the frame.
    int index = int(in.Word()) - 2;
    try {
        uint8_t b = r.GetData(index);
        FUZZ_CHECK(intact && index >= 0 && index < len);
        FUZZ_CHECK(b == r.GetPtr()[5 + index]);
    } catch (const Exception&) {
        FUZZ_CHECK(!intact || index < 0 || index >= len);
    }
    (void)r.GetAsString();
}

}  // namespace

int FuzzReply(const uint8_t* data, size_t size)
{
    TFuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    const bool built = mode & 1;

    std::vector<uint8_t> wire;
    std::vector<uint8_t> frame;  // the unpacked frame that was sent (built mode)
    int code = -1;
    bool corrupt = false;
    if (built) {
        std::vector<uint8_t> noise = in.Run();
        noise.erase(std::remove(noise.begin(), noise.end(), uint8_t(0xF2)), noise.end());
        int addr = in.Byte();
        code = in.Bool() ? kCodes[in.Below(int(sizeof kCodes / sizeof kCodes[0]))] : in.Byte();
        std::vector<uint8_t> payload = in.Run(true);
        payload.resize(std::min<size_t>(payload.size(), TVartekBase::BufSize - TVartekReply::Overhead));
        corrupt = (in.Byte() & 7) == 0;
        frame = BuildFrame(addr, code, payload, corrupt);
        std::vector<uint8_t> stuffed = Stuff(frame);
        wire = noise;
        wire.insert(wire.end(), stuffed.begin(), stuffed.end());
        std::vector<uint8_t> tail = in.Run();
        wire.insert(wire.end(), tail.begin(), tail.end());
        if (stuffed.size() > size_t(TVartekBase::BufSize))
            frame.clear();  // cannot travel whole: no promise about it
    } else {
        wire = in.Run(true);
    }
    const auto cuts = Splits(in, wire.size());

    // One Acquire with everything, and the same bytes in pieces.
    TVartekReply whole;
    whole.Acquire(wire.data(), int(wire.size()));
    TVartekReply pieces;
    for (auto [at, n] : cuts) {
        pieces.Acquire(wire.data() + at, int(n));
        (void)pieces.GetIncomplete();
        FUZZ_CHECK(pieces.GetPacked());
    }
    FUZZ_CHECK(Held(whole) == Held(pieces));

    // As the poller collects: a look at the unpacked bytes after each piece,
    // packed again while the frame is incomplete.
    TVartekReply polled;
    for (auto [at, n] : cuts) {
        polled.Acquire(wire.data() + at, int(n));
        polled.SetPacked(false);
        if (polled.GetValid() || !polled.GetIncomplete())
            break;
        polled.SetPacked(true);
    }
    polled.SetPacked(false);
    Held(polled);

    if (built && !frame.empty()) {
        whole.SetPacked(false);
        FUZZ_CHECK(whole.GetValid() == !corrupt);
        FUZZ_CHECK(polled.GetValid() == !corrupt);
        FUZZ_CHECK(polled.GetLength() >= int(frame.size()));
        FUZZ_CHECK(std::memcmp(polled.GetPtr(), frame.data(), frame.size()) == 0);
        if (!corrupt)
            FUZZ_CHECK(whole.GetCode() == code && polled.GetCode() == code);
        whole.SetPacked(true);
    }

    const bool intact = [&] {
        TVartekReply copy;
        copy.Acquire(wire.data(), int(wire.size()));
        copy.SetPacked(false);
        return copy.GetValid();
    }();
    const int gotCode = intact ? whole.GetBuf(4) : -1;
    // A packed reply is never valid and gives no data.
    if (!whole.GetPacked())
        whole.SetPacked(true);
    FUZZ_CHECK(!whole.GetValid());
    try {
        whole.GetData(0);
        FUZZ_CHECK(false);
    } catch (const Exception&) {
    }
    DecodeAll(whole, in, gotCode, intact);
    DecodeAll(polled, in, polled.GetValid() ? polled.GetBuf(4) : -1, polled.GetValid());
    return 0;
}

VARTEK_FUZZ_ENTRY(FuzzReply)
