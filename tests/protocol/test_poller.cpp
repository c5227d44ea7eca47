/*
 * These tests drive TVartekInt through fake channels, so each test scripts the controller's bytes
 * and watches what the component does. SetUp's transport factory makes every opened channel a
 * TFakeChannel and keeps a pointer to it in channels. SetUp also turns each event into a short
 * line in events, so tests compare exact strings such as "comm 1 1". A test adds registry entries,
 * calls Start, then Tick to run the timer; sent requests collect in Chan().sent, and Reply or
 * Answer queue bytes that the next tick reads. Parameterised suites cover faulty, late, typed and
 * unanswered replies and follow-ups; other tests cover the log file, the pcapng capture, port
 * choice and setter clamps.
 */
#include "Testchannel.h"
#include "Sysutils.h"
#include "Vartekcapture.h"
#include "Vartekconv.h"
#include "Vartekdata.h"
#include "Vartekint.h"
#include "Varteklist.h"
#include "Varteklistitem.h"
#include "Varteklog.h"
#include "Vartekrequest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

using vtest::ReplyFrame;
using vtest::TFakeChannel;
using vtest::TSent;
using vtest::Unstuff;

namespace {

// State reply data. Bytes 1 and 2 (0x34, 0x12) come back as IOStat 4660, that is 0x1234, and byte
// 10 takes lastEvent.
std::vector<uint8_t> StateData(int lastEvent = 0)
{
    return {0x01, 0x34, 0x12, 0x05, 1, 2, 3, 4, 0, 0, uint8_t(lastEvent), 0};
}

// Clock reading data for day 31, month 12, year 99, 23:59:58; the year byte 99 is read back as
// 2099 in DatagramsWaitingWhenTheChannelOpensAreDropped.
std::vector<uint8_t> TimeData()
{
    return {31, 12, 99, 23, 59, 58};
}

class PollerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The component owns each channel it opens; the fixture keeps only a raw pointer to each,
        // in order of creation.
        vi.SetTransportFactory([this](const TVartekChannelParams& p, std::string&) {
            auto c = std::make_unique<TFakeChannel>(p.channelType);
            channels.push_back(c.get());
            return c;
        });
        auto& ev = vi.Events;
        // Each handler logs a fixed shape through Note. OnTime and OnVersion leave out what is not
        // shown, and OnError writes -100 when no request is passed.
        ev.OnComm = [this](TVartekPoller*, int id, int online) { Note("comm", id, online); };
        ev.OnState = [this](TVartekPoller*, int id, TVartekState s) { Note("state", id, s.IOStat, "io"); };
        ev.OnTime = [this](TVartekPoller*, int id, TDateTime) { Note("time", id); };
        ev.OnError = [this](TVartekPoller*, int id, int error, TVartekRequest* r) {
            Note("error", id, error, "cmd", r ? r->GetCode() : -100);
        };
        ev.OnOk = [this](TVartekPoller*, int id, TVartekRequest* r) { Note("ok", id, r->GetCode()); };
        ev.OnAccessAck = [this](TVartekPoller*, int id, TVartekAccessAck a) {
            Note("access", id, int(a.CardNum), "rdr", a.RdrNum);
        };
        ev.OnEvent = [this](TVartekPoller*, int id, TVartekEvent e) { Note("event", id, e.Sn); };
        ev.OnCell = [this](TVartekPoller*, int id, int cell, TVartekCellData c) {
            Note("cell", id, cell, "card", int(c.CardNum));
        };
        ev.OnHoliday = [this](TVartekPoller*, int id, TVartekHolidayData h) { Note("holiday", id, h.HNum); };
        ev.OnTimeZone = [this](TVartekPoller*, int id, TVartekTzData t) { Note("tz", id, t.TzNum); };
        ev.OnRdrCfg = [this](TVartekPoller*, int id, TVartekRdrCfgData r) { Note("rdrcfg", id, r.RdrNum); };
        ev.OnCfg = [this](TVartekPoller*, int id, TVartekCfgData c) { Note("cfg", id, c.FacilityCode); };
        ev.OnLink = [this](TVartekPoller*, int id, TVartekLinkData l) { Note("link", id, l.LinkNum); };
        ev.OnMem = [this](TVartekPoller*, int id, long addr, const uint8_t*, int size) {
            Note("mem", id, int(addr), "size", size);
        };
        ev.OnLocat = [this](TVartekPoller*, int id, int cell, int area) { Note("locat", id, cell, "area", area); };
        ev.OnAuth = [this](TVartekPoller*, int id, TVartekAuthData a) { Note("auth", id, a.AuthNum, a.AuthStr); };
        ev.OnIPList = [this](TVartekPoller*, int id, TVartekIpList l) { Note("iplist", id, 0, l.IP1); };
        ev.OnNetCfg = [this](TVartekPoller*, int id, TVartekNetData n) { Note("net", id, n.IPPort, n.IPAddr); };
        ev.OnVersion = [this](TVartekPoller*, int id, long v) { Note("version", id, int(v)); };
    }

    // Builds "what id a", adding " tag b" only when a tag is given. Since a and b default to 0,
    // Note("time", 1) gives "time 1 0".
    void Note(const std::string& what, int id, int a = 0, const std::string& tag = "", int b = 0)
    {
        std::ostringstream s;
        s << what << " " << id << " " << a;
        if (!tag.empty())
            s << " " << tag << " " << b;
        events.push_back(s.str());
    }

    // The arguments come in a different order from the entry's constructor, which takes the port
    // before the connection type.
    TVartekListItem* Add(int id, int addr, int conType, int port, const std::string& ip = "")
    {
        auto owned = std::make_unique<TVartekListItem>(id, addr, port, conType, ip);
        TVartekListItem* e = owned.get();
        EXPECT_TRUE(registry.Add(std::move(owned)));
        return e;
    }

    // Call after the Add calls, because CreatePollers builds its pollers from the entries present
    // at that time.
    void Start()
    {
        vi.SetList(&registry);
        ASSERT_TRUE(vi.CreatePollers());
        vi.SetActive(true);
    }

    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            vi.TimerTick();
    }

    // Returns the channel created last, which is the only one when a test has a single poller.
    TFakeChannel& Chan() { return *channels.back(); }

    // Answers the last sent request of a serial channel.
    void Reply(int addr, int code, const std::vector<uint8_t>& data) { Chan().Answer(ReplyFrame(addr, code, data)); }

    bool Has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }

    TVartekList registry;
    TVartekInt vi;
    std::vector<TFakeChannel*> channels;
    std::vector<std::string> events;
};

}  // namespace

TEST_F(PollerTest, SerialReplySplitOverThreeTicks)
{
    // Controller id 1 at address 7 on serial port 1.
    Add(1, 7, 1, 1);
    Start();
    Tick();
    ASSERT_EQ(Chan().sent.size(), 1u);
    // The first request after activation is a clock reading.
    EXPECT_EQ(Chan().sent[0].Code(), VartekCmd::GetTime);
    // The clock-reading reply to address 7 is cut into bytes 0–4, 4–9 and 9 to the end.
    auto frame = ReplyFrame(7, 5, TimeData());
    auto part = [&](size_t from, size_t to) { return std::vector<uint8_t>(frame.begin() + from, frame.begin() + to); };
    // MaxTick 10: nine silent ticks between the parts never time out,
    // because every arrival restarts the count.
    Chan().Answer(part(0, 4));
    Tick();
    Tick(9);
    Chan().Answer(part(4, 9));
    Tick();
    // The tick that read the second part reset the wait count to 0.
    EXPECT_EQ(vi.GetPoller(0)->GetTickCount(), 0);
    Tick(9);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(Chan().sent.size(), 1u);
    Chan().Answer(part(9, frame.size()));
    Tick();
    // Only the completed frame raises events, online first and then the clock reading, and the
    // next request is a poll.
    EXPECT_EQ(events, (std::vector<std::string>{"comm 1 1", "time 1 0"}));
    ASSERT_EQ(Chan().sent.size(), 2u);
    EXPECT_EQ(Chan().sent[1].Code(), VartekCmd::Poll);
}

TEST_F(PollerTest, OutputStillTransmittingIsNotCounted)
{
    Add(1, 1, 1, 1);
    // With MaxTick 2, two counted ticks without an answer end a wait.
    vi.SetMaxTick(2);
    Start();
    Tick();
    // The fake reports 5 bytes still waiting to be sent; while output is pending, ticks do not
    // count towards the wait.
    Chan().outQueue = 5;
    Tick(10);
    EXPECT_EQ(vi.GetPoller(0)->GetTickCount(), 0);
    EXPECT_EQ(registry.Find(1)->NoAnswerCount, 0);
    Chan().outQueue = 0;
    // Once output is empty, two ticks reach MaxTick and one no-answer is counted.
    Tick(2);
    EXPECT_EQ(registry.Find(1)->NoAnswerCount, 1);
}

