// Commands of the control channel: one line in, one line out ("ok ..." or
// "error ...").
#include "Simserver.h"
#include "Simstore.h"

#include <sstream>

namespace {

// The text ends with "tables: " because the help command appends the table names and then "memory"
// to it.
const char* const HelpText =
    "commands: list | get NAME TABLE | get NAME cells [FROM [COUNT]] | get NAME memory ADDR SIZE | "
    "card NAME READER NUMBER [FACILITY] | event NAME CODE DEVICE DATA [TIME] | journal NAME FIRST COUNT [CODE] | "
    "clock NAME | setclock NAME TIME | modes NAME | counts NAME | resetcounts NAME | fault NAME KEY VALUE | "
    "state NAME KEY VALUE | restart NAME TYPE | shutdown; "
    "tables: ";

// An empty payload gives a bare "ok" with no trailing space.
std::string Ok(const std::string& payload = "")
{
    return payload.empty() ? "ok" : "ok " + payload;
}

std::string Err(const std::string& message)
{
    return "error " + message;
}

}  // namespace

// The line is split on whitespace. help, shutdown and list need no controller. Every other command
// takes a controller name as its second word, looked up with Find before the command is
// dispatched. Each branch returns exactly one Ok or Err string.
std::string TSimServer::Command(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    std::string word;
    // The >> operator skips any run of whitespace, so "  get   A  cfg" yields exactly three words.
    while (in >> word)
        w.push_back(word);
    if (w.empty())
        return Err("empty command");
    const std::string& cmd = w[0];

    if (cmd == "help") {
        std::string tables;
        for (const auto& t : SimTableNames())
            tables += (tables.empty() ? "" : " ") + t;
        return Ok(HelpText + tables + " memory");
    }
    if (cmd == "shutdown") {
        RequestStop();
        return Ok();
    }
    if (cmd == "list") {
        TJson a = TJson::Array();
        for (const auto& node : nodes) {
            TJson j = TJson::Object();
            j.Set("name", node.ctl->Name());
            j.Set("addr", node.ctl->Addr());
            // UDP controllers report ip:port. All others report their pty path and line setting.
            if (node.spec.Udp) {
                j.Set("udp", node.spec.Ip + ":" + std::to_string(UdpPort(node.ctl.get())));
            } else {
                j.Set("pty", PtyPath(node.ctl.get()));
                j.Set("line", node.spec.Line);
            }
            a.Push(j);
        }
        return Ok(a.Dump());
    }

    if (w.size() < 2)
        return Err(cmd + ": controller name expected (see help)");
    TSimController* c = Find(w[1]);
    if (!c)
        return Err("no controller \"" + w[1] + "\"");
    // Returns false both when word i is missing and when it falls outside [lo, hi]. Optional words
    // are therefore checked against w.size() before num is called on them.
    auto num = [&](size_t i, int64_t lo, int64_t hi, int64_t& v) {
        return i < w.size() && SimParseInt(w[i], lo, hi, v);
    };
    // Bounds the total word count, including the command and controller name. For example, "get A
    // cells 5" has 4 words, so args(3, 5) holds.
    auto args = [&](size_t lo, size_t hi) { return w.size() >= lo && w.size() <= hi; };

    if (cmd == "get") {
        if (w.size() < 3)
            return Err("get NAME TABLE");
        // FROM defaults to 1 and COUNT to MaxCells, so "get A cells" lists every cell. A COUNT of
        // 0 is accepted. "cells" with too many words falls through to the plain-table check below
        // and is rejected there.
        if (w[2] == "cells" && args(3, 5)) {
            int64_t from = 1, count = TSimMemory::MaxCells;
            if ((w.size() > 3 && !num(3, 1, TSimMemory::MaxCells, from)) ||
                (w.size() > 4 && !num(4, 0, TSimMemory::MaxCells, count)))
                return Err("get NAME cells [FROM [COUNT]]");
            return Ok(SimCellsJson(*c, static_cast<int>(from), static_cast<int>(count)).Dump());
        }
        if (w[2] == "memory") {
            int64_t addr, size;
            // The address is range-checked to 32 bits before the cast. SIZE is limited to 1..4096.
            if (!args(5, 5) || !num(3, 0, 0xFFFFFFFFLL, addr) || !num(4, 1, 4096, size))
                return Err("get NAME memory ADDR SIZE (SIZE 1..4096)");
            TJson j;
            std::string e;
            if (!SimMemoryHex(*c, static_cast<uint32_t>(addr), static_cast<int>(size), j, e))
                return Err(e);
            return Ok(j.Dump());
        }
        if (!args(3, 3))
            return Err("get NAME TABLE");
        TJson j;
        std::string e;
        if (!SimTableJson(*c, w[2], j, e))
            return Err(e);
        return Ok(j.Dump());
    }
    if (cmd == "card") {
        int64_t rdr, number, facility = -1;
        // READER is 1-based here and becomes 0-based through rdr - 1. A facility of -1 means none
        // was given, and PresentCard then treats the card as not foreign.
        if (!args(4, 5) || !num(2, 1, 4, rdr) || !num(3, 0, 0xFFFFFFFFLL, number) ||
            (w.size() == 5 && !num(4, 0, 65535, facility)))
            return Err("card NAME READER(1..4) NUMBER [FACILITY]");
        std::string e;
        if (!c->PresentCard(static_cast<int>(rdr - 1), static_cast<uint32_t>(number), static_cast<int>(facility), e))
            return Err(e);
        return Ok();
    }
    if (cmd == "event") {
        int64_t code, device, data;
        if (!args(5, 6) || !num(2, 0, 255, code) || !num(3, 0, 255, device) || !num(4, 0, 0xFFFFFFFFLL, data))
            return Err("event NAME CODE DEVICE DATA [YYYY-MM-DDTHH:MM:SS]");
        int sn;
        // The optional sixth word sets the event time. Without it, AddEvent stamps the
        // controller's current clock.
        if (w.size() == 6) {
            TDateTime when;
            if (!SimParseDateTime(w[5], when))
                return Err("event time YYYY-MM-DDTHH:MM:SS (years 2000..2099)");
            sn = c->AddEventAt(static_cast<int>(code), static_cast<int>(device), static_cast<uint32_t>(data), when);
        } else {
            sn = c->AddEvent(static_cast<int>(code), static_cast<int>(device), static_cast<uint32_t>(data));
        }
        // A negative serial number comes only from a journal whose capacity is zero.
        if (sn < 0)
            return Err("the journal holds no events (TotalEvents 0)");
        return Ok(std::to_string(sn));
    }
    if (cmd == "journal") {
        int64_t first, count, code = 0;
        if (!args(4, 5) || !num(2, 0, 65535, first) || !num(3, 0, 65535, count) ||
            (w.size() == 5 && !num(4, 0, 255, code)))
            return Err("journal NAME FIRST COUNT [CODE]");
        // A COUNT above the journal capacity is rejected here rather than silently cut down by
        // FillJournal.
        if (count > c->Memory().TotalEvents())
            return Err("the journal holds at most " + std::to_string(c->Memory().TotalEvents()) +
                       " events (TotalEvents)");
        c->FillJournal(static_cast<int>(first), static_cast<int>(count), static_cast<int>(code));
        return Ok();
    }
    // clock, modes, counts and resetcounts with extra words skip their branch and end in the final
    // error.
    if (cmd == "clock" && args(2, 2))
        return Ok(SimDateTimeText(c->ClockNow()));
    if (cmd == "setclock") {
        TDateTime when;
        // SetClock also fails for times outside 2000..2099, so the same message covers parse
        // errors and range errors.
        if (!args(3, 3) || !SimParseDateTime(w[2], when) || !c->SetClock(when))
            return Err("setclock NAME YYYY-MM-DDTHH:MM:SS (years 2000..2099)");
        return Ok();
    }
    if (cmd == "modes" && args(2, 2)) {
        const auto& m = c->Memory().Modes;
        return Ok(std::to_string(m[0]) + " " + std::to_string(m[1]) + " " + std::to_string(m[2]) + " " +
                  std::to_string(m[3]));
    }
    if (cmd == "counts" && args(2, 2)) {
        TJson j;
        std::string e;
        // Counts reuse the table dump under the name "counts".
        SimTableJson(*c, "counts", j, e);
        return Ok(j.Dump());
    }
    if (cmd == "resetcounts" && args(2, 2)) {
        c->ResetCounts();
        return Ok();
    }
    if (cmd == "fault") {
        int64_t v;
        // Addresses reach past the other switches' limits.
        if (!args(4, 4) || !SimParseInt(w[3], -1, w[2] == "mem-flip" ? 0xFFFFFFFFLL : 3600000, v))
            return Err("fault NAME KEY VALUE");
        // The shared parse range only filters obvious garbage. Each key below narrows it further
        // with need. For example, "fault A drop -1" parses but fails need(0, 1000000), so it ends
        // in the list of keys.
        TSimFaults& f = c->Faults();
        const std::string& key = w[2];
        auto need = [&](int64_t lo, int64_t hi) { return v >= lo && v <= hi; };
        if (key == "drop" && need(0, 1000000))
            f.DropEvery = static_cast<int>(v);
        else if (key == "delay" && need(0, 3600000))
            f.DelayMs = static_cast<int>(v);
        else if (key == "corrupt" && need(0, 1000000))
            f.CorruptEvery = static_cast<int>(v);
        else if (key == "from" && need(-1, 255))
            f.FromAddr = static_cast<int>(v);
        else if (key == "short-state" && need(0, 1))
            f.ShortState = v == 1;
        else if (key == "chunk" && need(0, 2048))
            f.ChunkSize = static_cast<int>(v);
        else if (key == "chunk-gap" && need(0, 60000))
            f.ChunkGapMs = static_cast<int>(v);
        else if (key == "silence" && need(0, 3600000))
            c->SetSilence(static_cast<int>(v), 0);
        else if (key == "silence-requests" && need(0, 1000000))
            c->SetSilence(c->Settings().SilenceMs, static_cast<int>(v));
        else if (key == "bad-holiday" && need(-1, 31))
            f.BadHoliday = static_cast<int>(v);
        else if (key == "batch" && need(1, 255))
            c->SetBatch(static_cast<int>(v));
        else if (key == "mem-flip")
            f.MemFlip = v;
        else if (key == "no-restart" && need(0, 1))
            f.NoRestart = v == 1;
        else if (key == "repeat-restarts" && need(0, 1))
            f.RepeatRestarts = v == 1;
        else
            return Err("fault keys: drop corrupt (every Nth, 0 off), delay chunk-gap silence (ms), from (-1 off), "
                       "short-state (0/1), chunk (bytes), silence-requests, batch (1..255), "
                       "mem-flip (address, -1 off), no-restart (0/1), repeat-restarts (0/1), "
                       "bad-holiday (0..31, -1 off)");
        return Ok();
    }
    if (cmd == "state") {
        int64_t v;
        // All three values parse as 0..65535. csw and iostatex are single bytes and are further
        // limited to 255. iostat takes the full 16 bits.
        if (!args(4, 4) || !SimParseInt(w[3], 0, 65535, v))
            return Err("state NAME csw|iostat|iostatex VALUE");
        TSimMemory& m = c->Memory();
        if (w[2] == "csw" && v <= 255)
            m.Csw = static_cast<uint8_t>(v);
        else if (w[2] == "iostat")
            m.IoStat = static_cast<uint16_t>(v);
        else if (w[2] == "iostatex" && v <= 255)
            m.IoStatEx = static_cast<uint8_t>(v);
        else
            return Err("state NAME csw|iostat|iostatex VALUE");
        return Ok();
    }
    if (cmd == "restart") {
        int64_t type;
        // Accepts the same range as the protocol's restart command. Types 1..3 reset parts of
        // memory to factory values, while 0 and 4 keep memory.
        if (!args(3, 3) || !num(2, 0, 4, type))
            return Err("restart NAME TYPE(0..4)");
        c->Restart(static_cast<int>(type));
        return Ok();
    }
    // Also reached by known commands given the wrong number of words.
    return Err("unknown command or wrong arguments: " + line + " (see help)");
}
