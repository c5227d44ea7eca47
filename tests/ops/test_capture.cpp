// Packet capture: a connection's exchange with the simulator is written to a
// pcapng file on both sides, tshark with our dissector decodes it, and the
// authorization bytes stay out of the file unless asked for.
#include "OpsHarness.h"

#include "Vartekcapture.h"
#include "Vartekcrchelper.h"
#include "Vartekdata.h"
#include "Vartekrequest.h"

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector. ParsePcapng finds no blocks in it, so the
// callers' size checks fail.
Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Le32(const Bytes& b, size_t at)
{
    // The top byte is widened before the 24-bit shift. A uint8_t promotes to int, and a byte of
    // 0x80 or more shifted by 24 would overflow it.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// Block types in file order and the payloads of the enhanced packet blocks;
// fails the test on a block that does not close with its own length.
struct TPcapng {
    // Block types follow pcapng: 0x0A0D0D0A is a section header, 1 an interface description and 6
    // an enhanced packet block.
    std::vector<uint32_t> Types;
    // Captured bytes only; the padding to four bytes is left out.
    std::vector<Bytes> Packets;
    std::vector<uint16_t> LinkTypes;
};

// Walks the blocks by their total lengths, reading every field little-endian without looking at
// the byte-order magic. An enhanced packet block keeps its captured length at offset 20 and its
// data from 28. An interface description block keeps its link type at offset 8.
TPcapng ParsePcapng(const Bytes& b)
{
    TPcapng out;
    size_t at = 0;
    while (at + 12 <= b.size()) {
        uint32_t type = Le32(b, at), len = Le32(b, at + 4);
        EXPECT_EQ(len % 4, 0u);
        EXPECT_LE(at + len, b.size());
        // A length under the 12-byte minimum, or one past the end, stops the walk. A zero length
        // cannot loop forever, and the check on at below then fails.
        if (len < 12 || at + len > b.size())
            break;
        // Every block repeats its total length in its last four bytes.
        EXPECT_EQ(Le32(b, at + len - 4), len) << "block at " << at;
        out.Types.push_back(type);
        if (type == 1)
            out.LinkTypes.push_back(static_cast<uint16_t>(b[at + 8] | b[at + 9] << 8));
        if (type == 6) {
            uint32_t cap = Le32(b, at + 20);
            out.Packets.emplace_back(b.begin() + long(at + 28), b.begin() + long(at + 28 + cap));
        }
        at += len;
    }
    // Trailing bytes too few for a block header, or a walk stopped early, leave at short of the
    // end.
    EXPECT_EQ(at, b.size());
    return out;
}

bool Contains(const Bytes& hay, const Bytes& needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

std::string LuaScript()
{
    return std::string(VARTEK_SOURCE_DIR) + "/tools/wireshark/vartek.lua";
}

// The shell runs tshark -v with its output discarded. Any non-zero status, including a command
// that was not found, counts as absent.
bool HaveTshark()
{
    return std::system("tshark -v >/dev/null 2>&1") == 0;
}

// tshark reading a file (no capture rights needed), one line per packet,
// tab-separated fields, repeated fields joined by ','.
std::vector<std::vector<std::string>> Tshark(const std::string& file, const std::vector<std::string>& fields)
{
    // Both paths sit in single quotes for the shell. -E occurrence=a prints every occurrence of a
    // field, joined by commas.
    std::string cmd = "tshark -n -r '" + file + "' -X lua_script:'" + LuaScript() +
                      "' -T fields -E separator=/t -E occurrence=a -E aggregator=,";
    for (const auto& f : fields)
        cmd += " -e " + f;
    // stderr is dropped, so a tshark failure shows only through the exit status checked below.
    cmd += " 2>/dev/null";
    std::vector<std::vector<std::string>> rows;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return rows;
    char line[65536];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        std::vector<std::string> cols;
        std::stringstream ss(s);
        std::string col;
        while (std::getline(ss, col, '\t'))
            cols.push_back(col);
        // getline gives no column for a trailing empty field. Padding to the field count lets
        // callers index every field, absent ones as empty strings.
        cols.resize(fields.size());
        rows.push_back(cols);
    }
    int rc = pclose(p);
    // A non-zero exit fails the test and shows the command, but the rows already read are still
    // returned.
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd;
    return rows;
}

// The secrets each request carried, collected before they were packed: its
// authorization block and the blocks of SetAuth records.
struct TSecrets {
    std::vector<Bytes> Blocks;
    // Bytes 5 to 14 are the authorization block. For command 27 (byte 4), each 12-byte record from
    // byte 15 up to the two FCS bytes adds its bytes 2 to 11. With one record the frame is 15 + 12
    // + 2 = 29 bytes, so rec = 15 passes 27 <= 27 once and adds bytes 17 to 26.
    void Note(TVartekRequest* r)
    {
        Bytes f;
        for (int i = 0; i < r->GetLength(); ++i)
            f.push_back(r->GetBuf(i));
        Blocks.emplace_back(f.begin() + 5, f.begin() + 15);
        if (f[4] == 27)
            for (size_t rec = 15; rec + 12 <= f.size() - 2; rec += 12)
                Blocks.emplace_back(f.begin() + long(rec + 2), f.begin() + long(rec + 12));
    }
};

struct TCaptureRun {
    // The temporary directory owns both capture files, so they last as long as this object.
    QTemporaryDir dir;
    std::string hostFile, simFile;
    TSecrets secrets;
    int cells = 0, events = 0, acks = 0, badFcs = 0;
};

// A download-like exchange and a few access events, captured on both sides.
void RunExchange(TCaptureRun& run, bool showAuth)
{
    // Setting VARTEK_KEEP_CAPTURE in the environment keeps the directory and both files after the
    // test.
    run.dir.setAutoRemove(!std::getenv("VARTEK_KEEP_CAPTURE"));
    run.hostFile = run.dir.filePath("host.pcapng").toStdString();
    run.simFile = run.dir.filePath("sim.pcapng").toStdString();
    TOpsHarness h;
    h.StartUdp("127.0.0.1", "4321");
    h.server.SetCapture(TVartekCapture::Open(run.simFile, showAuth));
    // The host side gets a process-wide default. It is set before the connection below is built
    // and cleared only after that connection's scope has closed.
    TVartekCapture::SetProcessDefault(run.hostFile, showAuth);
    {
        TVartekConnection conn(h.UdpRec(1, "4321"));
        h.Prepare(conn);
        // Requests are seen before packing, so TSecrets holds the unmasked secrets to search the
        // files for.
        conn.Events.OnRequest = [&](TVartekPoller*, int, TVartekRequest* r) { run.secrets.Note(r); };
        conn.Events.OnCell = [&](TVartekPoller*, int, int, TVartekCellData) { run.cells++; };
        conn.Events.OnEvent = [&](TVartekPoller*, int, TVartekEvent) { run.events++; };
        std::vector<TVartekAccessAck> asked;
        // Each ack is kept so the AccessControl answer can echo its card and reader.
        conn.Events.OnAccessAck = [&](TVartekPoller*, int, TVartekAccessAck a) { run.acks++, asked.push_back(a); };
        ASSERT_TRUE(conn.Open());
        int done = 0;
        // Attached after Open, so done counts only the ok replies from this point on.
        conn.Events.OnOk = [&](TVartekPoller*, int, TVartekRequest*) { done++; };

        // Cells 1..3 (3 empty), a new authorization code, then the reads.
        TVartekData cellData;
        cellData.AddDbCell(1, 1001, 0, 0, 1234, 1, 2, 3, 4, 0);
        cellData.AddDbCell(1, 1002, 0, 0, 0, 1, 1, 1, 1, 5);
        // The third record is all zeros, the empty cell. The tshark check expects the SetCells
        // records numbered 1,2,3.
        cellData.AddDbCell(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        auto setCells = conn.NewRequest();
        setCells->SetCells(1, &cellData);
        conn.AddRequest(std::move(setCells));
        TVartekData authData;
        authData.AddAuth(1, 3, "87654321");
        auto setAuth = conn.NewRequest();
        setAuth->SetAuth(&authData);
        conn.AddRequest(std::move(setAuth));
        // GetCells(1, 4) asks for four cells from cell 1. The wait for four cells and tshark's
        // "cell 1 count 4" both rest on it.
        for (auto build : std::vector<std::function<void(TVartekRequest&)>>{
                 [](TVartekRequest& r) { r.GetCfg(); }, [](TVartekRequest& r) { r.GetRdrCfg(255); },
                 [](TVartekRequest& r) { r.GetHolidays(255); }, [](TVartekRequest& r) { r.GetAuth(255); },
                 [](TVartekRequest& r) { r.GetCells(1, 4); }}) {
            auto r = conn.NewRequest();
            build(*r);
            conn.AddRequest(std::move(r));
        }
        ASSERT_TRUE(h.RunUntil(
            conn, [&] { return run.cells >= 4; }, 200));

        // Access events: two cards at readers, each answered by AccessControl.
        for (const char* card : {"card sim 1 4001", "card sim 2 4002"}) {
            // Taking the count before the card means only a new ack ends the wait, not the first
            // card's.
            int before = run.acks;
            EXPECT_EQ(h.server.Command(card), "ok");
            ASSERT_TRUE(h.RunUntil(
                conn, [&] { return run.acks > before; }, 60));
            auto allow = conn.NewRequest();
            allow->AccessControl(asked.back().CardNum, asked.back().RdrNum, 1);
            conn.AddRequest(std::move(allow));
        }
        // Both decisions are journalled; read them back from the oldest.
        TVartekState state{};
        conn.Events.OnState = [&](TVartekPoller*, int, TVartekState st) { state = st; };
        // Waits for three ok replies and a state whose first and last event indexes differ, and
        // only then reads from FirstEvent.
        ASSERT_TRUE(h.RunUntil(
            conn, [&] { return done >= 3 && state.LastEvent != state.FirstEvent; }, 60));
        auto ev = conn.NewRequest();
        ev->GetEvents(state.FirstEvent, 10);
        conn.AddRequest(std::move(ev));
        ASSERT_TRUE(h.RunUntil(
            conn, [&] { return run.events >= 1; }, 60));

        // One corrupted reply: the poller judges it bad, the capture says so.
        EXPECT_EQ(h.server.Command("fault sim corrupt 1"), "ok");
        auto t = conn.NewRequest();
        t->GetTime();
        conn.AddRequest(std::move(t));
        for (int i = 0; i < 4; ++i)
            h.Step(conn);
        EXPECT_EQ(h.server.Command("fault sim corrupt 0"), "ok");
        for (int i = 0; i < 4; ++i)
            h.Step(conn);
        conn.Close();
    }
    // Cleared so that later tests in the process do not write to these files.
    TVartekCapture::SetProcessDefault("", false);
    h.server.SetCapture(nullptr);
}

}  // namespace

TEST(Capture, DownloadAndAccessEventsDecodeInTshark)
{
    TCaptureRun run;
    RunExchange(run, false);
    // An ASSERT inside RunExchange returns only from that helper. This check stops the test
    // instead of reading unfinished files.
    if (HasFatalFailure())
        return;

    // Both files are well-formed pcapng with our link type.
    for (const auto& file : {run.hostFile, run.simFile}) {
        TPcapng p = ParsePcapng(ReadAll(file));
        // The files need at least a section header, an interface description and one packet.
        // LinkTypes must hold exactly one entry.
        ASSERT_GE(p.Types.size(), 3u);
        EXPECT_EQ(p.Types[0], 0x0A0D0D0Au);
        EXPECT_EQ(p.Types[1], 1u);
        EXPECT_EQ(p.LinkTypes, std::vector<uint16_t>{147});
        EXPECT_GT(p.Packets.size(), 20u);
    }

    // No authorization block the requests carried is in either file.
    ASSERT_GT(run.secrets.Blocks.size(), 10u);
    for (const auto& file : {run.hostFile, run.simFile}) {
        Bytes all = ReadAll(file);
        for (const auto& block : run.secrets.Blocks)
            EXPECT_FALSE(Contains(all, block)) << file;
        EXPECT_FALSE(Contains(all, Bytes{'8', '7', '6', '5', '4', '3', '2', '1'}));
    }

    // The byte-level checks above run whether or not tshark is present; only the dissector checks
    // are skipped.
    if (!HaveTshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup-deps installs it)";
    // Each row's r[0] to r[10] follow this order.
    const std::vector<std::string> fields = {
        "vartek.rec.direction", "vartek.cmd",         "vartek.reply", "vartek.cellnum",    "vartek.cell.num",
        "vartek.fcs.bad",       "vartek.rec.verdict", "vartek.card",  "vartek.rec.masked", "vartek.rec.controller_port",
        "vartek.auth"};
    auto rows = Tshark(run.hostFile, fields);
    ASSERT_GT(rows.size(), 20u);
    std::map<std::string, int> commands, replies;
    bool getCells = false, cellsReply = false, setCells = false, badFcs = false, accessRequest = false,
         accessControl = false;
    for (const auto& r : rows) {
        // The dissector names codes as text (tshark -T fields prints the numbers).
        if (!r[1].empty())
            commands[r[1]]++;
        if (!r[2].empty())
            replies[r[2]]++;
        // Command 6, GetCells, must start at cell 1. Command 7, SetCells, numbers its records
        // 1,2,3, and reply 4 lists cells 1 to 4.
        if (r[1] == "6") {
            getCells = true;
            EXPECT_EQ(r[3], "1");
        }
        if (r[1] == "7") {
            setCells = true;
            EXPECT_EQ(r[4], "1,2,3");  // records of the request, numbered
        }
        if (r[2] == "4") {
            cellsReply = true;
            EXPECT_EQ(r[4], "1,2,3,4");
        }
        // Reply 3 is the access request and command 2 the AccessControl answer. Both must name one
        // of the two cards given to the simulator.
        if (r[2] == "3") {
            accessRequest = true;
            EXPECT_TRUE(r[7] == "4001" || r[7] == "4002") << r[7];
        }
        if (r[1] == "2") {
            accessControl = true;
            EXPECT_TRUE(r[7] == "4001" || r[7] == "4002") << r[7];
        }
        // A boolean field may print as 1 or True. The flagged packet must be a reply (direction 1)
        // with verdict 2.
        if (r[5] == "1" || r[5] == "True") {
            badFcs = true;
            EXPECT_EQ(r[6], "2");  // the poller's verdict: bad FCS
            EXPECT_EQ(r[0], "1");
        }
        // Every request the host wrote (direction 0) must be marked masked. It must also carry at
        // least one authorization field of ten 0x2A bytes, the mask value the unit test below
        // checks.
        if (r[0] == "0") {
            EXPECT_TRUE(r[8] == "1" || r[8] == "True") << "request not masked";
            std::stringstream blocks(r[10]);
            std::string block;
            int n = 0;
            while (std::getline(blocks, block, ',')) {
                EXPECT_EQ(block, "2a 2a 2a 2a 2a 2a 2a 2a 2a 2a");
                n++;
            }
            EXPECT_GE(n, 1) << "command " << r[1] << " verdict " << r[6];
        }
        // The controller port must be filled on every row.
        EXPECT_FALSE(r[9].empty());
    }
    EXPECT_TRUE(getCells && setCells && cellsReply && accessRequest && accessControl);
    EXPECT_TRUE(badFcs) << "the corrupted reply is not flagged";
    EXPECT_GT(commands["0"], 0);   // Poll
    EXPECT_GT(commands["27"], 0);  // SetAuth
    EXPECT_GT(replies["2"], 0);    // Events

    // Names in the info column.
    std::string cmd = "tshark -n -r '" + run.hostFile + "' -X lua_script:'" + LuaScript() + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p))
        text += buf;
    pclose(p);
    for (const char* word : {"GetCells", "SetCells", "Cells", "AccessRequest", "AccessControl", "GetEvents", "Events",
                             "SetAuth", "bad FCS", "cell 1 count 4"})
        EXPECT_NE(text.find(word), std::string::npos) << word;

    // The simulator's side: it received what the host sent and flagged the
    // reply it corrupted by the FCS alone.
    auto sim =
        Tshark(run.simFile, {"vartek.rec.direction", "vartek.cmd", "vartek.fcs.bad", "vartek.rec.controller_side"});
    int simRequests = 0, simBad = 0;
    for (const auto& r : sim) {
        simRequests += r[0] == "0";
        simBad += r[2] == "1" || r[2] == "True";
        EXPECT_TRUE(r[3] == "1" || r[3] == "True");
    }
    EXPECT_GT(simRequests, 20);
    EXPECT_GE(simBad, 1);
}