TEST_F(PollerTest, NoiseBeforeStartMarkerDoesNotCount)
{
    Add(1, 1, 1, 1);
    vi.SetMaxTick(3);
    Start();
    Tick();
    // Bytes holding no frame, one lot per tick for three ticks at MaxTick 3. They end in one
    // no-answer rather than an error, and they do not restart the wait.
    for (int i = 0; i < 3; ++i) {
        Chan().Answer({0x00, 0x55, 0x13});
        Tick();
    }
    EXPECT_EQ(registry.Find(1)->NoAnswerCount, 1);
    ASSERT_EQ(Chan().sent.size(), 2u);
    EXPECT_EQ(Chan().sent[1].frame, Chan().sent[0].frame);  // the same request again
}

// A malformed reply to the first clock reading, with the ticks that follow it, the end of the
// verdict log line, and the expected error count, no-answer count and capture verdict.
struct FaultCase {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    int ticks;
    const char* logSuffix;
    int errors;
    int noAnswers;
    TVartekCaptureVerdict verdict;
};

// Direction and verdict of each record of a capture file, in file order.
std::vector<std::pair<int, TVartekCaptureVerdict>> CapturedVerdicts(const std::string& path)
{
    // Reads the whole pcapng file, then walks its blocks by each block's total length.
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The top byte is widened to uint32_t before the shift by 24, so it cannot overflow an int.
    auto le32 = [&](size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; };
    std::vector<std::pair<int, TVartekCaptureVerdict>> out;
    // In an enhanced packet block (type 6), the record starts after a 28-byte header. Its second
    // byte is the direction, 0 for sent and 1 for received, and its fourth byte is the verdict; a
    // length of 32 ensures both are present.
    for (size_t at = 0; at + 12 <= b.size();) {
        uint32_t type = le32(at), len = le32(at + 4);
        // A length under 12 would keep the walk from advancing, and one past the end is a
        // truncated block, so either ends the walk.
        if (len < 12 || at + len > b.size())
            break;
        // Enhanced packet block: our record starts 28 bytes in.
        if (type == 6 && len >= 32)
            out.emplace_back(b[at + 29], static_cast<TVartekCaptureVerdict>(b[at + 31]));
        at += len;
    }
    return out;
}

