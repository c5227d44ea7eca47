// Simulator memory filled with varied contents, and the image a download of
// it must give, decoded from the memory's bytes independently of the
// protocol library's decoders.
#pragma once

#include "OpsHarness.h"
#include "Uvartekop.h"
#include "Uvrkconfig.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

// A controller spec on loopback UDP with the given cells, kind and batch.
inline TSimControllerSpec TransferSpec(int cells, bool oldKind = false, int batch = 56,
                                       const std::string& ip = "127.0.0.1")
{
    TSimControllerSpec spec;
    spec.Settings.Name = "sim";
    spec.Udp = true;
    spec.Ip = ip;
    spec.Settings.Addr = std::atoi(ip.substr(ip.rfind('.') + 1).c_str());
    spec.Settings.Cells = cells;
    spec.Settings.OldKind = oldKind;
    spec.Settings.Batch = batch;
    return spec;
}

// Writes three bytes in the order BytesToDate reads them back, with no range check: each int keeps
// only its low byte. FillSimMemory passes 0xFF three times for a missing end date.
inline void PutDate(uint8_t* p, int d, int m, int y)
{
    p[0] = static_cast<uint8_t>(d), p[1] = static_cast<uint8_t>(m), p[2] = static_cast<uint8_t>(y);
}

// Every table of the controller gets contents that differ from its start
// values and from slot to slot; about two cells in three are used.
inline void FillSimMemory(TSimController& c)
{
    TSimMemory& m = c.Memory();
    uint8_t cfg[16] = {0x34, 0x12, 5, 3, 0x0F, 0x33, 0x41, 2, 16, 8, 0, 16, 0, 0, 0xE8, 0x03};
    // Bytes 12 and 13 keep the simulator's own values, and ImageOfSim reads them back as one
    // 16-bit field. Whatever the simulator holds there is what the download must show.
    cfg[12] = m.Cfg[12], cfg[13] = m.Cfg[13];
    std::memcpy(m.Cfg, cfg, sizeof cfg);
    // Byte 0 of reader i is i, so no two readers get the same record. ImageOfSim joins bytes 3 and
    // 4 of each into one 16-bit value.
    for (int i = 0; i < TSimMemory::Readers; ++i) {
        uint8_t r[10] = {uint8_t(i),      uint8_t(1 + i), uint8_t(i + 2), uint8_t(0x42 + i), uint8_t(i),
                         uint8_t(10 + i), uint8_t(5 + i), uint8_t(i * 3), uint8_t(1 + i),    uint8_t(2 + i)};
        std::memcpy(m.Rdr[i], r, 10);
    }
    for (int i = 0; i < TSimMemory::Holidays; ++i) {
        m.Hol[i][0] = uint8_t(i);
        // Flags follow i: slot 0 gets 1|2|4 = 7, slot 2 gets 1, slot 4 gets 3, slot 8 gets 7
        // again, and odd slots get 0. A date is written for every slot, but ImageOfSim keeps it
        // only where bit 0 is set.
        m.Hol[i][1] = (i % 2 == 0) ? uint8_t(1 | (i % 4 == 0 ? 2 : 0) | (i % 8 == 0 ? 4 : 0)) : 0;
        PutDate(&m.Hol[i][2], 1 + i % 28, 1 + i % 12, 24 + i % 3);
    }
    for (int i = 0; i < TSimMemory::TimeZones; ++i) {
        m.Tz[i][0] = uint8_t(i);
        for (int k = 0; k < 24; ++k)
            m.Tz[i][1 + k] = uint8_t((i * 7 + k * 3) % 60);
    }
    for (int i = 0; i < TSimMemory::Links; ++i) {
        // Links 0, 5, 10 and every fifth after get 255 in the second byte; the rest get i mod 41.
        uint8_t l[7] = {uint8_t(i),     uint8_t(i % 5 == 0 ? 255 : i % 41),
                        uint8_t(i % 4), uint8_t(1 + i % 7),
                        uint8_t(i % 4), uint8_t(i % 9),
                        uint8_t(i % 3)};
        std::memcpy(m.Link[i], l, 7);
    }
    uint8_t net[16] = {10, 1, 2, 3, 255, 255, 0, 0, 0xB8, 0x0B, 7, 0, 10, 1, 2, 254};
    std::memcpy(m.Net, net, sizeof net);
    // Slot i takes codes[i], so TSimMemory::Auths must not be more than four. Slot 2 gets level
    // 255 and the others their index.
    const char* codes[4] = {"1111", "22222", "abcDEF", "98765432"};
    for (int i = 0; i < TSimMemory::Auths; ++i)
        m.Auth[i] = TSimAuthSlot{uint8_t(i == 2 ? 255 : i), codes[i]};
    for (int i = 0; i < 8; ++i) {
        // Entry 7 ends in 0, the others in 10 + i, so entry 3 is 192.168.3.13.
        uint8_t ip[4] = {192, 168, uint8_t(i), uint8_t(i == 7 ? 0 : 10 + i)};
        std::memcpy(m.IpList + 4 * i, ip, 4);
    }
    // Cells whose index is a multiple of 3 stay all zero and unused. Cell 5 gets flags 1 | 2 (odd)
    // | 16 (multiple of 5) = 19, card 0x00F10000 + 35, activation 6/6/25 and, since 5 mod 4 = 1,
    // the end date 6/11/35. Cell 4 gets no activation date and the all-0xFF end date.
    for (size_t n = 0; n < m.Cells.size(); ++n) {
        auto& cell = m.Cells[n];
        cell.fill(0);
        int i = static_cast<int>(n);
        if (i % 3 == 0)
            continue;
        cell[0] = uint8_t(1 | (i % 2 ? 2 : 0) | (i % 7 == 0 ? 8 : 0) | (i % 5 == 0 ? 16 : 0));
        uint32_t card = 0x00F10000u + static_cast<uint32_t>(i) * 7;
        // Both here and in ImageOfSim the card is copied in host byte order, so the two agree on
        // any machine.
        std::memcpy(&cell[1], &card, 4);
        if (i % 4 != 0)
            PutDate(&cell[5], 1 + i % 28, 1 + i % 12, 20 + i % 9);
        if (i % 4 == 1)
            PutDate(&cell[8], 1 + i % 27, 1 + (i + 5) % 12, 30 + i % 9);
        else
            PutDate(&cell[8], 0xFF, 0xFF, 0xFF);
        // The index goes in low byte first and comes back as the 16-bit Pin. Bytes 14 and 15 are
        // 254 and 255 in every used cell.
        cell[11] = uint8_t(i), cell[12] = uint8_t(i >> 8);
        cell[13] = uint8_t(i % 64), cell[14] = 254, cell[15] = 255, cell[16] = uint8_t(i % 16);
        cell[17] = uint8_t(i % 256);
    }
    c.MemoryChanged();
}

