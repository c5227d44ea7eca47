// The host library's serial channel talks to the in-process simulator over a
// pseudo-terminal: several bus addresses on one line, replies stuffed,
// optionally in pieces.
#include "SimHarness.h"
#include "Vartekdata.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// COM numbers are 1..32; each test runs in a process of its own, so the
// mapping through the environment is not shared.
constexpr int Com = 9;

}  // namespace

TEST(SerialLine, TwoBusAddressesOnOnePseudoTerminal)
{
    THarness h;
    TSimControllerSpec one = PtySpec("one", "bus", 1);
    TSimControllerSpec two = PtySpec("two", "bus", 2);
    one.Settings.Version = 0x0901;
    two.Settings.Version = 0x0902;
    two.Settings.Cells = 40;
    TSimController* c1 = h.Add(one);
    TSimController* c2 = h.Add(two);
    h.Start();
    ASSERT_EQ(h.server.PtyPath(c1), h.server.PtyPath(c2));
    ASSERT_EQ(h.server.PtyPath(c1).rfind("/dev/pts/", 0), 0u);
    int com = Com;
    h.AddSerialEntry(1, c1, com);
    h.AddSerialEntry(2, c2, com);
    h.Activate();
    ASSERT_EQ(h.vi.GetPollerCount(), 1);
    ASSERT_TRUE(h.RunUntil([&] { return h.Online(1) && h.Online(2); }));

    for (auto [id, addr] : {std::pair{1, 1}, std::pair{2, 2}}) {
        auto r = Req(addr);
        r->GetVersion();
        ASSERT_TRUE(h.Queue(id, std::move(r)));
    }
    ASSERT_TRUE(h.RunUntil([&] { return h.rec.versions.size() == 2; }));
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(h.rec.versions[i], h.rec.ids[i] == 1 ? 0x0901 : 0x0902);

    // A write to one address reaches only that controller.
    TVartekData hol;
    hol.AddHoliday(5, 1, EncodeDate(2026, 3, 8));
    auto r = Req(2);
    r->SetHolidays(&hol);
    ASSERT_TRUE(h.Queue(2, std::move(r)));
    r = Req(2);
    r->GetHolidays(255);
    ASSERT_TRUE(h.Queue(2, std::move(r)));
    r = Req(2);
    r->GetCells(1, 0);
    ASSERT_TRUE(h.Queue(2, std::move(r)));
    ASSERT_TRUE(h.RunUntil([&] { return !h.rec.cells.empty(); }));
    ASSERT_EQ(h.rec.holidays.size(), 1u + 32);
    EXPECT_EQ(h.rec.holidays[1 + 5].HDate, EncodeDate(2026, 3, 8));
    EXPECT_EQ(c2->Memory().Hol[5][1], 1);
    EXPECT_EQ(c1->Memory().Hol[5][1], 0);
    EXPECT_EQ(h.rec.cells.size(), 40u);  // the batch stops at TotalCards
    EXPECT_TRUE(h.rec.errors.empty());
    EXPECT_EQ(c1->BadFrames() + c2->BadFrames(), 0);
}

TEST(SerialLine, RepliesInPiecesAreCollectedOverSeveralTicks)
{
    THarness h;
    TSimControllerSpec spec = PtySpec("one", "slow", 7);
    spec.Settings.Faults.ChunkSize = 4;
    spec.Settings.Faults.ChunkGapMs = 60;
    TSimController* c = h.Add(spec);
    h.Start();
    h.AddSerialEntry(1, c, Com);
    h.Activate(/*maxTick*/ 3);
    ASSERT_TRUE(h.RunUntil([&] { return h.Online(1); }));
    int64_t pieces = h.server.SentCount();
    auto r = Req(7);
    r->GetCfg();
    ASSERT_TRUE(h.Queue(1, std::move(r)));
    ASSERT_TRUE(h.RunUntil([&] { return !h.rec.cfgs.empty(); }));
    // 23 bytes in pieces of 4, one piece a tick: longer than MaxTick ticks in
    // all, yet no timeout, since every piece restarts the count.
    EXPECT_GE(h.server.SentCount() - pieces, 6);
    EXPECT_EQ(h.rec.cfgs[0].TotalCards, 1000);
    EXPECT_EQ(h.Entry(1)->NoAnswerCount, 0);
    EXPECT_EQ(h.rec.comm.size(), 1u);
}