// Lets gtest print a case by its name instead of by its fields.
void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class PollerFaults : public PollerTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(PollerFaults, CountedLoggedAndResent)
{
    const auto& c = GetParam();
    namespace fs = std::filesystem;
    // The folder is named by process id and case name, so each case of each run logs apart.
    fs::path dir = fs::temp_directory_path() / ("vartek-log-" + std::to_string(::getpid()) + c.name);
    fs::create_directories(dir);
    // The log is written only into an existing file, so an empty one is created first.
    std::ofstream(dir / "vartek.log").close();
    vi.SetLogDir(dir.string());
    const std::string capturePath = (dir / "frames.pcapng").string();
    vi.SetCapture(TVartekCapture::Open(capturePath, false));
    // With MaxTick 3, the timeout cases need three ticks without bytes.
    vi.SetMaxTick(3);
    // Controller id 1 at address 6 on serial port 1.
    Add(1, 6, 1, 1);
    Start();
    Tick();
    Chan().Answer(c.bytes());
    // NotAnswer needs exactly 3 ticks. NotComplete needs 4, because the tick that reads its 8
    // bytes restarts the count; the others are judged in 1.
    Tick(c.ticks);
    vi.SetCapture(nullptr);  // the last user closes the file
    using V = TVartekCaptureVerdict;
    // The capture holds the first send, the reply with its verdict, then the resend, in that
    // order.
    EXPECT_EQ(CapturedVerdicts(capturePath),
              (std::vector<std::pair<int, V>>{{0, V::Sent}, {1, c.verdict}, {0, V::Sent}}));
    auto* e = registry.Find(1);
    EXPECT_EQ(e->ErrorCount, c.errors);
    EXPECT_EQ(e->NoAnswerCount, c.noAnswers);
    // Every fault ends the wait, and the same request is sent again unchanged.
    ASSERT_EQ(Chan().sent.size(), 2u);
    EXPECT_EQ(Chan().sent[1].frame, Chan().sent[0].frame);
    std::ifstream in(dir / "vartek.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);  // sent, verdict, sent again
    EXPECT_NE(lines[1].find("COM:1 - >> "), std::string::npos) << lines[1];
    // Log lines end in CR before the LF that getline drops, so the CR is cut off to match the
    // suffix at the very end.
    std::string verdict = lines[1].substr(0, lines[1].size() - 1);  // CR
    EXPECT_TRUE(verdict.size() >= strlen(c.logSuffix) &&
                verdict.compare(verdict.size() - strlen(c.logSuffix), std::string::npos, c.logSuffix) == 0)
        << verdict;
    fs::remove_all(dir);
}

// BadAddress answers from address 5 while the entry is at 6. The first three cases each cost one
// tick and one error; the timeout cases cost a no-answer instead.
INSTANTIATE_TEST_SUITE_P(Poller, PollerFaults,
                         ::testing::Values(FaultCase{"BadAddress", [] { return ReplyFrame(5, 5, TimeData()); }, 1,
                                                     "bad address", 1, 0, TVartekCaptureVerdict::BadAddress},
                                           FaultCase{"BadCrc",
                                                     [] {
                                                         auto f = ReplyFrame(6, 5, TimeData());
                                                         // Flipping one bit of the last frame byte breaks the
                                                         // checksum while the address and length stay right.
                                                         f.back() ^= 0x01;
                                                         return f;
                                                     },
                                                     1, "bad CRC", 1, 0, TVartekCaptureVerdict::BadFcs},
                                           FaultCase{"BadDataLen",
                                                     [] {
                                                         auto f = ReplyFrame(6, 5, std::vector<uint8_t>(20, 0));
                                                         // Bytes 2 and 3 hold the data length, low byte
                                                         // first, so 0x01, 0x05 is 0x0501, which is 1281.
                                                         f[2] = 0x01;
                                                         f[3] = 0x05;  // claims 1281 data bytes
                                                         // Only 20 bytes are delivered, yet the verdict is a
                                                         // bad length within one tick rather than an
                                                         // incomplete frame.
                                                         return std::vector<uint8_t>(f.begin(), f.begin() + 20);
                                                     },
                                                     1, "bad data len", 1, 0, TVartekCaptureVerdict::BadLength},
                                           FaultCase{"NotComplete",
                                                     [] {
                                                         auto f = ReplyFrame(6, 5, TimeData());
                                                         // Only the frame's first 8 bytes arrive, so the
                                                         // reply starts but never completes.
                                                         return std::vector<uint8_t>(f.begin(), f.begin() + 8);
                                                     },
                                                     4, "not complete on 3 tick", 0, 1,
                                                     TVartekCaptureVerdict::Incomplete},
                                           FaultCase{"NotAnswer", [] { return std::vector<uint8_t>{}; }, 3,
                                                     ">> not answer on 3 tick", 0, 1, TVartekCaptureVerdict::NoAnswer}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// A request, a late reply to an earlier one that the poller must drop, and
// the reply that answers it.
struct LateCase {
    const char* name;
    // build fills the request, lateCode and late form the reply to drop, and replyCode and right
    // form the one that answers. When event is not null, it must follow the right reply.
    std::function<void(TVartekRequest&)> build;
    int lateCode;
    std::vector<uint8_t> late;
    int replyCode;
    std::vector<uint8_t> right;
    const char* event;  // what the right reply raises
};

void PrintTo(const LateCase& c, std::ostream* os)
{
    *os << c.name;
}

// A holiday record whose first byte is the number n. Holiday(7) is also the reply taken for the
// SetHolidays echo of holiday 7 on 5 June 2024 below.
std::vector<uint8_t> Holiday(int n)
{
    return {uint8_t(n), 1, 5, 6, 24};
}

// Records 3 and 4 back to back, a whole table where only one holiday was asked for.
std::vector<uint8_t> TwoHolidays()
{
    auto a = Holiday(3), b = Holiday(4);
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Start cell number in two bytes, low byte first, then one cell byte; Cells(57) gives 57, 0, 0.
std::vector<uint8_t> Cells(int first)
{
    return {uint8_t(first & 0xFF), uint8_t(first >> 8), 0};  // one unused cell
}

// The address in four bytes, low byte first, then one data byte; Mem(0x10080) gives 0x80, 0x00,
// 0x01, 0x00, 0xAB.
std::vector<uint8_t> Mem(int address)
{
    return {uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16), uint8_t(address >> 24), 0xAB};
}

// A zeroed record of the given size whose first byte is the record number n.
std::vector<uint8_t> Record(int n, int size)
{
    std::vector<uint8_t> r(size_t(size), 0);
    r[0] = uint8_t(n);
    return r;
}

// Mem events print the address in decimal, so 0x10080 shows as 65664. Event replies carry the
// start serial low byte first: 0x2C, 0x01 is 300, matching GetEvents(300, 5), while 0x2B, 0x01 is
// 299.
const LateCase LateCases[] = {
    {"StateForCells", [](TVartekRequest& r) { r.GetCells(57, 0); }, 1, StateData(), 4, Cells(57), "cell 1 57 card 0"},
    {"CellsFromAnotherStart", [](TVartekRequest& r) { r.GetCells(57, 0); }, 4, Cells(1), 4, Cells(57),
     "cell 1 57 card 0"},
    {"MemOfAnotherAddress", [](TVartekRequest& r) { r.GetMem(0x10080, 1); }, 11, Mem(0x10000), 11, Mem(0x10080),
     "mem 1 65664 size 1"},
    {"EventsFromAnotherSerial",
     [](TVartekRequest& r) { r.GetEvents(300, 5); },
     2,
     {0x2B, 0x01},
     2,
     {0x2C, 0x01},
     nullptr},
    {"HolidayOfAnotherNumber", [](TVartekRequest& r) { r.GetHolidays(4); }, 6, Holiday(3), 6, Holiday(4),
     "holiday 1 4"},
    {"WholeTableForOneHoliday", [](TVartekRequest& r) { r.GetHolidays(3); }, 6, TwoHolidays(), 6, Holiday(3),
     "holiday 1 3"},
    {"TimeZoneOfAnotherNumber", [](TVartekRequest& r) { r.GetTimeZone(9); }, 7, Record(8, 25), 7, Record(9, 25),
     "tz 1 9"},
    {"LinkOfAnotherNumber", [](TVartekRequest& r) { r.GetLink(42); }, 10, Record(41, 7), 10, Record(42, 7),
     "link 1 42"},
    {"ReaderOfAnotherNumber", [](TVartekRequest& r) { r.GetRdrCfg(2); }, 8, Record(1, 10), 8, Record(2, 10),
     "rdrcfg 1 2"},
    {"EchoOfAnotherHoliday",
     [](TVartekRequest& r) {
         // The request sets holiday 7, so Holiday(7) is its answer and Holiday(6) is late.
         TVartekData d;
         d.AddHoliday(7, 1, EncodeDate(2024, 6, 5));
         r.SetHolidays(&d);
     },
     6, Holiday(6), 6, Holiday(7), "holiday 1 7"},
};

class LateReplies : public PollerTest, public ::testing::WithParamInterface<LateCase> {};

}  // namespace

// A reply that answers an earlier request (of another code, or of the same
// code for another start, address or record) is dropped: no error, the
// request stays and its wait goes on, and the right reply is taken.
TEST_P(LateReplies, DroppedAndTheRequestKeepsItsWait)
{
    const LateCase& c = GetParam();
    // MaxTick 3 leaves room for the late reply's tick and the right reply's tick within one wait.
    vi.SetMaxTick(3);
    Add(1, 1, 1, 1);
    Start();
    Tick();  // GetTime
    // Answers the first clock reading, so the next tick takes it and sends the case's request.
    Reply(1, 5, TimeData());
    auto request = std::make_unique<TVartekRequest>(1, "");
    c.build(*request);
    const int code = request->GetCode();
    ASSERT_TRUE(vi.AddRequest(1, std::move(request)));
    Tick();  // the time taken, the request sent
    ASSERT_EQ(Chan().sent.size(), 2u);
    ASSERT_EQ(Chan().sent[1].Code(), code);
    events.clear();

    // The late reply arrives for the first tick after the request was sent.
    Reply(1, c.lateCode, c.late);
    Tick();  // the late reply: the first tick of the wait
    EXPECT_TRUE(events.empty()) << events.front();
    auto* e = registry.Find(1);
    EXPECT_EQ(e->ErrorCount, 0);
    ASSERT_NE(e->Current(), nullptr);
    EXPECT_EQ(e->Current()->GetCode(), code) << "the request lost its turn";
    EXPECT_EQ(Chan().sent.size(), 2u);
    // The dropped reply is counted on the poller as stale.
    EXPECT_EQ(vi.GetPoller(0)->GetStaleCount(), 1);

    Reply(1, c.replyCode, c.right);
    Tick();
    if (c.event) {
        EXPECT_TRUE(Has(c.event)) << c.event;
    }
    EXPECT_EQ(e->ErrorCount, 0);
    // The right reply ends the request within the next tick, so a third, different request goes
    // out.
    EXPECT_EQ(Chan().sent.size(), 3u);
    EXPECT_NE(Chan().sent[2].Code(), code) << "answered: the next request went out";
}

INSTANTIATE_TEST_SUITE_P(Poller, LateReplies, ::testing::ValuesIn(LateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each late reply is a log line ending in "stale" and a capture record:
// "not accepted" for another code, "stale" for the code asked for.
TEST_F(PollerTest, LateRepliesLoggedAndCaptured)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vartek-late-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "vartek.log").close();
    vi.SetLogDir(dir.string());
    const std::string capturePath = (dir / "frames.pcapng").string();
    vi.SetCapture(TVartekCapture::Open(capturePath, false));
    Add(1, 1, 1, 1);
    Start();
    Tick();  // GetTime
    // Both replies are queued before one tick. The state reply does not match the clock reading
    // and is dropped, and the clock reading behind it is taken.
    Reply(1, 1, StateData());
    Reply(1, 5, TimeData());
    Tick();  // the state reply late, the clock reading taken, a poll sent
    auto cells = std::make_unique<TVartekRequest>(1, "");
    cells->GetCells(57, 0);
    ASSERT_TRUE(vi.AddRequest(1, std::move(cells)));
    // GetCells waits behind polls, so up to four polls are answered until it is sent.
    for (int i = 0; i < 4 && Chan().sent.back().Code() == VartekCmd::Poll; ++i) {
        Reply(1, 1, StateData());
        Tick();  // polls answered until GetCells has its turn
    }
    ASSERT_EQ(Chan().sent.back().Code(), VartekCmd::GetCells);
    // Same code as GetCells, but for start cell 1 instead of 57, so the reply is stale.
    Reply(1, 4, Cells(1));
    Tick();
    vi.SetCapture(nullptr);
    using V = TVartekCaptureVerdict;
    auto verdicts = CapturedVerdicts(capturePath);
    // The state reply of another code is captured as NotAccepted, and the wrong start as Stale,
    // once each.
    EXPECT_EQ(std::count(verdicts.begin(), verdicts.end(), std::make_pair(1, V::NotAccepted)), 1);
    EXPECT_EQ(std::count(verdicts.begin(), verdicts.end(), std::make_pair(1, V::Stale)), 1);
    std::ifstream in(dir / "vartek.log");
    int stale = 0;
    // Counts reply lines (marked ">> ") that mention stale: one for each of the two dropped
    // replies.
    for (std::string line; std::getline(in, line);)
        stale += line.find(">> ") != std::string::npos && line.find("stale") != std::string::npos;
    EXPECT_EQ(stale, 2);
    EXPECT_EQ(vi.GetPoller(0)->GetStaleCount(), 2);
    fs::remove_all(dir);
}

// A request that only an error reply answers (a restart) has no earlier
// reply to be taken for: any other reply counts against it and it goes, as
// it always did.
TEST_F(PollerTest, OtherReplyToARestartCountsAsAnError)
{
    Add(1, 1, 1, 1);
    Start();
    Tick();  // GetTime
    Reply(1, 5, TimeData());
    auto restart = std::make_unique<TVartekRequest>(1, "");
    // A restart with argument 3, answered below by a plain ok.
    restart->Restart(3);
    ASSERT_TRUE(vi.AddRequest(1, std::move(restart)));
    Tick();
    ASSERT_EQ(Chan().sent.back().Code(), VartekCmd::Restart);
    // An ok (code 0) counts as one error, not as a stale reply, and the restart is not sent again.
    Reply(1, 0, {});
    Tick();
    EXPECT_EQ(registry.Find(1)->ErrorCount, 1);
    EXPECT_EQ(vi.GetPoller(0)->GetStaleCount(), 0);
    ASSERT_EQ(Chan().sent.size(), 3u);
    EXPECT_NE(Chan().sent.back().Code(), VartekCmd::Restart);
}

// Late replies do not lengthen the wait: without the right reply the request
// is sent again after MaxTick ticks from its sending, as with silence.
TEST_F(PollerTest, LateRepliesDoNotLengthenTheWait)
{
    for (int lateReplies : {0, 2}) {
        SCOPED_TRACE(lateReplies);
        // The registry and channel list are emptied so each round starts with one new entry and
        // channel.
        registry.Clear();
        channels.clear();
        vi.SetMaxTick(3);
        Add(1, 1, 1, 1);
        Start();
        Tick();  // GetTime
        int resentAfter = 0;
        // Ticks until the resend appears, at most five. With lateReplies 2, the first two ticks
        // each bring a state reply to the clock reading.
        for (int tick = 1; tick <= 5 && Chan().sent.size() == 1; ++tick) {
            if (tick <= lateReplies)
                Reply(1, 1, StateData());
            Tick();
            resentAfter = tick;
        }
        // Either way the resend comes on the third tick at MaxTick 3, counted as one no-answer and
        // no error.
        EXPECT_EQ(resentAfter, 3);
        ASSERT_EQ(Chan().sent.size(), 2u);
        EXPECT_EQ(Chan().sent[1].frame, Chan().sent[0].frame);
        EXPECT_EQ(registry.Find(1)->NoAnswerCount, 1);
        EXPECT_EQ(registry.Find(1)->ErrorCount, 0);
        // Deactivated so the next round's Start can activate the component again.
        vi.SetActive(false);
    }
}

// A late reply and the right one in the same read (two datagrams, or one
// run of the serial line): the right one is taken in the same tick.
TEST_F(PollerTest, RightReplyBehindALateOneInTheSameRead)
{
    for (int conType : {1, 2}) {
        SCOPED_TRACE(conType == 1 ? "serial" : "UDP");
        registry.Clear();
        channels.clear();
        events.clear();
        // A serial entry on port 1, or a UDP entry on remote port 2048 at 127.0.0.1.
        Add(1, 1, conType, conType == 1 ? 1 : 2048, "127.0.0.1");
        Start();
        Tick();  // GetTime
        std::vector<uint8_t> late = ReplyFrame(1, 1, StateData());
        std::vector<uint8_t> right = ReplyFrame(1, 5, TimeData());
        // For serial, both frames arrive in one run of bytes; for UDP, as two datagrams from the
        // controller's address.
        if (conType == 1) {
            late.insert(late.end(), right.begin(), right.end());
            Chan().Answer(late);
        } else {
            Chan().Answer(late, "127.0.0.1");
            Chan().Answer(right, "127.0.0.1");
        }
        Tick();
        EXPECT_EQ(events, (std::vector<std::string>{"comm 1 1", "time 1 0"}));
        EXPECT_EQ(registry.Find(1)->ErrorCount, 0);
        // In the single tick there is one stale reply, one accepted reply and one next request
        // sent.
        EXPECT_EQ(vi.GetPoller(0)->GetStaleCount(), 1);
        EXPECT_EQ(Chan().sent.size(), 2u);
        vi.SetActive(false);
    }
}

// What waits at a port when its channel opens came before the link: a host
// that drains only when told (watching the descriptor) never reads it as the
// reply to its first request.
TEST_F(PollerTest, DatagramsWaitingWhenTheChannelOpensAreDropped)
{
    // Every channel opens with a datagram already waiting at its port, before any request is sent.
    vi.SetTransportFactory([this](const TVartekChannelParams& p, std::string&) {
        auto c = std::make_unique<TFakeChannel>(p.channelType);
        // A clock reading of a link closed a moment ago, late.
        c->Answer(ReplyFrame(1, 5, {1, 1, 20, 1, 1, 1}), "127.0.0.1");
        channels.push_back(c.get());
        return c;
    });
    std::vector<int> years;
    vi.Events.OnTime = [&](TVartekPoller*, int, TDateTime t) {
        int y = 0, m = 0, d = 0;
        DecodeDate(t, y, m, d);
        years.push_back(y);
    };
    // With the descriptors watched, reads happen only on DrainChannels, and DataTick then judges
    // what was drained.
    vi.SetWatched(true);
    Add(1, 1, 2, 2048, "127.0.0.1");
    Start();
    vi.TimerTick();  // GetTime
    ASSERT_EQ(Chan().sent.size(), 1u);
    Chan().Answer(ReplyFrame(1, 5, TimeData()), "127.0.0.1");
    vi.DrainChannels();
    vi.DataTick();
    // Only the 2099 reading was taken; the datagram that waited at opening never reached OnTime.
    EXPECT_EQ(years, std::vector<int>{2099});
}

TEST_F(PollerTest, ShortStateReplyRaisesErrorMinusOne)
{
    Add(1, 1, 1, 1);
    Start();
    Tick();
    Reply(1, 5, TimeData());
    Tick();
    ASSERT_EQ(Chan().sent.back().Code(), VartekCmd::Poll);
    auto data = StateData();
    // Drops the last byte, leaving 11 of the 12 state bytes.
    data.pop_back();
    Reply(1, 1, data);
    Tick();
    // Error -1, with 0 as the command code: the poll request's code.
    EXPECT_TRUE(Has("error 1 -1 cmd 0"));
    EXPECT_EQ(registry.Find(1)->ErrorCount, 1);
}

TEST_F(PollerTest, MaxConnectTimeoutsGoOffline)
{
    for (bool seenBefore : {true, false}) {
        SCOPED_TRACE(seenBefore ? "online controller" : "never-seen controller");
        events.clear();
        registry.Clear();
        Add(1, 1, 1, 1);
        // MaxTick 1 ends a wait on every tick. With the default MaxConnect of 3, the third ended
        // wait takes the controller offline.
        vi.SetMaxTick(1);
        Start();
        Tick();
        if (seenBefore) {
            Reply(1, 5, TimeData());
            Tick();
            ASSERT_EQ(registry.Find(1)->Online, 1);
        }
        auto cfg = std::make_unique<TVartekRequest>(1, "");
        cfg->GetCfg();
        ASSERT_TRUE(vi.AddRequest(1, std::move(cfg)));
        events.clear();
        // Two ended waits produce no event yet.
        Tick(2);
        EXPECT_TRUE(events.empty());
        Tick();
        EXPECT_EQ(events, std::vector<std::string>{"comm 1 0"});
        auto* e = registry.Find(1);
        EXPECT_EQ(e->Online, 0);
        EXPECT_TRUE(e->CommandQueue.IsEmpty());  // queued requests dropped
        EXPECT_EQ(e->NoAnswerCount, 3);
        Tick(6);  // offline: no further reports
        EXPECT_EQ(events.size(), 1u);
        // Answers a clock reading (code 8) with a clock reading and any other request with a
        // state, so the controller is back online within three ticks.
        Chan().respond = [this](const TSent& s) {
            Reply(1, s.Code() == 8 ? 5 : 1, s.Code() == 8 ? TimeData() : StateData());
        };
        Tick(3);
        EXPECT_TRUE(Has("comm 1 1"));
        Chan().respond = nullptr;
        // Cleared before the next round adds its entry and starts again.
        vi.Clear();
    }
}

// A controller takes a restart in silence (it answers one only to refuse
// it): sent again, the restart would restart it again. Such a request ends
// after one wait without an answer and the host hears of it; a request that
// got some bytes back, and any other request, is sent again as before.
struct UnansweredCase {
    const char* name;
    int code;
    bool partialReply;
    // minSends and maxSends bound how often the code is sent in twelve ticks, and ended says
    // whether OnUnanswered reports it.
    int minSends, maxSends;
    bool ended;
};

class PollerUnanswered : public PollerTest, public ::testing::WithParamInterface<UnansweredCase> {};

TEST_P(PollerUnanswered, OnlyARestartEndsWithoutAnAnswer)
{
    const UnansweredCase& c = GetParam();
    Add(1, 1, 1, 1);
    // MaxTick 2, so twelve ticks hold several waits.
    vi.SetMaxTick(2);
    vi.Events.OnUnanswered = [this](TVartekPoller*, int id, TVartekRequest* r) {
        Note("unanswered", id, r ? r->GetCode() : -100);
    };
    Start();
    // Requests of the case's code get no reply, or only the first 4 bytes of an error frame. Every
    // other request is answered: a clock reading with a clock reading, anything else with a state.
    Chan().respond = [this, &c](const TSent& s) {
        if (s.Code() == c.code) {
            if (c.partialReply) {
                auto f = ReplyFrame(1, VartekReplyCode::Error, {2});
                Chan().Answer(std::vector<uint8_t>(f.begin(), f.begin() + 4));
            }
            return;
        }
        Reply(1, s.Code() == VartekCmd::GetTime ? 5 : 1, s.Code() == VartekCmd::GetTime ? TimeData() : StateData());
    };
    // The first tick sends the clock reading and the second takes its answer, bringing the
    // controller online.
    Tick(2);
    ASSERT_EQ(registry.Find(1)->Online, 1);
    auto request = std::make_unique<TVartekRequest>(1, "");
    if (c.code == VartekCmd::Restart)
        request->Restart(0);
    else
        request->GetCfg();
    ASSERT_TRUE(vi.AddRequest(1, std::move(request)));
    events.clear();
    Tick(12);
    std::vector<size_t> at;
    for (size_t i = 0; i < Chan().sent.size(); ++i)
        if (Chan().sent[i].Code() == c.code)
            at.push_back(i);
    // A silent restart is sent exactly once. A restart that got part of a reply, and a silent
    // GetCfg, are sent 2 to 6 times.
    EXPECT_GE(int(at.size()), c.minSends);
    EXPECT_LE(int(at.size()), c.maxSends);
    EXPECT_EQ(Has("unanswered 1 " + std::to_string(c.code)), c.ended);
    if (c.ended) {
        // The entry goes on with its polls, and the link stays up.
        ASSERT_FALSE(at.empty());
        ASSERT_GT(Chan().sent.size(), at[0] + 1);
        // The request right after the ended restart is a poll.
        EXPECT_EQ(Chan().sent[at[0] + 1].Code(), VartekCmd::Poll);
        EXPECT_FALSE(Has("comm 1 0"));
        EXPECT_EQ(registry.Find(1)->Online, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Poller, PollerUnanswered,
                         ::testing::Values(UnansweredCase{"SilentRestart", VartekCmd::Restart, false, 1, 1, true},
                                           UnansweredCase{"RestartWithPartOfAReply", VartekCmd::Restart, true, 2, 6,
                                                          false},
                                           UnansweredCase{"SilentGetCfg", VartekCmd::GetCfg, false, 2, 6, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PollerTest, MaxErrorBadRepliesDisconnect)
{
    auto bad = [] {
        auto f = ReplyFrame(1, 5, TimeData());
        // Flipping one bit of the last byte breaks the checksum.
        f.back() ^= 0x40;
        return f;
    };
    Add(1, 1, 1, 1);
    Start();
    Tick();
    // Ten bad replies reach the default MaxError of 10 without any event; the controller was never
    // online.
    for (int i = 0; i < 10; ++i) {
        Chan().Answer(bad());
        Tick();
    }
    EXPECT_TRUE(events.empty());
    Reply(1, 5, TimeData());  // a good reply resets the count
    Tick();
    EXPECT_EQ(registry.Find(1)->ErrorCount, 0);
    // Ten more again keep the link up; the eleventh goes past MaxError and takes the controller
    // offline.
    for (int i = 0; i < 10; ++i) {
        Chan().Answer(bad());
        Tick();
    }
    EXPECT_FALSE(Has("comm 1 0"));
    Chan().Answer(bad());
    Tick();
    EXPECT_TRUE(Has("comm 1 0"));
    EXPECT_EQ(registry.Find(1)->Online, 0);
}

TEST_F(PollerTest, ProcessedReplySuppressesTypedEventButNotTheQueue)
{
    int replies = 0;
    // The handler marks only the clock reading (code 5) as processed.
    vi.Events.OnReply = [&](TVartekPoller*, int, TVartekReply* r, bool& processed) {
        ++replies;
        processed = r->GetCode() == 5;
    };
    Add(1, 1, 1, 1);
    Start();
    Tick();
    Reply(1, 5, TimeData());
    Tick();
    EXPECT_EQ(replies, 1);
    // A processed reply raises no typed event but still ends its request, so a poll goes out next.
    EXPECT_FALSE(Has("time 1 0"));
    ASSERT_EQ(Chan().sent.size(), 2u);
    EXPECT_EQ(Chan().sent[1].Code(), VartekCmd::Poll);
    Reply(1, 1, StateData());
    Tick();
    EXPECT_EQ(replies, 2);
    // A reply left unprocessed raises its typed event as before.
    EXPECT_TRUE(Has("state 1 4660 io 0"));
}

TEST_F(PollerTest, RepeatedAccessRequestReportedOnceUntilAnswered)
{
    Add(1, 1, 1, 1);
    Start();
    Tick();
    Reply(1, 5, TimeData());
    Tick();
    // Access request: the card number in four bytes, low byte first (0x0012D687 is 1234567), then
    // reader 1 and a zero byte.
    const std::vector<uint8_t> access = {0x87, 0xD6, 0x12, 0x00, 1, 0};
    // The same access request three times raises one event.
    for (int i = 0; i < 3; ++i) {
        Reply(1, 3, access);
        Tick();
    }
    EXPECT_EQ(std::count(events.begin(), events.end(), "access 1 1234567 rdr 1"), 1);
    // The host answers; the controller accepts; the same card is news again.
    auto ack = std::make_unique<TVartekRequest>(1, "");
    ack->AccessControl(1234567, 1, 1);
    vi.AddRequest(1, std::move(ack));
    // Another repeat arrives before the tick that sends the acknowledgement, and it is still not
    // reported.
    Reply(1, 3, access);
    Tick();
    ASSERT_EQ(Chan().sent.back().Code(), VartekCmd::AccessControl);
    // An ok (code 0) to AccessControl, whose request code, 2, appears in the ok event.
    Reply(1, 0, {});
    Tick();
    EXPECT_TRUE(Has("ok 1 2"));
    // Once the acknowledgement is accepted, the same card raises the event again.
    Reply(1, 3, access);
    Tick();
    EXPECT_EQ(std::count(events.begin(), events.end(), "access 1 1234567 rdr 1"), 2);
}

TEST_F(PollerTest, DatagramFromAnotherAddressTextIgnored)
{
    Add(1, 1, 2, 2048, "127.0.0.1");
    vi.SetMaxTick(2);
    Start();
    Tick();
    ASSERT_EQ(Chan().sent.size(), 1u);
    EXPECT_EQ(Chan().sent[0].host, "127.0.0.1");
    EXPECT_EQ(Chan().sent[0].port, 2048);
    // The same address written with leading zeros is compared as text and ignored, as is the
    // datagram from 127.0.0.2.
    Chan().Answer(ReplyFrame(1, 5, TimeData()), "127.000.000.001");
    Chan().Answer(ReplyFrame(1, 5, TimeData()), "127.0.0.2");
    // At MaxTick 2, both ticks pass without an accepted reply, giving no events and one no-answer.
    Tick(2);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(registry.Find(1)->NoAnswerCount, 1);
    // Only the exact address text is taken.
    Chan().Answer(ReplyFrame(1, 5, TimeData()), "127.0.0.1");
    Tick();
    EXPECT_EQ(events, (std::vector<std::string>{"comm 1 1", "time 1 0"}));
}

TEST_F(PollerTest, RawDatagramNotificationOnlyWhenAsked)
{
    // The configurator watches each datagram of the current controller; the
    // automation server sets no handler and gets the same decoding.
    Add(1, 1, 2, 2048, "127.0.0.1");
    int seen = 0;
    // The handler throws, yet the tick still decodes the datagram.
    vi.Events.OnDataReceived = [&](TVartekPoller* sender) {
        EXPECT_EQ(sender, vi.GetPoller(0));
        ++seen;
        throw Exception("dropped");
    };
    Start();
    Tick();
    Chan().Answer(ReplyFrame(1, 5, TimeData()), "127.0.0.2");
    Chan().Answer(ReplyFrame(1, 5, TimeData()), "127.0.0.1");
    Tick();
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"comm 1 1", "time 1 0"}));

    // With no handler set, the state reply is decoded as before.
    vi.Events.OnDataReceived = nullptr;
    Chan().Answer(ReplyFrame(1, 1, StateData()), "127.0.0.1");
    Tick();
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(Has("state 1 4660 io 0"));
}

TEST_F(PollerTest, ReactivationResetsEveryController)
{
    Add(1, 1, 1, 1);
    Add(2, 2, 2, 2048, "127.0.0.1");
    Start();
    // Both entries, one serial and one UDP, are forced online with an empty status queue and no
    // current request.
    for (int i = 0; i < 2; ++i) {
        auto* e = registry.GetItem(i);
        e->Online = 1;
        e->StatusQueue.Clear();
        e->SetCurrent(nullptr);
    }
    // Deactivating and then activating sets each entry back to unknown (-1) and queues a clock
    // reading.
    vi.SetActive(false);
    vi.SetActive(true);
    for (int i = 0; i < 2; ++i) {
        auto* e = registry.GetItem(i);
        EXPECT_EQ(e->Online, -1);
        auto r = e->StatusQueue.Pop();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->GetCode(), VartekCmd::GetTime);
    }
}

TEST_F(PollerTest, LogWrittenOnlyWhileTheFileExists)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vartek-log-onoff-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path file = dir / "vartek.log";
    // The file must start out absent, because the library writes only into an existing one.
    fs::remove(file);
    vi.SetLogDir(dir.string());
    Add(1, 1, 2, 2048, "127.0.0.1");
    auto* entry = registry.Find(1);
    // A nonempty Auth is set on the entry; the check on the sent line below then finds request
    // bytes shown as stars.
    entry->Auth = "topsecret";
    Start();
    Tick();
    EXPECT_FALSE(fs::exists(file));  // never created by the library
    // The file is made only after the first tick, so that tick wrote nothing, while the reply and
    // the next send are logged.
    std::ofstream(file).close();
    Chan().Answer(ReplyFrame(1, 5, TimeData()), "127.0.0.1");
    Tick();
    std::ifstream in(file);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    std::istringstream lines(all);
    std::string reply, sent;
    std::getline(lines, reply);
    std::getline(lines, sent);
    // "hh:mm:ss:mmm: SIGN - message" with CR LF endings.
    EXPECT_EQ(reply.substr(2, 1) + reply.substr(5, 1) + reply.substr(8, 1) + reply.substr(12, 2), ":::: ");
    std::string dump;
    for (uint8_t b : Unstuff(ReplyFrame(1, 5, TimeData())))
        dump += ByteToHex(b) + " ";
    // The reply line lists the unstuffed frame as hex bytes, each followed by a space, ending in
    // CR.
    EXPECT_EQ(reply.substr(14), "UDP:2000 - >> " + dump + "\r");
    EXPECT_EQ(reply.back(), '\r');
    EXPECT_EQ(sent.substr(14, 44), "UDP:2000 - << F1 01 0A 00 00 ** ** ** ** ** ");
    // The message starts at 14 and its bytes at 28, after "UDP:2000 - << ". Character 43 (28 + 5 ×
    // 3) is the sixth byte's place, so the first five bytes are shown and at least the next ten
    // read as stars.
    EXPECT_EQ(sent.find("** ** ** ** ** ** ** ** ** ** "), 43u);
    // Once the file is removed, logging stops and the next tick creates nothing.
    fs::remove(file);
    Chan().Answer(ReplyFrame(1, 1, StateData()), "127.0.0.1");
    Tick();
    EXPECT_FALSE(fs::exists(file));
    fs::remove_all(dir);
}

TEST(VartekLog, FolderReplacedWhileRunningIsFoundAgain)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vartek-log-moved-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    TVartekLog log;
    log.SetDir(dir.string());
    auto tick = [&] {
        // Each call is one tick of the log, scoped by TVartekLogTick, writing one line.
        TVartekLogTick t(log);
        log.Write("UDP:1", "line");
    };
    tick();
    // The folder goes and comes back with the file in it.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "vartek.log").close();
    int ticks = 0;
    // Ticks until the recreated file gets a line, at most 1000, so the log must find the new
    // folder within that.
    while (fs::file_size(dir / "vartek.log") == 0 && ticks < 1000) {
        tick();
        ++ticks;
    }
    EXPECT_GT(fs::file_size(dir / "vartek.log"), 0u) << "not found again within " << ticks << " ticks";
    fs::remove_all(dir);
}