inline TDateTime SimDate(const uint8_t* p)
{
    return BytesToDate(p[0], p[1], p[2]);
}

inline QString SimIp(const uint8_t* p)
{
    return QStringLiteral("%1.%2.%3.%4").arg(p[0]).arg(p[1]).arg(p[2]).arg(p[3]);
}

// What a download of the controller must give.
inline std::unique_ptr<TVrkConfig> ImageOfSim(const TSimController& c)
{
    const TSimMemory& m = c.Memory();
    auto img = std::make_unique<TVrkConfig>();
    const uint8_t* g = m.Cfg;
    // Bytes 0-1, 12-13 and 14-15 are each joined low byte first into 16-bit values. The other ten
    // bytes map one to one, in order.
    img->Cfg = TVrkCfgRec{uint16_t(g[0] | g[1] << 8),
                          g[2],
                          g[3],
                          g[4],
                          g[5],
                          g[6],
                          g[7],
                          g[8],
                          g[9],
                          g[10],
                          g[11],
                          uint16_t(g[12] | g[13] << 8),
                          uint16_t(g[14] | g[15] << 8),
                          false};
    // The same TotalCards bound limits the cell loop below, so slots past it keep TVrkConfig's
    // defaults.
    img->CellCount = m.TotalCards();
    for (int i = 0; i < TSimMemory::Readers; ++i) {
        const uint8_t* r = m.Rdr[i];
        // The fourth value is always 1, whatever the simulator holds. Bytes 3 and 4 become one
        // 16-bit value.
        img->Readers[i] =
            TVrkRdrRec{r[0], r[1], r[2], 1, uint16_t(r[3] | r[4] << 8), r[5], r[6], r[7], r[8], r[9], false};
    }
    for (int i = 0; i < TSimMemory::Holidays; ++i) {
        const uint8_t* h = m.Hol[i];
        img->Holidays[i] = TVrkHolidayRec{h[0], h[1], (h[1] & 1) ? SimDate(h + 2) : 0.0, false};
    }
    for (int i = 0; i < TSimMemory::TimeZones; ++i) {
        TVrkTzRec z;
        z.Num = i;
        // Only zones below ZoneCount get intervals. The 24 bytes fill four rows of six, so byte k
        // = 13 lands in Intervals[2][1].
        if (i < m.ZoneCount())
            for (int k = 0; k < 24; ++k)
                z.Intervals[k / 6][k % 6] = m.Tz[i][1 + k];
        img->TimeZones[i] = z;
    }
    for (int i = 0; i < TSimMemory::Links; ++i) {
        const uint8_t* l = m.Link[i];
        img->Links[i] = TVrkLinkRec{l[0], l[1], l[2], l[3], l[4], l[5], l[6], false};
    }
    const uint8_t* n = m.Net;
    img->Net = TVrkNetRec{SimIp(n), SimIp(n + 4), n[8] | n[9] << 8,
                          n[10],    n[11],        m.HasGateway() ? SimIp(n + 12) : QStringLiteral("0.0.0.0"),
                          false};
    for (int i = 0; i < TSimMemory::Auths; ++i)
        img->Auths[i] = TVrkAuthRec{i, m.Auth[i].Level, QString::fromStdString(m.Auth[i].Code.substr(0, 8)), false};
    for (int i = 0; i < 8; ++i)
        img->IpList.Addr[i] = SimIp(m.IpList + 4 * i);
    for (int i = 0; i < m.TotalCards(); ++i) {
        const auto& s = m.Cells[static_cast<size_t>(i)];
        TVrkCellRec& cell = img->Cells[i];
        cell.CellNum = i + 1;
        // An unused slot (bit 0 of byte 0 clear) expects only Tzr and UseLimit of 255; every other
        // field keeps its default.
        if (!(s[0] & 1)) {
            cell.Tzr = {255, 255, 255, 255};
            cell.UseLimit = 255;
            continue;
        }
        cell.Flags = s[0];
        std::memcpy(&cell.CardNum, &s[1], 4);
        // An all-zero activation date and an all-0xFF end date both mean no date (0.0). Any other
        // bytes are decoded, as with cell 5's 6/11/35.
        cell.Activate = (s[5] | s[6] | s[7]) ? SimDate(&s[5]) : 0.0;
        cell.Deactivate = (s[8] == 0xFF && s[9] == 0xFF && s[10] == 0xFF) ? 0.0 : SimDate(&s[8]);
        cell.Pin = uint16_t(s[11] | s[12] << 8);
        cell.Tzr = {s[13], s[14], s[15], s[16]};
        cell.UseLimit = s[17];
    }
    return img;
}