TEST(SerialLine, RawBytesOnTheMasterSideAreAnsweredStuffed)
{
    // Without the host library: a client writes a request in two pieces with
    // noise before it and reads the stuffed reply.
    TManualClock clock;
    TSimServer server(clock);
    std::string error;
    TSimControllerSpec spec = PtySpec("one", "raw", 3);
    TSimController* c = server.Add(spec, error);
    ASSERT_NE(c, nullptr) << error;
    c->Memory().Cfg[0] = 0xF2;  // facility code with a byte that needs stuffing
    ASSERT_TRUE(server.Start(error)) << error;
    int fd = open(server.PtyPath(c).c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    TVartekRequest r(3, "");
    ASSERT_TRUE(r.GetCfg());
    r.SetPacked(true);
    std::vector<uint8_t> bytes = {0x00, 0x7E};
    bytes.insert(bytes.end(), r.GetPtr(), r.GetPtr() + r.GetLength());
    ASSERT_EQ(write(fd, bytes.data(), 9), 9);
    server.RunOnce(200);
    ASSERT_EQ(write(fd, bytes.data() + 9, bytes.size() - 9), static_cast<ssize_t>(bytes.size() - 9));
    for (int i = 0; i < 10 && server.SentCount() == 0; ++i)
        server.RunOnce(100);
    std::vector<uint8_t> got;
    TVartekReply reply;
    for (int i = 0; i < 20; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) != 1)
            continue;
        uint8_t buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            continue;
        got.insert(got.end(), buf, buf + n);
        reply.Acquire(buf, static_cast<int>(n));
        reply.SetPacked(false);
        bool complete = !reply.GetIncomplete();
        reply.SetPacked(true);
        if (complete)
            break;
    }
    close(fd);
    TVartekCfgData cfg;
    ASSERT_TRUE(reply.AsCfg(cfg));
    EXPECT_EQ(cfg.FacilityCode, 0xF2);
    EXPECT_EQ(got.size(), 7u + 16 + 1);  // one byte stuffed
}

// With a baud rate the line carries one byte per 11 bit times (8E1): the
// request holds the line first, then the reply leaves byte by byte.
TEST(SerialLine, BaudRatePacesTheRequestAndEveryReplyByte)
{
    for (int baud : {9600, 2400}) {
        SCOPED_TRACE(baud);
        TManualClock clock;
        TSimServer server(clock);
        TSimControllerSpec spec = PtySpec("one", "paced", 3);
        spec.Baud = baud;
        std::string error;
        TSimController* c = server.Add(spec, error);
        ASSERT_NE(c, nullptr) << error;
        ASSERT_TRUE(server.Start(error)) << error;
        int fd = open(server.PtyPath(c).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        cfmakeraw(&t);
        ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);

        auto r = Req(3);
        r->GetTime();
        r->SetPacked(true);
        const int requestLen = r->GetLength();
        ASSERT_EQ(write(fd, r->GetPtr(), size_t(requestLen)), requestLen);
        const double byteMs = 11 * 1000.0 / baud;

        std::vector<uint8_t> got;
        auto collect = [&] {
            server.RunOnce(0);
            uint8_t buf[256];
            for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
                got.insert(got.end(), buf, buf + n);
        };
        // The request arrives (the clock stands still): nothing may leave yet.
        for (int i = 0; i < 50 && c->Replies() == 0; ++i) {
            pollfd p{fd, 0, 0};
            poll(&p, 1, 2);
            server.RunOnce(2);
        }
        ASSERT_EQ(c->Replies(), 1);
        collect();
        EXPECT_TRUE(got.empty());
        // The same exchange without a line: the bytes that must come.
        std::vector<uint8_t> packed(r->GetPtr(), r->GetPtr() + requestLen);
        const std::vector<uint8_t> reply = c->ExchangePacked(packed);
        const int replyLen = int(reply.size());
        ASSERT_GT(replyLen, 8);

        // Every millisecond, exactly the bytes whose last bit has crossed.
        int ms = 0;
        while (ms < 2000 && int(got.size()) < replyLen) {
            clock.Advance(1);
            ++ms;
            collect();
            int expected = std::clamp(int(std::floor(ms / byteMs + 1e-9)) - requestLen, 0, replyLen);
            ASSERT_EQ(int(got.size()), expected) << "at " << ms << " ms";
        }
        EXPECT_EQ(got, reply);
        EXPECT_EQ(ms, int(std::ceil((requestLen + replyLen) * byteMs - 1e-9)));
        close(fd);
    }
}