TEST(VartekInt, ClampsAndDefaults)
{
    TVartekInt vi;
    EXPECT_EQ(vi.GetMaxError(), 10);
    EXPECT_EQ(vi.GetMaxConnect(), 3);
    EXPECT_EQ(vi.GetMaxTick(), 10);
    EXPECT_EQ(vi.GetBasePort(), 2000);
    EXPECT_EQ(vi.GetPortRange(), 16);
    // MaxError is kept within 1 to 100, MaxConnect at least 1, MaxTick within 1 to HighestTick,
    // the base port at least 1, and the range within 1 to 32.
    vi.SetMaxError(0);
    EXPECT_EQ(vi.GetMaxError(), 1);
    vi.SetMaxError(500);
    EXPECT_EQ(vi.GetMaxError(), 100);
    vi.SetMaxConnect(-3);
    EXPECT_EQ(vi.GetMaxConnect(), 1);
    vi.SetMaxTick(101);  // a long wait at a short period
    EXPECT_EQ(vi.GetMaxTick(), 101);
    vi.SetMaxTick(VartekPollLimits::HighestTick + 1);
    EXPECT_EQ(vi.GetMaxTick(), VartekPollLimits::HighestTick);
    vi.SetMaxTick(0);
    EXPECT_EQ(vi.GetMaxTick(), 1);
    vi.SetBasePort(-5);
    EXPECT_EQ(vi.GetBasePort(), 1);
    vi.SetPortRange(40);
    EXPECT_EQ(vi.GetPortRange(), 32);
    vi.SetPortRange(0);
    EXPECT_EQ(vi.GetPortRange(), 1);

    TVartekList registry;
    registry.Add(std::make_unique<TVartekListItem>(1, 1, 1, 1, ""));
    vi.SetList(&registry);
    ASSERT_TRUE(vi.CreatePollers());
    // MaxTick set on the component after CreatePollers reaches the existing poller, whose MaxError
    // is the 100 set earlier.
    vi.SetMaxTick(7);
    EXPECT_EQ(vi.GetPoller(0)->GetMaxTick(), 7);
    EXPECT_EQ(vi.GetPoller(0)->GetMaxError(), 100);
    TVartekPoller* p = vi.GetPoller(0);
    // A poller's own MaxConnect is clamped to 1 to 100 as well.
    p->SetMaxConnect(0);
    EXPECT_EQ(p->GetMaxConnect(), 1);
    p->SetMaxConnect(1000);
    EXPECT_EQ(p->GetMaxConnect(), 100);
}