// Field-by-field comparison with a readable first difference.
inline ::testing::AssertionResult SameImage(const TVrkConfig& want, const TVrkConfig& got)
{
    // The checks run in a fixed order and stop at the first difference. The cell loop covers all
    // VRK_MAX_CELLS slots, so slots past CellCount must match as defaults.
    if (want.CellCount != got.CellCount)
        return ::testing::AssertionFailure() << "CellCount " << want.CellCount << " != " << got.CellCount;
    for (int i = 0; i < VRK_MAX_CELLS; ++i)
        if (!(want.Cells[i] == got.Cells[i]))
            return ::testing::AssertionFailure() << "cell slot " << i << " differs (flags " << int(want.Cells[i].Flags)
                                                 << "/" << int(got.Cells[i].Flags) << ")";
    for (int i = 0; i < VRK_HOLIDAYS; ++i)
        if (!(want.Holidays[i] == got.Holidays[i]))
            return ::testing::AssertionFailure() << "holiday " << i << " differs";
    for (int i = 0; i < VRK_TIMEZONES; ++i)
        if (!(want.TimeZones[i] == got.TimeZones[i]))
            return ::testing::AssertionFailure() << "time zone " << i << " differs";
    for (int i = 0; i < VRK_LINKS; ++i)
        if (!(want.Links[i] == got.Links[i]))
            return ::testing::AssertionFailure() << "link " << i << " differs";
    for (int i = 0; i < VRK_READERS; ++i)
        if (!(want.Readers[i] == got.Readers[i]))
            return ::testing::AssertionFailure() << "reader " << i << " differs";
    if (!(want.Cfg == got.Cfg))
        return ::testing::AssertionFailure() << "parameters differ";
    if (!(want.Net == got.Net))
        return ::testing::AssertionFailure()
               << "network settings differ: " << got.Net.IpAddr.toStdString() << " " << got.Net.Gateway.toStdString();
    for (int i = 0; i < VRK_AUTHS; ++i)
        if (!(want.Auths[i] == got.Auths[i]))
            return ::testing::AssertionFailure()
                   << "authorization " << i << " differs: " << got.Auths[i].Code.toStdString();
    if (!(want.IpList == got.IpList))
        return ::testing::AssertionFailure() << "IP list differs";
    return ::testing::AssertionSuccess();
}

// One operation on the harness: whether it ended well (-1 while running)
// and the messages it gave (icon, text).
template <class Op>
struct TTransferRun {
    // The harness is held by reference and must outlive the run.
    TOpsHarness& h;
    Op op;
    // Run waits for this to leave -1; the Finished handler sets 1 for an ok result and 0
    // otherwise.
    int done = -1;
    std::vector<std::pair<int, QString>> messages;

    TTransferRun(TOpsHarness& harness, const TVartekRec& rec) : h(harness), op(rec)
    {
        // Prepare runs on the operation's connection before the handlers are attached. Both
        // lambdas capture this, so they write into this object.
        h.Prepare(op.Conn());
        QObject::connect(&op, &TVartekOperation::Finished, [this](const TOpResult& end) { done = end.IsOk() ? 1 : 0; });
        QObject::connect(&op, &TVartekOperation::Message,
                         [this](const QString& text, TOpIcon kind) { messages.emplace_back(int(kind), text); });
    }

    // Returns false without serving when Start refuses. Otherwise it returns RunUntil's result,
    // which tells whether the operation ended within maxSteps; whether it succeeded is in done.
    bool Run(int maxSteps)
    {
        if (!op.Start())
            return false;
        return h.RunUntil(
            op.Conn(), [this] { return done >= 0; }, maxSteps);
    }
};