TEST(Capture, AuthorizationBytesAreKeptOnlyWhenAskedFor)
{
    TCaptureRun run;
    RunExchange(run, true);
    if (HasFatalFailure())
        return;
    // With showAuth true the blocks are kept, so every block noted must be found.
    ASSERT_GT(run.secrets.Blocks.size(), 10u);
    Bytes all = ReadAll(run.hostFile);
    int found = 0;
    for (const auto& block : run.secrets.Blocks)
        found += Contains(all, block);
    // Stuffed blocks differ on the wire, but the unstuffed copy holds them all.
    EXPECT_EQ(found, static_cast<int>(run.secrets.Blocks.size()));
}

TEST(Capture, MaskCoversBothBytesOfAnEscapeAndKeepsLengths)
{
    QTemporaryDir dir;
    std::string file = dir.filePath("unit.pcapng").toStdString();
    // A request whose authorization block holds 0xF2 and 0xF3: stuffed on the wire.
    Bytes frame = {0xF1, 0x01, 0x0A, 0x00, 0x08, 0xF2, 0x11, 0xF3, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    // The complement of Fcs16 over the 15 bytes is appended low byte first, giving a 17-byte
    // frame.
    uint16_t crc = Vartekcrchelper::Fcs16(Vartekcrchelper::FcsInit, frame.data(), int(frame.size()));
    frame.push_back(uint8_t(~crc & 0xFF));
    frame.push_back(uint8_t((~crc >> 8) & 0xFF));
    // The first byte stays as it is. Every later byte from 0xF1 to 0xF3 becomes 0xF3 followed by
    // its complement, so the block's ten bytes take 12 wire bytes, at 5 to 16.
    Bytes wire = {frame[0]};
    for (size_t i = 1; i < frame.size(); ++i)
        if (frame[i] >= 0xF1 && frame[i] <= 0xF3)
            wire.insert(wire.end(), {0xF3, uint8_t(~frame[i])});
        else
            wire.push_back(frame[i]);
    {
        auto c = TVartekCapture::Open(file, false);
        TVartekCaptureChannel ch;
        ch.Kind = 1;
        ch.Device = "/dev/ttyS0";
        ch.BusAddr = 1;
        // A serial channel (Kind 1) named by its device; the record's text then holds the device
        // name.
        c->Write(ch, 0, TVartekCaptureVerdict::Sent, wire.data(), int(wire.size()));
        EXPECT_EQ(c->GetWritten(), 1);
    }
    TPcapng p = ParsePcapng(ReadAll(file));
    ASSERT_EQ(p.Packets.size(), 1u);
    const Bytes& rec = p.Packets[0];
    ASSERT_GE(rec.size(), 11u);
    EXPECT_EQ(rec[1], 0);      // request
    EXPECT_EQ(rec[2], 1);      // serial
    EXPECT_EQ(rec[4], 1 | 2);  // masked, FCS good
    // The wire length is at 6-7 and the frame length at 8-9, both low byte first, and the text
    // length is at 10. The text, the wire bytes and the frame bytes follow in that order, with
    // nothing after.
    size_t w = rec[6] | rec[7] << 8, n = rec[8] | rec[9] << 8, c = rec[10];
    EXPECT_EQ(std::string(rec.begin() + 11, rec.begin() + 11 + long(c)), "/dev/ttyS0");
    ASSERT_EQ(w, wire.size());
    ASSERT_EQ(n, frame.size());
    ASSERT_EQ(rec.size(), 11 + c + w + n);
    Bytes gotWire(rec.begin() + long(11 + c), rec.begin() + long(11 + c + w));
    Bytes gotFrame(rec.begin() + long(11 + c + w), rec.end());
    // Header and FCS as they were; every byte of the block (12 wire bytes for
    // its 10: two escape pairs) masked.
    EXPECT_EQ(Bytes(gotWire.begin(), gotWire.begin() + 5), Bytes(wire.begin(), wire.begin() + 5));
    // The mask writes 0x2A over both bytes of each escape pair, so lengths and the bytes around
    // the block stay as they were.
    EXPECT_EQ(Bytes(gotWire.begin() + 5, gotWire.begin() + 17), Bytes(12, 0x2A));
    EXPECT_EQ(Bytes(gotWire.begin() + 17, gotWire.end()), Bytes(wire.begin() + 17, wire.end()));
    EXPECT_EQ(Bytes(gotFrame.begin() + 5, gotFrame.begin() + 15), Bytes(10, 0x2A));
    EXPECT_EQ(Bytes(gotFrame.begin() + 15, gotFrame.end()), Bytes(frame.begin() + 15, frame.end()));
}

TEST(Capture, UnwritableFileIsReportedOnceAndTrafficGoesOn)
{
    QTemporaryDir dir;
    std::string file = dir.filePath("missing/dir/x.pcapng").toStdString();
    int reports = 0;
    std::string reason;
    // The path's directories do not exist, so opening fails. The callback receives a reason that
    // names the file.
    auto capture = TVartekCapture::Open(file, false, [&](const std::string& e) { reports++, reason = e; });
    EXPECT_TRUE(capture->GetFailed());
    EXPECT_NE(reason.find(file), std::string::npos);

    TOpsHarness h;
    h.StartUdp("127.0.0.1");
    TVartekConnection conn(h.UdpRec(1));
    h.Prepare(conn);
    int times = 0;
    conn.Events.OnTime = [&](TVartekPoller*, int, TDateTime) { times++; };
    ASSERT_TRUE(conn.Open());
    // The failed capture is attached after Open. The three GetTime replies must still arrive, the
    // failure is reported only the once from Open, and nothing gets written.
    conn.Int().SetCapture(capture);
    for (int i = 0; i < 3; ++i) {
        auto r = conn.NewRequest();
        r->GetTime();
        conn.AddRequest(std::move(r));
    }
    EXPECT_TRUE(h.RunUntil(
        conn, [&] { return times >= 3; }, 60));
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(capture->GetWritten(), 0);
}

TEST(Capture, SameFileIsSharedAndAReopenedFileGetsANewSection)
{
    QTemporaryDir dir;
    std::string file = dir.filePath("shared.pcapng").toStdString();
    TVartekCaptureChannel ch;
    ch.Kind = 2;
    ch.HostIp = "127.0.0.1";
    ch.HostPort = 2018;
    ch.ControllerIp = "127.0.0.5";
    ch.ControllerPort = 4000;
    Bytes nothing;
    {
        auto a = TVartekCapture::Open(file, false);
        auto b = TVartekCapture::Open(file, false);
        // Opening a path that is already open gives the same object. After both handles are gone,
        // opening it again starts a new section, so the file holds section header, interface and
        // packet twice.
        EXPECT_EQ(a.get(), b.get());
        a->Write(ch, 1, TVartekCaptureVerdict::NoAnswer, nullptr, 0);
    }
    {
        auto c = TVartekCapture::Open(file, false);
        c->Write(ch, 1, TVartekCaptureVerdict::NoAnswer, nullptr, 0);
    }
    TPcapng p = ParsePcapng(ReadAll(file));
    EXPECT_EQ(p.Types, (std::vector<uint32_t>{0x0A0D0D0A, 1, 6, 0x0A0D0D0A, 1, 6}));
    ASSERT_EQ(p.Packets.size(), 2u);
    const Bytes& rec = p.Packets[1];
    // A NoAnswer record with no bytes is the 11-byte header plus 12 address bytes: host address,
    // host port, controller address and controller port. Ports go low byte first, so 2018 becomes
    // 0xE2 0x07 and 4000 becomes 0xA0 0x0F.
    ASSERT_EQ(rec.size(), 11u + 12u);
    EXPECT_EQ(rec[3], uint8_t(TVartekCaptureVerdict::NoAnswer));
    EXPECT_EQ(Bytes(rec.begin() + 11, rec.end()), (Bytes{127, 0, 0, 1, 0xE2, 0x07, 127, 0, 0, 5, 0xA0, 0x0F}));
}