TEST(VartekInt, CreatePollersSpreadsUdpControllersOverPortRange)
{
    TVartekList registry;
    for (int i = 1; i <= 3; ++i)
        registry.Add(std::make_unique<TVartekListItem>(i, i, 2048, 2, "127.0.0." + std::to_string(i)));
    TVartekInt vi;
    // With a range of 2 from the default base 2000, the entries take ports 2000, 2001 and 2000 in
    // turn.
    vi.SetPortRange(2);
    vi.SetList(&registry);
    ASSERT_TRUE(vi.CreatePollers());
    EXPECT_FALSE(vi.GetActive());
    EXPECT_EQ(registry.GetItem(0)->LocalPort, 2000);
    EXPECT_EQ(registry.GetItem(1)->LocalPort, 2001);
    EXPECT_EQ(registry.GetItem(2)->LocalPort, 2000);
    ASSERT_EQ(vi.GetPollerCount(), 2);
    // There is one poller per local port, found by its sign "UDP:port"; the 2000 poller serves two
    // entries.
    EXPECT_EQ(vi.FindBySign("UDP:2000")->GetGroup()->GetCount(), 2);
    EXPECT_EQ(vi.FindBySign("UDP:2001")->GetGroup()->GetCount(), 1);
    EXPECT_EQ(vi.FindBySign("UDP:2002"), nullptr);
    EXPECT_EQ(vi.FindBySign("UDP:2001")->GetPortNum(), 2001);
    // A second poller with a sign already in use is refused.
    EXPECT_FALSE(vi.AddPoller("UDP:2000"));
}

TEST(VartekInt, SerialControllersShareOnePollerAndUnknownGetsNone)
{
    TVartekList serial;
    // Two entries on serial port 1 share the single poller signed COM:1.
    serial.Add(std::make_unique<TVartekListItem>(1, 1, 1, 1, ""));
    serial.Add(std::make_unique<TVartekListItem>(2, 2, 1, 1, ""));
    TVartekInt vi;
    vi.SetList(&serial);
    EXPECT_TRUE(vi.CreatePollers());
    ASSERT_EQ(vi.GetPollerCount(), 1);
    EXPECT_EQ(vi.GetPoller(0)->GetSign(), "COM:1");
    EXPECT_EQ(vi.GetPoller(0)->GetGroup()->GetCount(), 2);

    TVartekList unknown;
    // Connection type 0 yields no poller, and CreatePollers fails.
    unknown.Add(std::make_unique<TVartekListItem>(1, 1, 1, 0, ""));
    vi.SetList(&unknown);
    EXPECT_FALSE(vi.CreatePollers());
    EXPECT_EQ(vi.GetPollerCount(), 0);

    // Without a list, CreatePollers fails too.
    TVartekInt none;
    EXPECT_FALSE(none.CreatePollers());
}

TEST(VartekInt, AddRequestNeedsRegistryRequestAndKnownId)
{
    TVartekInt vi;
    auto r = std::make_unique<TVartekRequest>(1, "");
    r->Poll();
    // Refused while there is no registry yet.
    EXPECT_FALSE(vi.AddRequest(1, std::move(r)));
    TVartekList registry;
    registry.Add(std::make_unique<TVartekListItem>(1, 1, 1, 1, ""));
    vi.SetList(&registry);
    // An unknown id 2 and a null request are refused as well.
    EXPECT_FALSE(vi.AddRequest(2, std::move(r)));
    EXPECT_FALSE(vi.AddRequest(1, nullptr));
    // Refused requests stayed the caller's.
    ASSERT_NE(r, nullptr);
    // A poll is queued on the entry's StatusQueue.
    EXPECT_TRUE(vi.AddRequest(1, std::move(r)));
    EXPECT_FALSE(registry.Find(1)->StatusQueue.IsEmpty());
}

TEST(VartekInt, TimerTickWhileInactiveSendsNothing)
{
    TVartekList registry;
    registry.Add(std::make_unique<TVartekListItem>(1, 1, 1, 1, ""));
    int sends = 0;
    TVartekInt vi;
    vi.SetTransportFactory([&](const TVartekChannelParams& p, std::string&) {
        auto c = std::make_unique<TFakeChannel>(p.channelType);
        // The channel's respond hook counts each send.
        c->respond = [&](const TSent&) { ++sends; };
        return c;
    });
    vi.Events.OnRequest = [&](TVartekPoller*, int, TVartekRequest*) { ++sends; };
    vi.SetList(&registry);
    vi.CreatePollers();
    // While inactive, five ticks send nothing.
    for (int i = 0; i < 5; ++i)
        vi.TimerTick();
    EXPECT_EQ(sends, 0);
    vi.SetActive(true);
    // The first active tick sends the clock reading.
    vi.TimerTick();
    EXPECT_EQ(sends, 2);  // OnRequest and the channel's send
}

struct TypedCase {
    const char* name;
    // build fills the request, replyCode and data form its reply, and event is the line that reply
    // must produce.
    std::function<void(TVartekRequest&)> build;
    int replyCode;
    std::vector<uint8_t> data;
    const char* event;
};

void PrintTo(const TypedCase& c, std::ostream* os)
{
    *os << c.name;
}

class TypedHandling : public PollerTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedHandling, DecodedReplyRaisesItsEvent)
{
    const auto& c = GetParam();
    // Entry id 3 at controller address 9, so events carry 3 while frames carry 9.
    Add(3, 9, 1, 1);
    Start();
    Tick();
    auto r = std::make_unique<TVartekRequest>(9, "");
    c.build(*r);
    int code = r->GetCode();
    // Queued before the first clock reading is answered, so it goes out on the tick that takes
    // that answer.
    ASSERT_TRUE(vi.AddRequest(3, std::move(r)));
    Reply(9, 5, TimeData());
    Tick();
    ASSERT_EQ(Chan().sent.back().Code(), code);
    events.clear();
    Reply(9, c.replyCode, c.data);
    Tick();
    EXPECT_TRUE(Has(c.event)) << ::testing::PrintToString(events);
    EXPECT_EQ(registry.Find(3)->ErrorCount, 0);
}

std::vector<uint8_t> AuthRecord(int num, int level, const std::string& code)
{
    std::vector<uint8_t> rec = {uint8_t(num), uint8_t(level)};
    uint8_t block[10];
    EncodeAuth(code, block, 0);
    rec.insert(rec.end(), block, block + 10);
    return rec;
}

// Several expected values are little-endian fields of the data: 0x3039 is card 12345, 0x0800 is
// port 2048, 0x080F is version 2063, 0x012C is locat cell 300, and the mem address 0x100 is 256.
// The error reply's 16 is GetCfg's request code.
INSTANTIATE_TEST_SUITE_P(
    Poller, TypedHandling,
    ::testing::Values(
        TypedCase{"Ok", [](auto& r) { r.RelayCtl(1, 2, 3); }, 0, {}, "ok 3 4"},
        TypedCase{"State", [](auto& r) { r.Poll(); }, 1, StateData(), "state 3 4660 io 0"},
        TypedCase{"Events",
                  [](auto& r) { r.GetEvents(65535, 2); },
                  2,
                  {0xFF, 0xFF, 1, 1, 24, 10, 0, 0, 40, 1, 0, 0, 0, 0, 2, 1, 24, 10, 0, 1, 41, 1, 0, 0, 0, 0},
                  "event 3 0"},
        TypedCase{"AccessAck", [](auto& r) { r.Poll(); }, 3, {5, 0, 0, 0, 2, 0}, "access 3 5 rdr 2"},
        TypedCase{"Cells",
                  [](auto& r) { r.GetCells(10, 2); },
                  4,
                  {10, 0, 0, 1, 0x39, 0x30, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 1, 1, 1, 1, 0},
                  "cell 3 11 card 12345"},
        TypedCase{"Time", [](auto& r) { r.GetTime(); }, 5, TimeData(), "time 3 0"},
        TypedCase{"Holidays", [](auto& r) { r.GetHolidays(255); }, 6, {4, 1, 1, 1, 24}, "holiday 3 4"},
        TypedCase{"TimeZones", [](auto& r) { r.GetTimeZone(2); }, 7,
                  [] {
                      std::vector<uint8_t> d(25, 0);
                      d[0] = 2;
                      return d;
                  }(),
                  "tz 3 2"},
        TypedCase{"RdrCfg", [](auto& r) { r.GetRdrCfg(1); }, 8, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "rdrcfg 3 1"},
        TypedCase{"Cfg", [](auto& r) { r.GetCfg(); }, 9,
                  [] {
                      std::vector<uint8_t> d(16, 0);
                      d[0] = 77;
                      return d;
                  }(),
                  "cfg 3 77"},
        TypedCase{"Links", [](auto& r) { r.GetLink(5); }, 10, {5, 0, 0, 0, 0, 0, 0}, "link 3 5"},
        TypedCase{"Mem", [](auto& r) { r.GetMem(0x100, 2); }, 11, {0, 1, 0, 0, 0xAA, 0xBB}, "mem 3 256 size 2"},
        TypedCase{"Auth", [](auto& r) { r.GetAuth(1); }, 12, AuthRecord(1, 2, "abc"), "auth 3 1 abc 0"},
        TypedCase{"IPList", [](auto& r) { r.GetIPList(); }, 13,
                  [] {
                      std::vector<uint8_t> d(32, 0);
                      d[0] = 10;
                      return d;
                  }(),
                  "iplist 3 0 10.0.0.0 0"},
        TypedCase{"Locat", [](auto& r) { r.GetLocat(300); }, 14, {0x2C, 0x01, 4}, "locat 3 300 area 4"},
        TypedCase{"Error", [](auto& r) { r.GetCfg(); }, 15, {2}, "error 3 2 cmd 16"},
        TypedCase{"NetCfg",
                  [](auto& r) { r.GetNetCfg(); },
                  16,
                  {127, 0, 0, 5, 255, 0, 0, 0, 0x00, 0x08, 0, 0},
                  "net 3 2048 127.0.0.5 0"},
        TypedCase{"Version", [](auto& r) { r.GetVersion(); }, 17, {0x0F, 0x08}, "version 3 2063"}),
    [](const auto& info) { return std::string(info.param.name); });

// The log file is looked up once per tick of the component, whatever the
// number of pollers and lines; a line never opens it again, and a tick
// without the file writes nothing and creates nothing.
TEST_F(PollerTest, LogFileOpenedOncePerTickForAllPollers)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vartek-log-once-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path file = dir / "vartek.log";
    fs::remove(file);
    vi.SetLogDir(dir.string());
    std::vector<std::string> opened;
    // The hook records each open, and without O_CREAT a missing file stays missing.
    vi.GetLog().OpenFile = [&](const std::string& path) {
        opened.push_back(path);
        return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    };
    // Three channels, each sending and judging every tick: many lines a tick.
    Add(1, 7, 1, 1);
    Add(2, 8, 1, 2);
    Add(3, 3, 2, 2048, "127.0.0.3");
    Start();
    ASSERT_EQ(vi.GetPollerCount(), 3);
    for (auto* c : channels)
        c->respond = [c](const TSent& s) {
            // Every request answered at once, read at the next tick.
            c->Answer(s.Code() == VartekCmd::GetTime ? ReplyFrame(s.Addr(), 5, TimeData())
                                                     : ReplyFrame(s.Addr(), 1, StateData()),
                      s.host);
        };
    auto lines = [&] {
        std::ifstream in(file);
        int n = 0;
        for (std::string line; std::getline(in, line);)
            ++n;
        return n;
    };
    struct Step {
        const char* what;
        bool fileBefore;  // the file exists when the tick starts
        int ticks;
    };
    int sentBefore = 0;
    // The file is absent for four ticks, present for three, then removed for two.
    for (const Step& step : {Step{"absent", false, 4}, Step{"created", true, 3}, Step{"removed", false, 2}}) {
        SCOPED_TRACE(step.what);
        if (step.fileBefore && !fs::exists(file))
            std::ofstream(file).close();
        if (!step.fileBefore)
            fs::remove(file);
        opened.clear();
        int before = step.fileBefore ? lines() : 0;
        Tick(step.ticks);
        EXPECT_EQ(int(opened.size()), step.ticks);  // one per tick, not per poller or line
        for (const auto& p : opened)
            EXPECT_EQ(p, file.string());
        int sent = 0;
        for (auto* c : channels)
            sent += int(c->sent.size());
        // More than 1.5 sends per tick across the three pollers, so each tick logs for several of
        // them.
        EXPECT_GT(sent - sentBefore, step.ticks * 3 / 2) << "the pollers were busy";
        if (step.fileBefore)
            EXPECT_EQ(lines() - before, 2 * (sent - sentBefore)) << "a sent line and a reply line per exchange";
        else
            EXPECT_FALSE(fs::exists(file)) << "never created by the library";
        sentBefore = sent;
    }
    // A poller ticked on its own looks once per tick too.
    std::ofstream(file).close();
    opened.clear();
    vi.GetPoller(0)->Tick();
    vi.GetPoller(0)->Tick();
    // Two ticks of poller 0 alone open the file twice.
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_GT(lines(), 0);
    fs::remove_all(dir);
}

// A host that watches the descriptors drains them itself: the ticks leave the
// sockets alone, except once on the tick that would give up on a reply.
TEST_F(PollerTest, WatchedHostSparesTheIdleReads)
{
    struct Case {
        const char* name;
        bool watched;
        bool hostDrains;  // the host delivers the datagram before the tick
    };
    for (const Case& c :
         {Case{"timer reads", false, false}, Case{"host drains", true, true}, Case{"host late", true, false}}) {
        SCOPED_TRACE(c.name);
        TVartekList reg;
        TVartekInt host;
        std::vector<TFakeChannel*> chans;
        host.SetTransportFactory([&](const TVartekChannelParams& p, std::string&) {
            auto ch = std::make_unique<TFakeChannel>(p.channelType);
            chans.push_back(ch.get());
            return ch;
        });
        int times = 0;
        host.Events.OnTime = [&](TVartekPoller*, int, TDateTime) { ++times; };
        host.SetWatched(c.watched);  // before the pollers exist: they take it
        // At MaxTick 5, the fifth tick after the send is the last before giving up.
        host.SetMaxTick(5);
        ASSERT_TRUE(reg.Add(std::make_unique<TVartekListItem>(1, 4, 2048, VartekConType::Udp, "127.0.0.4")));
        host.SetList(&reg);
        ASSERT_TRUE(host.CreatePollers());
        host.SetActive(true);
        ASSERT_EQ(chans.size(), 1u);
        TFakeChannel& ch = *chans[0];
        EXPECT_EQ(host.GetPoller(0)->GetWatched(), c.watched);
        const int opened = ch.drains;  // what waited at the port when it opened

        host.TimerTick();  // sends GetTime
        ASSERT_EQ(ch.sent.size(), 1u);
        for (int i = 0; i < 4; ++i)
            host.TimerTick();  // waiting, below MaxTick
        // Unwatched, each of the five ticks since opening reads the port once; watched, none of
        // them does.
        EXPECT_EQ(ch.drains - opened, c.watched ? 0 : 5) << "a read per tick unless the host watches";
        ch.Answer(ReplyFrame(4, 5, TimeData()), "127.0.0.4");
        if (c.hostDrains)
            host.DrainChannels();
        int drainsBefore = ch.drains;
        host.TimerTick();  // the fifth tick without an answer so far: the last one
        EXPECT_EQ(times, 1) << "the reply counts, no timeout";
        EXPECT_EQ(reg.Find(1)->NoAnswerCount, 0);
        // On that last tick, a watched poller reads once itself unless the host has already
        // drained; the reply is taken in every case.
        EXPECT_EQ(ch.drains - drainsBefore, c.hostDrains ? 0 : 1);
        EXPECT_EQ(ch.sent.size(), 2u);  // the next request went out
        host.SetActive(false);
    }
}

namespace {

// A channel whose local port another program holds.
class TTakenChannel : public TFakeChannel {
public:
    TTakenChannel() : TFakeChannel(VartekChannel::Udp) {}
    // Reports the local port as held by another program.
    bool PortInUse() const override { return true; }
};

}  // namespace

// A UDP channel whose local port is taken moves on to the next free port of
// its range (wrapping around); when every port is taken, or the port cannot
// be had for another reason, the channel says so.
TEST(VartekInt, TakenLocalPortMovesTheChannelOnThroughItsRange)
{
    struct Case {
        const char* name;
        std::vector<int> taken;
        int failing;  // a port that fails for another reason (0: none)
        bool open;
        int port;  // the port taken, or named when not open
        bool busy;
    } cases[] = {
        {"free", {}, 0, true, 2002, false},
        {"own port taken", {2002}, 0, true, 2003, false},
        {"wraps around", {2002, 2003}, 0, true, 2000, false},
        {"all taken", {2000, 2001, 2002, 2003}, 0, false, 2002, true},
        {"other failure", {}, 2002, false, 2002, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> tried;
        TVartekInt vi;
        // Base 2000 with range 4: the three entries take 2000, 2001 and 2002, and the third poller
        // is the one tested.
        vi.SetBasePort(2000);
        vi.SetPortRange(4);
        vi.SetTransportFactory([&](const TVartekChannelParams& p, std::string& error) {
            tried.push_back(p.portNum);
            std::unique_ptr<TFakeChannel> ch;
            // A taken port gives a TTakenChannel with an in-use error; the failing port gives a
            // plain channel with another error.
            if (std::find(c.taken.begin(), c.taken.end(), p.portNum) != c.taken.end()) {
                ch = std::make_unique<TTakenChannel>();
                error = "UDP port " + std::to_string(p.portNum) + " not bound: Address already in use";
            } else {
                ch = std::make_unique<TFakeChannel>(p.channelType);
                if (p.portNum == c.failing)
                    error = "UDP port " + std::to_string(p.portNum) + " not bound: Permission denied";
            }
            return ch;
        });
        TVartekList registry;
        for (int i = 0; i < 3; ++i)
            registry.Add(std::make_unique<TVartekListItem>(i + 1, 1, 2048, VartekConType::Udp, "127.0.0.1"));
        vi.SetList(&registry);
        ASSERT_TRUE(vi.CreatePollers());
        TVartekPoller* third = vi.FindBySign("UDP:2002");
        ASSERT_NE(third, nullptr);
        // Only the tries made when the third poller is activated are counted.
        tried.clear();
        third->SetActive(true);
        EXPECT_EQ(third->GetChannelOpen(), c.open);
        EXPECT_EQ(third->GetChannelPort(), c.port);
        EXPECT_EQ(third->GetChannelBusy(), c.busy);
        EXPECT_EQ(third->GetChannelError().empty(), c.open) << third->GetChannelError();
        // With 2002 and 2003 taken, the tries are 2002, 2003 and 2000, three in all. With every
        // port taken, all four are tried once and the channel names its own port 2002. Another
        // failure stops at the first try.
        EXPECT_EQ(tried.size(), c.busy ? 4u : c.taken.size() + 1) << "every port of the range at most once";
        third->SetActive(false);
        EXPECT_FALSE(third->GetChannelOpen());
    }
}


// Controller 1's state handler queues two requests for it; every request is
// answered (a state to a poll, the clock to a clock reading).
struct FollowUpCase {
    const char* Name;
    bool FollowUps;
    // Addresses of the three requests sent after controller 1's state.
    std::vector<int> Next;
};

class PollerFollowUps : public PollerTest, public ::testing::WithParamInterface<FollowUpCase> {};

TEST_P(PollerFollowUps, QueuedByTheReplyGoesAtOnceOnlyWhenAsked)
{
    const FollowUpCase& c = GetParam();
    Add(1, 1, 1, 1);
    Add(2, 2, 1, 1);
    int queued = 0;
    vi.Events.OnState = [&](TVartekPoller*, int id, TVartekState) {
        auto r = std::make_unique<TVartekRequest>();
        r->SetAddress(id);
        // Two clock readings: the second waits for the controller's next
        // turn.
        if (id == 1 && queued == 0 && r->GetTime() && vi.AddRequest(1, std::move(r))) {
            auto r2 = std::make_unique<TVartekRequest>();
            r2->SetAddress(1);
            // queued ends at 2 only when both clock readings were accepted.
            queued = r2->GetTime() && vi.AddRequest(1, std::move(r2)) ? 2 : 1;
        }
    };
    Start();
    // Both serial controllers share poller 0.
    vi.GetPoller(0)->SetFollowUps(c.FollowUps);
    // Every request answered as it is sent, one timer tick each, until
    // controller 1 has answered a poll with its state.
    size_t answered = 0;
    int stateAt = -1;
    std::vector<int> after;
    // Up to 60 ticks; after each, every new request is answered at once, and addresses are
    // collected from the first request sent after controller 1's state.
    for (int tick = 0; tick < 60 && after.size() < c.Next.size(); ++tick) {
        Tick();
        while (answered < Chan().sent.size()) {
            const TSent& s = Chan().sent[answered++];
            if (stateAt >= 0)
                after.push_back(s.Addr());
            if (s.Code() == VartekCmd::Poll) {
                if (s.Addr() == 1 && stateAt < 0)
                    stateAt = int(answered);
                Reply(s.Addr(), 1, StateData());
            } else {
                Reply(s.Addr(), 5, TimeData());
            }
        }
    }
    ASSERT_EQ(queued, 2);
    // With follow-ups off, controller 2 comes first: 2, 1, 2. With them on, one clock reading for
    // controller 1 goes at once, giving 1, 2, 1, and the other waits for controller 1's next turn.
    EXPECT_EQ(after, c.Next);
}

INSTANTIATE_TEST_SUITE_P(, PollerFollowUps,
                         ::testing::Values(FollowUpCase{"Off", false, {2, 1, 2}}, FollowUpCase{"On", true, {1, 2, 1}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PollerTest, ClockReadingsInTheOwnPollsOnlyWhenAsked)
{
    // Codes of a lone controller's own requests past the first clock reading.
    for (bool clock : {true, false}) {
        SCOPED_TRACE(clock);
        TVartekList list;
        TVartekInt host;
        std::vector<TFakeChannel*> chans;
        host.SetTransportFactory([&](const TVartekChannelParams& p, std::string&) {
            auto ch = std::make_unique<TFakeChannel>(p.channelType);
            chans.push_back(ch.get());
            return ch;
        });
        auto item = std::make_unique<TVartekListItem>(1, 1, 1, 1, "");
        // PollClock decides whether clock readings join the controller's own regular requests.
        item->PollClock = clock;
        ASSERT_TRUE(list.Add(std::move(item)));
        host.SetList(&list);
        ASSERT_TRUE(host.CreatePollers());
        host.SetActive(true);
        int times = 0;
        size_t answered = 0;
        for (int i = 0; i < 60; ++i) {
            host.TimerTick();
            while (answered < chans.back()->sent.size()) {
                const TSent& s = chans.back()->sent[answered++];
                // Counts clock readings after the first one, which is sent on activation.
                times += answered > 1 && s.Code() == VartekCmd::GetTime;
                chans.back()->Answer(s.Code() == VartekCmd::GetTime ? ReplyFrame(1, 5, TimeData())
                                                                     : ReplyFrame(1, 1, StateData()));
            }
        }
        // More than 24 exchanges in 60 ticks leave room for a clock reading to appear when
        // PollClock is on.
        EXPECT_GT(answered, 24u);
        EXPECT_EQ(times > 0, clock) << times;
        host.SetActive(false);
    }
}
