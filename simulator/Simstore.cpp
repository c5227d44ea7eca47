/*
 * Converts a simulated controller's memory to and from JSON, and supplies the date and time text
 * helpers this uses. Each exporter turns one fixed-layout byte table (params, readers, cells,
 * journal and so on) into named fields. SimMemoryJson joins them, together with the non-blank
 * 128-byte pages of firmware and RAM, into one document, and SimTableJson answers a request for a
 * single named table. SimLoadMemory reads such a document into a copy of the controller's memory,
 * checking each part through the Reader helpers, which stop at the first problem and name where it
 * is. Only when every part passes is the copy written back and MemoryChanged called. SimLoadFile
 * and SimSaveFile add file input and output; saving goes through a temporary file that is renamed
 * into place.
 */
#include "Simstore.h"

#include "Simcontroller.h"
#include "Sysutils.h"
#include "Vartekconv.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Order follows the Cfg layout. Name 0 is the two-byte facility code at Cfg[0..1], names 1..10 are
// the single bytes at Cfg[2..11], and LoadParams loads the two totals into Cfg[12..13] and
// Cfg[14..15].
const char* const ParamNames[] = {
    "FacilityCode", "PinDigits", "DuressOffs", "ReaderPres", "InputPres",  "InputTypes", "BroadcastRepeatCount",
    "FCFirst",      "FCCount",   "CNFirst",    "CNCount",    "TotalCards", "TotalEvents"};
// Names 0..3 are handled separately: RdrNum selects the record and Flags is the word at bytes
// 3..4. Name k from 4 to 8 therefore maps to record byte k+1.
const char* const ReaderNames[] = {"RdrNum",     "Type",        "Prog",      "Flags",   "HOTime",
                                   "LockerTime", "LockerDelay", "AreaEnter", "AreaExit"};
// Name i maps to link byte i. On load, LinkNum (byte 0) only selects the entry and is not written.
const char* const LinkNames[] = {"LinkNum", "EvCode", "EvSource", "Action", "Object", "Data", "Filter"};

// Memory dumps cut firmware and RAM into pages of this size. A loaded page may be any length, as
// long as it stays inside one area.
constexpr int PageSize = 128;

// Little-endian: bytes 01 02 03 04 give 0x04030201.
uint32_t U32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Passes the four bytes to BytesToIpStr in memory order, p[0] first.
std::string Ip(const uint8_t* p)
{
    return BytesToIpStr(p[0], p[1], p[2], p[3]);
}

// Byte i of out takes bits 8*i.. of StrToIp's value. A non-string or unparsable text fails with a
// message that starts with what, and out is left unwritten.
bool PutIp(const TJson& v, uint8_t* out, const std::string& what, std::string& error)
{
    if (!v.IsString()) {
        error = what + ": dotted address expected";
        return false;
    }
    uint32_t ip;
    // StrToIp reports bad text by throwing; it is caught here so callers only see false and an
    // error text.
    try {
        ip = StrToIp(v.AsString());
    } catch (const Exception&) {
        error = what + ": \"" + v.AsString() + "\" is not an IP address";
        return false;
    }
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(ip >> (8 * i));
    return true;
}

// Date bytes (day, month, year - 2000) as text, or the raw bytes when they
// are not a date.
TJson DateBytesJson(const uint8_t* p)
{
    TDateTime d;
    // Year byte 25 with month 3 and day 7 gives 2025-03-07. A day of 0 or a month of 13 fails
    // TryEncodeDate, so the bytes go out as a raw array and can be read back unchanged.
    if (TryEncodeDate(2000 + p[2], p[1], p[0], d))
        return TJson(SimDateText(d));
    TJson raw = TJson::Array();
    for (int i = 0; i < 3; ++i)
        raw.Push(TJson(int(p[i])));
    return raw;
}

// Accepts both forms DateBytesJson produces: text limited to years 2000..2099 by SimParseDate, or
// three numbers 0..255 stored as given. On failure error names what, and the caller abandons the
// whole load.
bool DateBytesFrom(const TJson& v, uint8_t* out, const std::string& what, std::string& error)
{
    if (v.IsString()) {
        TDateTime d;
        if (!SimParseDate(v.AsString(), d)) {
            error = what + ": date \"" + v.AsString() + "\" (YYYY-MM-DD, years 2000..2099)";
            return false;
        }
        DateToBytes(d, out);
        return true;
    }
    if (v.IsArray() && v.Size() == 3) {
        for (size_t i = 0; i < 3; ++i) {
            // Fractional numbers pass this range check; the cast then truncates them, so 3.7 is
            // stored as 3.
            if (!v[i].IsNumber() || v[i].AsNumber() < 0 || v[i].AsNumber() > 255) {
                error = what + ": three bytes expected";
                return false;
            }
            out[i] = static_cast<uint8_t>(v[i].AsNumber());
        }
        return true;
    }
    error = what + ": date text or three bytes expected";
    return false;
}

TJson CellJson(const TSimMemory::Cell& cell, int num)
{
    TJson j = TJson::Object();
    j.Set("CellNum", num);
    j.Set("Flags", int(cell[0]));
    j.Set("CardNum", int64_t(U32(cell.data() + 1)));
    // An all-zero start and an all-0xFF end mean no limit and are exported as null. These are the
    // defaults LoadCells puts into a cell before reading its members, so a null date reloads to
    // the same bytes.
    bool noStart = cell[5] == 0 && cell[6] == 0 && cell[7] == 0;
    bool noEnd = cell[8] == 0xFF && cell[9] == 0xFF && cell[10] == 0xFF;
    j.Set("Activate", noStart ? TJson() : DateBytesJson(cell.data() + 5));
    j.Set("Deactivate", noEnd ? TJson() : DateBytesJson(cell.data() + 8));
    j.Set("PIN", int(cell[11] | (cell[12] << 8)));
    TJson tz = TJson::Array();
    for (int i = 0; i < 4; ++i)
        tz.Push(int(cell[13 + i]));
    j.Set("TzRdr", tz);
    j.Set("UseLimit", int(cell[17]));
    return j;
}

// The facility code is the little-endian word at Cfg[0..1], and parameters 1..10 come from
// Cfg[2..11]. The two totals come from TSimMemory's own methods.
TJson ParamsJson(const TSimMemory& m)
{
    TJson j = TJson::Object();
    j.Set("FacilityCode", int(m.Cfg[0] | (m.Cfg[1] << 8)));
    for (int i = 1; i <= 10; ++i)
        j.Set(ParamNames[i], int(m.Cfg[i + 1]));
    j.Set("TotalCards", m.TotalCards());
    j.Set("TotalEvents", m.TotalEvents());
    return j;
}

// One object per Rdr record. Flags is the little-endian word at bytes 3..4, and bytes 5..9 follow
// under ReaderNames[4..8].
TJson ReadersJson(const TSimMemory& m)
{
    TJson a = TJson::Array();
    for (const auto& r : m.Rdr) {
        TJson j = TJson::Object();
        j.Set("RdrNum", int(r[0]));
        j.Set("Type", int(r[1]));
        j.Set("Prog", int(r[2]));
        j.Set("Flags", int(r[3] | (r[4] << 8)));
        for (int i = 4; i < 9; ++i)
            j.Set(ReaderNames[i], int(r[i + 1]));
        a.Push(j);
    }
    return a;
}

// Holiday record: byte 0 its number, byte 1 flags, bytes 2..4 the date in DateBytesJson form.
TJson HolidaysJson(const TSimMemory& m)
{
    TJson a = TJson::Array();
    for (const auto& h : m.Hol) {
        TJson j = TJson::Object();
        j.Set("HNum", int(h[0]));
        j.Set("Flags", int(h[1]));
        j.Set("HDate", DateBytesJson(h + 2));
        a.Push(j);
    }
    return a;
}

// Only the first ZoneCount() records are exported. Each record holds its number in byte 0, then
// four intervals of six bytes, with interval k starting at byte 1+6k.
TJson TimeZonesJson(const TSimMemory& m)
{
    TJson a = TJson::Array();
    for (int z = 0; z < m.ZoneCount(); ++z) {
        TJson j = TJson::Object();
        j.Set("TzNum", int(m.Tz[z][0]));
        TJson ints = TJson::Array();
        for (int k = 0; k < 4; ++k) {
            TJson one = TJson::Array();
            for (int b = 0; b < 6; ++b)
                one.Push(int(m.Tz[z][1 + 6 * k + b]));
            ints.Push(one);
        }
        j.Set("Intervals", ints);
        a.Push(j);
    }
    return a;
}

// Each link is seven bytes, exported under LinkNames in byte order.
TJson LinksJson(const TSimMemory& m)
{
    TJson a = TJson::Array();
    for (const auto& l : m.Link) {
        TJson j = TJson::Object();
        for (int i = 0; i < 7; ++i)
            j.Set(LinkNames[i], int(l[i]));
        a.Push(j);
    }
    return a;
}

// Network block: bytes 0..3 address, 4..7 subnet, 8..9 port (little-endian), 10 reserved, 11
// flags, 12..15 gateway.
TJson NetworkJson(const TSimMemory& m)
{
    TJson j = TJson::Object();
    j.Set("IPAddr", Ip(m.Net));
    j.Set("SubNet", Ip(m.Net + 4));
    j.Set("IPPort", int(m.Net[8] | (m.Net[9] << 8)));
    j.Set("Reserved", int(m.Net[10]));
    j.Set("Flags", int(m.Net[11]));
    j.Set("Gateway", Ip(m.Net + 12));
    return j;
}

// AuthNum is the array index and is not stored in the entry.
TJson AuthJson(const TSimMemory& m)
{
    TJson a = TJson::Array();
    for (int i = 0; i < TSimMemory::Auths; ++i) {
        TJson j = TJson::Object();
        j.Set("AuthNum", i);
        j.Set("Level", int(m.Auth[i].Level));
        j.Set("AuthStr", m.Auth[i].Code);
        a.Push(j);
    }
    return a;
}

// Eight addresses of four bytes each, 32 bytes in all from IpList.
TJson IpListJson(const TSimMemory& m)
{
    TJson a = TJson::Array();
    for (int i = 0; i < 8; ++i)
        a.Push(Ip(m.IpList + 4 * i));
    return a;
}

// Only cells with a nonzero area are listed, with CellNum as the 1-based position in Areas. On
// load, a present list first clears every area to zero, so leaving out zero areas loses nothing.
TJson LocationsJson(const TSimMemory& m)
{
    TJson a = TJson::Array();
    for (size_t i = 0; i < m.Areas.size(); ++i) {
        if (m.Areas[i] == 0)
            continue;
        TJson j = TJson::Object();
        j.Set("CellNum", int(i + 1));
        j.Set("AreaNum", int(m.Areas[i]));
        a.Push(j);
    }
    return a;
}

// Event bytes 0..5 are day, month, year - 2000, hour, minute and second. Bytes that do not form a
// valid moment are exported as six raw numbers, which LoadJournal's array form takes back.
TJson EventTimeJson(const TSimMemory::Event& ev)
{
    TDateTime d;
    if (TryEncodeDate(2000 + ev[2], ev[1], ev[0], d) && IsValidTime(ev[3], ev[4], ev[5], 0))
        return TJson(SimDateTimeText(d + EncodeTime(ev[3], ev[4], ev[5])));
    TJson raw = TJson::Array();
    for (int i = 0; i < 6; ++i)
        raw.Push(int(ev[i]));
    return raw;
}

// Serial numbers are not stored per event. The first event is numbered FirstSn() and each later
// one adds 1. Next is exported so that an empty journal keeps its counter: LoadJournal reads Next
// only when Events is empty.
TJson JournalJson(const TSimMemory& m)
{
    TJson j = TJson::Object();
    j.Set("First", int(m.FirstSn()));
    j.Set("Last", int(m.LastSn()));
    j.Set("Count", int(m.Journal.size()));
    j.Set("Next", int(m.NextSn));
    TJson a = TJson::Array();
    uint16_t sn = m.FirstSn();
    for (const auto& ev : m.Journal) {
        TJson e = TJson::Object();
        // sn is 16 bits, so 65535 is followed by 0.
        e.Set("Sn", int(sn++));
        e.Set("Time", EventTimeJson(ev));
        e.Set("EvCode", int(ev[6]));
        e.Set("Device", int(ev[7]));
        e.Set("EvData", int64_t(U32(ev.data() + 8)));
        a.Push(e);
    }
    j.Set("Events", a);
    return j;
}

TJson ByteArray(const uint8_t* p, int n)
{
    TJson a = TJson::Array();
    for (int i = 0; i < n; ++i)
        a.Push(int(p[i]));
    return a;
}

// A runtime view for table queries. Besides the memory state it carries Silent, Restarts and the
// pending cards, which SimMemoryJson's "state" part leaves out and SimLoadMemory does not read.
TJson StateJson(TSimController& c)
{
    const TSimMemory& m = c.Memory();
    TJson j = TJson::Object();
    j.Set("CSW", int(m.Csw));
    j.Set("IOStat", int(m.IoStat));
    j.Set("IOStatEx", int(m.IoStatEx));
    j.Set("RdrModes", ByteArray(m.Modes, 4));
    j.Set("InputMasks", ByteArray(m.InputMasks, 4));
    j.Set("FirstEvent", int(m.FirstSn()));
    j.Set("LastEvent", int(m.LastSn()));
    j.Set("Silent", c.Silent());
    j.Set("Restarts", c.Restarts());
    TJson p = TJson::Array();
    for (const auto& card : c.Pending()) {
        TJson e = TJson::Object();
        e.Set("CardNum", int64_t(card.CardNum));
        e.Set("RdrNum", int(card.RdrNum));
        e.Set("EvCode", int(card.EvCode));
        p.Push(e);
    }
    j.Set("Pending", p);
    return j;
}

// Object keys must be strings, so each code is written as decimal text.
TJson CountsJson(TSimController& c)
{
    TJson j = TJson::Object();
    for (const auto& [code, n] : c.Counts())
        j.Set(std::to_string(code), n);
    return j;
}

// ShortState, NoRestart and RepeatRestarts are written as 0 or 1. Every other field is set as it
// stands.
TJson FaultsJson(TSimController& c)
{
    const TSimFaults& f = c.Faults();
    const TSimSettings& s = c.Settings();
    TJson j = TJson::Object();
    j.Set("drop", f.DropEvery);
    j.Set("delay", f.DelayMs);
    j.Set("corrupt", f.CorruptEvery);
    j.Set("from", f.FromAddr);
    j.Set("short-state", f.ShortState ? 1 : 0);
    j.Set("chunk", f.ChunkSize);
    j.Set("chunk-gap", f.ChunkGapMs);
    j.Set("mem-flip", f.MemFlip);
    j.Set("no-restart", f.NoRestart ? 1 : 0);
    j.Set("repeat-restarts", f.RepeatRestarts ? 1 : 0);
    j.Set("bad-holiday", f.BadHoliday);
    j.Set("silence", s.SilenceMs);
    j.Set("silence-requests", s.SilenceRequests);
    j.Set("batch", s.Batch);
    return j;
}

TJson VersionJson(const TSimMemory& m)
{
    TJson j = TJson::Object();
    j.Set("Kind", m.OldKind ? "old" : "new");
    j.Set("Version", m.Version);
    j.Set("Gateway", m.HasGateway());
    return j;
}

// Uppercase, two digits per byte: {0x0A, 0xFF} gives "0AFF".
std::string Hex(const uint8_t* p, int n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(static_cast<size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// An odd length fails before out is cleared. Each pair gets a "$" prefix so that TryStrToInt reads
// it as hex; a pair it refuses ends the parse with false.
bool FromHex(const std::string& s, std::vector<uint8_t>& out)
{
    if (s.size() % 2)
        return false;
    out.clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        int32_t v;
        if (!TryStrToInt("$" + s.substr(i, 2), v))
            return false;
        out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// Walks area in whole pages, so a tail shorter than PageSize is never exported. A page is skipped
// when every byte equals blank; the callers pass 0xFF for firmware and 0x00 for RAM. The key is
// base + offset as eight hex digits, so the RAM page at offset 256 is keyed RamBase + 0x100.
// Results go into pages, and the returned copy is not used by the callers.
TJson PagesJson(const std::vector<uint8_t>& area, uint32_t base, uint8_t blank, TJson& pages)
{
    for (size_t at = 0; at + PageSize <= area.size(); at += PageSize) {
        bool used = false;
        for (size_t i = 0; i < PageSize && !used; ++i)
            used = area[at + i] != blank;
        if (!used)
            continue;
        char key[16];
        std::snprintf(key, sizeof key, "%08X", static_cast<unsigned>(base + at));
        pages.Set(key, Hex(area.data() + at, PageSize));
    }
    return pages;
}

// ---- loading ----

// Field-by-field readers that stop at the first problem, naming it.
struct Reader {
    // Refers to the caller's error string. Every failing method writes it and the loaders return
    // at once, so the message left is that of the first failure.
    std::string& error;

    // Byte and Word seed v with the current bytes before an optional read, so when JsonInt leaves
    // v as it was, the stored value is written back unchanged.
    bool Int(const TJson& obj, const std::string& where, const char* key, int64_t lo, int64_t hi, int64_t& v,
             bool required = true)
    {
        std::string e;
        if (!JsonInt(obj, key, lo, hi, v, e, required)) {
            error = where + ": " + e;
            return false;
        }
        return true;
    }

    bool Byte(const TJson& obj, const std::string& where, const char* key, uint8_t& out)
    {
        int64_t v = out;
        if (!Int(obj, where, key, 0, 255, v, false))
            return false;
        out = static_cast<uint8_t>(v);
        return true;
    }

    // Little-endian word: 4660 is stored as out[0]=0x34 and out[1]=0x12. hi lets TotalCards be
    // capped at MaxCells.
    bool Word(const TJson& obj, const std::string& where, const char* key, uint8_t* out, int64_t hi = 65535)
    {
        int64_t v = out[0] | (out[1] << 8);
        if (!Int(obj, where, key, 0, hi, v, false))
            return false;
        out[0] = static_cast<uint8_t>(v & 0xFF);
        out[1] = static_cast<uint8_t>(v >> 8);
        return true;
    }

    // A null value also fails here, so callers whose array is optional test for null before
    // calling.
    bool Array(const TJson& v, const std::string& where, size_t maxSize)
    {
        if (!v.IsArray() || v.Size() > maxSize) {
            error = where + ": array of at most " + std::to_string(maxSize) + " entries expected";
            return false;
        }
        return true;
    }

    // Table entry: its index member, within 0..count-1.
    bool Index(const TJson& obj, const std::string& where, const char* key, int count, int& index)
    {
        // With count 0 the upper bound is -1, so every index is refused.
        if (!obj.IsObject()) {
            error = where + ": object expected";
            return false;
        }
        int64_t v;
        if (!Int(obj, where, key, 0, count - 1, v, true))
            return false;
        index = static_cast<int>(v);
        return true;
    }
};

// SimLoadMemory loads params before cells, locations and the journal trimming. The cap of
// TotalCards at MaxCells therefore also bounds the Cells and Areas vectors sized from it.
bool LoadParams(Reader& r, const TJson& j, TSimMemory& m)
{
    if (!j.IsObject()) {
        r.error = "params: object expected";
        return false;
    }
    if (!r.Word(j, "params", "FacilityCode", m.Cfg))
        return false;
    for (int i = 1; i <= 10; ++i)
        if (!r.Byte(j, "params", ParamNames[i], m.Cfg[i + 1]))
            return false;
    return r.Word(j, "params", "TotalCards", m.Cfg + 12, TSimMemory::MaxCells) &&
           r.Word(j, "params", "TotalEvents", m.Cfg + 14);
}

// Rebuilds Cells from scratch, sized to TotalCards and zeroed, so every unlisted cell has flags
// bit 0 clear. An index bound of TotalCards+1 with 0 refused allows 1..TotalCards: with 100 cards,
// CellNum 101 fails the range check. When a CellNum appears twice, the later entry wins.
bool LoadCells(Reader& r, const TJson& a, TSimMemory& m)
{
    if (!r.Array(a, "cells", TSimMemory::MaxCells))
        return false;
    m.Cells.assign(static_cast<size_t>(m.TotalCards()), TSimMemory::Cell{});
    for (size_t i = 0; i < a.Size(); ++i) {
        const TJson& j = a[i];
        std::string where = "cells[" + std::to_string(i) + "]";
        int index;
        if (!r.Index(j, where, "CellNum", m.TotalCards() + 1, index))
            return false;
        if (index == 0) {
            r.error = where + ": \"CellNum\" counts from 1";
            return false;
        }
        TSimMemory::Cell cell{};
        // Defaults for absent members: flags 1 (used), start date zero and end date 0xFF 0xFF
        // 0xFF. These are the byte forms CellJson exports as null.
        cell[0] = 1;
        cell[8] = cell[9] = cell[10] = 0xFF;
        int64_t v = 0;
        if (!r.Byte(j, where, "Flags", cell[0]) || !r.Int(j, where, "CardNum", 0, 0xFFFFFFFFLL, v, true))
            return false;
        for (int b = 0; b < 4; ++b)
            cell[1 + b] = static_cast<uint8_t>(v >> (8 * b));
        if (!j.Get("Activate").IsNull() && !DateBytesFrom(j.Get("Activate"), cell.data() + 5, where, r.error))
            return false;
        if (!j.Get("Deactivate").IsNull() && !DateBytesFrom(j.Get("Deactivate"), cell.data() + 8, where, r.error))
            return false;
        if (!r.Word(j, where, "PIN", cell.data() + 11))
            return false;
        const TJson& tz = j.Get("TzRdr");
        // An absent TzRdr leaves all four bytes at 0xFF, and an absent UseLimit leaves byte 17 at
        // 0xFF.
        cell[13] = cell[14] = cell[15] = cell[16] = 0xFF;
        if (!tz.IsNull()) {
            if (!tz.IsArray() || tz.Size() != 4) {
                r.error = where + ": \"TzRdr\" takes four numbers";
                return false;
            }
            for (size_t k = 0; k < 4; ++k) {
                if (!tz[k].IsNumber() || tz[k].AsNumber() < 0 || tz[k].AsNumber() > 255) {
                    r.error = where + ": \"TzRdr\" takes numbers 0..255";
                    return false;
                }
                cell[13 + k] = static_cast<uint8_t>(tz[k].AsNumber());
            }
        }
        cell[17] = 0xFF;
        if (!r.Byte(j, where, "UseLimit", cell[17]))
            return false;
        // Export lists only cells with bit 0 set, so a listed cell with it clear is refused rather
        // than stored as unused.
        if (!(cell[0] & 1)) {
            r.error = where + ": a listed cell is a used one (\"Flags\" bit 0 set)";
            return false;
        }
        m.Cells[static_cast<size_t>(index - 1)] = cell;
    }
    return true;
}

// First defaults to 1. NextSn is First plus the event count, truncated to 16 bits: First 65530
// with 10 events gives 65540, stored as 4. Next is only read when there are no events, because
// otherwise it is derived.
bool LoadJournal(Reader& r, const TJson& j, TSimMemory& m)
{
    if (!j.IsObject()) {
        r.error = "journal: object expected";
        return false;
    }
    int64_t first = 1;
    if (!r.Int(j, "journal", "First", 0, 65535, first, false))
        return false;
    const TJson& a = j.Get("Events");
    if (!a.IsNull() && !r.Array(a, "journal.Events", 65535))
        return false;
    m.Journal.clear();
    for (size_t i = 0; i < a.Size(); ++i) {
        const TJson& e = a[i];
        std::string where = "journal.Events[" + std::to_string(i) + "]";
        if (!e.IsObject()) {
            r.error = where + ": object expected";
            return false;
        }
        TSimMemory::Event ev{};
        const TJson& t = e.Get("Time");
        TDateTime when;
        // The text form goes through SimParseDateTime. The array form takes six numbers, and any
        // element that is not a number becomes 0.
        if (t.IsString() && SimParseDateTime(t.AsString(), when)) {
            DateToBytes(when, ev.data());
            TimeToBytes(when, ev.data() + 3);
        } else if (t.IsArray() && t.Size() == 6) {
            for (size_t k = 0; k < 6; ++k)
                ev[k] = static_cast<uint8_t>(t[k].IsNumber() ? t[k].AsNumber() : 0);
        } else {
            r.error = where + ": \"Time\" as YYYY-MM-DDTHH:MM:SS expected";
            return false;
        }
        int64_t v = 0;
        if (!r.Byte(e, where, "EvCode", ev[6]) || !r.Byte(e, where, "Device", ev[7]) ||
            !r.Int(e, where, "EvData", 0, 0xFFFFFFFFLL, v, false))
            return false;
        for (int b = 0; b < 4; ++b)
            ev[8 + b] = static_cast<uint8_t>(v >> (8 * b));
        m.Journal.push_back(ev);
    }
    m.NextSn = static_cast<uint16_t>(first + static_cast<int64_t>(m.Journal.size()));
    if (m.Journal.empty()) {
        int64_t next = m.NextSn;
        if (!r.Int(j, "journal", "Next", 0, 65535, next, false))
            return false;
        m.NextSn = static_cast<uint16_t>(next);
    }
    return true;
}

// Each member maps a hex address to hex bytes. The whole run must fit inside the firmware window
// or the RAM window, and it is copied at its offset from that window's base.
bool LoadPages(Reader& r, const TJson& j, TSimMemory& m)
{
    if (!j.IsObject()) {
        r.error = "memory: object of \"ADDRESS\": \"hex\" pages expected";
        return false;
    }
    for (const auto& [key, value] : j.Members()) {
        int32_t address;
        std::vector<uint8_t> bytes;
        if (!TryStrToInt("$" + key, address) || !value.IsString() || !FromHex(value.AsString(), bytes) ||
            bytes.empty()) {
            r.error = "memory." + key + ": hex address and hex bytes expected";
            return false;
        }
        auto a = static_cast<uint32_t>(address);
        // end is computed in 64 bits so that an address near the top plus the length cannot wrap
        // past 2^32 and pass the window check.
        uint64_t end = uint64_t(a) + bytes.size();
        std::vector<uint8_t>* area = nullptr;
        uint32_t base = 0;
        if (a >= TSimMemory::FirmwareBase && end <= uint64_t(TSimMemory::FirmwareBase) + TSimMemory::FirmwareSize) {
            area = &m.Firmware;
            base = TSimMemory::FirmwareBase;
        } else if (a >= TSimMemory::RamBase && end <= uint64_t(TSimMemory::RamBase) + TSimMemory::RamSize) {
            area = &m.Ram;
            base = TSimMemory::RamBase;
        } else {
            r.error = "memory." + key + ": outside the memory map";
            return false;
        }
        std::memcpy(area->data() + (a - base), bytes.data(), bytes.size());
    }
    return true;
}

}  // namespace

// Formats as YYYY-MM-DDTHH:MM:SS, or returns an empty string when DecodeDateTime throws.
// SimDateText then takes the first ten characters, which also gives an empty string.
std::string SimDateTimeText(TDateTime value)
{
    int y, m, d, h, n, s, ms;
    try {
        DecodeDateTime(value, y, m, d, h, n, s, ms);
    } catch (const Exception&) {
        return "";
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", y, m, d, h, n, s);
    return buf;
}

std::string SimDateText(TDateTime value)
{
    return SimDateTimeText(value).substr(0, 10);
}

// The trailing %c catches leftovers. "2024-1-011" has ten characters but scans 2024, 1, 01 and
// then '1', so sscanf returns 4 and the text is refused. Years are kept within 2000..2099 to match
// the error text of DateBytesFrom.
bool SimParseDate(const std::string& text, TDateTime& value)
{
    int y, m, d;
    char tail;
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3)
        return false;
    return y >= 2000 && y <= 2099 && TryEncodeDate(y, m, d, value);
}

// Character 10 may be 'T' or a space; the time part starts at character 11 and must be a valid
// time.
bool SimParseDateTime(const std::string& text, TDateTime& value)
{
    if (text.size() != 19 || (text[10] != 'T' && text[10] != ' '))
        return false;
    TDateTime date;
    int h, n, s;
    char tail;
    if (!SimParseDate(text.substr(0, 10), date) ||
        std::sscanf(text.c_str() + 11, "%2d:%2d:%2d%c", &h, &n, &s, &tail) != 3 || !IsValidTime(h, n, s, 0))
        return false;
    value = date + EncodeTime(h, n, s);
    return true;
}

// The same names SimTableJson dispatches on, with "all" first.
const std::vector<std::string>& SimTableNames()
{
    static const std::vector<std::string> names = {"all",     "params", "readers", "holidays", "timezones", "links",
                                                   "network", "auth",   "iplist",  "cells",    "locations", "journal",
                                                   "state",   "clock",  "modes",   "version",  "counts",    "faults"};
    return names;
}

// Cells are numbered from 1, and a from below 1 is treated as 1. The upper bound from+count is
// computed in 64 bits, so a large count cannot overflow. Unused cells are skipped: from 5 with
// count 3 looks at cells 5, 6 and 7 and lists only the used ones.
TJson SimCellsJson(TSimController& c, int from, int count)
{
    const TSimMemory& m = c.Memory();
    TJson a = TJson::Array();
    int total = static_cast<int>(m.Cells.size());
    for (int n = std::max(from, 1); n <= total && n < static_cast<int64_t>(from) + count; ++n) {
        const auto& cell = m.Cells[static_cast<size_t>(n - 1)];
        if (cell[0] & 1)
            a.Push(CellJson(cell, n));
    }
    return a;
}

bool SimMemoryHex(TSimController& c, uint32_t address, int size, TJson& out, std::string& error)
{
    // MemAt returns null when the range lies outside the memory map.
    const uint8_t* p = c.MemAt(address, size);
    if (!p) {
        error = "outside the memory map";
        return false;
    }
    out = TJson::Object();
    out.Set("Address", int64_t(address));
    out.Set("Hex", Hex(p, size));
    return true;
}

bool SimTableJson(TSimController& c, const std::string& table, TJson& out, std::string& error)
{
    const TSimMemory& m = c.Memory();
    if (table == "all")
        out = SimMemoryJson(c);
    else if (table == "params")
        out = ParamsJson(m);
    else if (table == "readers")
        out = ReadersJson(m);
    else if (table == "holidays")
        out = HolidaysJson(m);
    else if (table == "timezones")
        out = TimeZonesJson(m);
    else if (table == "links")
        out = LinksJson(m);
    else if (table == "network")
        out = NetworkJson(m);
    else if (table == "auth")
        out = AuthJson(m);
    else if (table == "iplist")
        out = IpListJson(m);
    else if (table == "cells")
        out = SimCellsJson(c, 1, static_cast<int>(m.Cells.size()));
    else if (table == "locations")
        out = LocationsJson(m);
    else if (table == "journal")
        out = JournalJson(m);
    else if (table == "state")
        out = StateJson(c);
    else if (table == "clock")
        out = TJson(SimDateTimeText(c.ClockNow()));
    else if (table == "modes")
        out = ByteArray(m.Modes, 4);
    else if (table == "version")
        out = VersionJson(m);
    else if (table == "counts")
        out = CountsJson(c);
    else if (table == "faults")
        out = FaultsJson(c);
    else {
        error = "unknown table \"" + table + "\"";
        return false;
    }
    return true;
}

// Produces the document SimLoadMemory reads, with top-level keys equal to its known list. "state"
// here holds only memory fields. Firmware and RAM pages share one object because their keys are
// absolute addresses in separate windows.
TJson SimMemoryJson(TSimController& c)
{
    const TSimMemory& m = c.Memory();
    TJson j = TJson::Object();
    j.Set("kind", m.OldKind ? "old" : "new");
    j.Set("version", m.Version);
    j.Set("params", ParamsJson(m));
    j.Set("readers", ReadersJson(m));
    j.Set("holidays", HolidaysJson(m));
    j.Set("timezones", TimeZonesJson(m));
    j.Set("links", LinksJson(m));
    j.Set("network", NetworkJson(m));
    j.Set("auth", AuthJson(m));
    j.Set("iplist", IpListJson(m));
    j.Set("cells", SimCellsJson(c, 1, static_cast<int>(m.Cells.size())));
    j.Set("locations", LocationsJson(m));
    j.Set("journal", JournalJson(m));
    TJson state = TJson::Object();
    state.Set("CSW", int(m.Csw));
    state.Set("IOStat", int(m.IoStat));
    state.Set("IOStatEx", int(m.IoStatEx));
    state.Set("RdrModes", ByteArray(m.Modes, 4));
    state.Set("InputMasks", ByteArray(m.InputMasks, 4));
    j.Set("state", state);
    j.Set("clock_offset_ms", m.ClockOffsetMs);
    TJson pages = TJson::Object();
    PagesJson(m.Firmware, TSimMemory::FirmwareBase, 0xFF, pages);
    PagesJson(m.Ram, TSimMemory::RamBase, 0x00, pages);
    j.Set("memory", pages);
    return j;
}

// The first pass refuses unknown top-level keys before anything is read. All later work is done on
// the copy m, so any failure leaves the controller's memory as it was.
bool SimLoadMemory(TSimController& c, const TJson& j, std::string& error)
{
    if (!j.IsObject()) {
        error = "object expected at the top";
        return false;
    }
    for (const auto& [key, value] : j.Members()) {
        static const char* const known[] = {
            "kind", "version", "params", "readers",   "holidays", "timezones", "links",           "network",
            "auth", "iplist",  "cells",  "locations", "journal",  "state",     "clock_offset_ms", "memory"};
        bool ok = false;
        for (const char* k : known)
            ok = ok || key == k;
        if (!ok) {
            error = "unknown part \"" + key + "\"";
            return false;
        }
        (void)value;
    }
    // Starting from the current memory means a part left out of the document keeps its present
    // contents.
    TSimMemory m = c.Memory();
    Reader r{error};
    if (j.Has("kind")) {
        const TJson& k = j.Get("kind");
        if (!k.IsString() || (k.AsString() != "new" && k.AsString() != "old")) {
            error = "kind: \"new\" or \"old\" expected";
            return false;
        }
        m.OldKind = k.AsString() == "old";
    }
    int64_t v = m.Version;
    if (!r.Int(j, "top", "version", 0, 65535, v, false))
        return false;
    m.Version = static_cast<int>(v);
    if (j.Has("params") && !LoadParams(r, j.Get("params"), m))
        return false;
    if (j.Has("readers")) {
        const TJson& a = j.Get("readers");
        if (!r.Array(a, "readers", TSimMemory::Readers))
            return false;
        for (size_t i = 0; i < a.Size(); ++i) {
            std::string where = "readers[" + std::to_string(i) + "]";
            int idx;
            if (!r.Index(a[i], where, "RdrNum", TSimMemory::Readers, idx))
                return false;
            uint8_t* rec = m.Rdr[idx];
            if (!r.Byte(a[i], where, "Type", rec[1]) || !r.Byte(a[i], where, "Prog", rec[2]) ||
                !r.Word(a[i], where, "Flags", rec + 3))
                return false;
            for (int k = 4; k < 9; ++k)
                if (!r.Byte(a[i], where, ReaderNames[k], rec[k + 1]))
                    return false;
        }
    }
    if (j.Has("holidays")) {
        const TJson& a = j.Get("holidays");
        if (!r.Array(a, "holidays", TSimMemory::Holidays))
            return false;
        for (size_t i = 0; i < a.Size(); ++i) {
            std::string where = "holidays[" + std::to_string(i) + "]";
            int idx;
            if (!r.Index(a[i], where, "HNum", TSimMemory::Holidays, idx) ||
                !r.Byte(a[i], where, "Flags", m.Hol[idx][1]))
                return false;
            if (a[i].Has("HDate") && !DateBytesFrom(a[i].Get("HDate"), m.Hol[idx] + 2, where, error))
                return false;
        }
    }
    if (j.Has("timezones")) {
        const TJson& a = j.Get("timezones");
        if (!r.Array(a, "timezones", static_cast<size_t>(m.ZoneCount())))
            return false;
        for (size_t i = 0; i < a.Size(); ++i) {
            std::string where = "timezones[" + std::to_string(i) + "]";
            int idx;
            if (!r.Index(a[i], where, "TzNum", m.ZoneCount(), idx))
                return false;
            const TJson& ints = a[i].Get("Intervals");
            if (!ints.IsArray() || ints.Size() != 4) {
                error = where + ": \"Intervals\" takes four arrays of six numbers";
                return false;
            }
            for (size_t k = 0; k < 4; ++k) {
                if (!ints[k].IsArray() || ints[k].Size() != 6) {
                    error = where + ": \"Intervals\" takes four arrays of six numbers";
                    return false;
                }
                for (size_t b = 0; b < 6; ++b) {
                    const TJson& x = ints[k][b];
                    if (!x.IsNumber() || x.AsNumber() < 0 || x.AsNumber() > 255) {
                        error = where + ": interval values are 0..255";
                        return false;
                    }
                    m.Tz[idx][1 + 6 * k + b] = static_cast<uint8_t>(x.AsNumber());
                }
            }
        }
    }
    if (j.Has("links")) {
        const TJson& a = j.Get("links");
        if (!r.Array(a, "links", TSimMemory::Links))
            return false;
        for (size_t i = 0; i < a.Size(); ++i) {
            std::string where = "links[" + std::to_string(i) + "]";
            int idx;
            if (!r.Index(a[i], where, "LinkNum", TSimMemory::Links, idx))
                return false;
            for (int k = 1; k < 7; ++k)
                if (!r.Byte(a[i], where, LinkNames[k], m.Link[idx][k]))
                    return false;
        }
    }
    if (j.Has("network")) {
        const TJson& n = j.Get("network");
        if (!n.IsObject()) {
            error = "network: object expected";
            return false;
        }
        if ((n.Has("IPAddr") && !PutIp(n.Get("IPAddr"), m.Net, "network.IPAddr", error)) ||
            (n.Has("SubNet") && !PutIp(n.Get("SubNet"), m.Net + 4, "network.SubNet", error)) ||
            (n.Has("Gateway") && !PutIp(n.Get("Gateway"), m.Net + 12, "network.Gateway", error)) ||
            !r.Word(n, "network", "IPPort", m.Net + 8) || !r.Byte(n, "network", "Reserved", m.Net[10]) ||
            !r.Byte(n, "network", "Flags", m.Net[11]))
            return false;
    }
    if (j.Has("auth")) {
        const TJson& a = j.Get("auth");
        if (!r.Array(a, "auth", TSimMemory::Auths))
            return false;
        for (size_t i = 0; i < a.Size(); ++i) {
            std::string where = "auth[" + std::to_string(i) + "]";
            int idx;
            if (!r.Index(a[i], where, "AuthNum", TSimMemory::Auths, idx) ||
                !r.Byte(a[i], where, "Level", m.Auth[idx].Level))
                return false;
            if (m.Auth[idx].Level > 3 && m.Auth[idx].Level != 255) {
                error = where + ": \"Level\" is 0..3 or 255";
                return false;
            }
            const TJson& code = a[i].Get("AuthStr");
            if (!code.IsNull()) {
                if (!code.IsString() || code.AsString().size() > 8 || code.AsString().find('\0') != std::string::npos) {
                    error = where + ": \"AuthStr\" is a text of at most 8 characters";
                    return false;
                }
                m.Auth[idx].Code = code.AsString();
            }
        }
    }
    if (j.Has("iplist")) {
        const TJson& a = j.Get("iplist");
        if (!r.Array(a, "iplist", 8))
            return false;
        for (size_t i = 0; i < a.Size(); ++i)
            if (!PutIp(a[i], m.IpList + 4 * i, "iplist[" + std::to_string(i) + "]", error))
                return false;
    }
    // Without a cells part, the existing cells are kept and resized to TotalCards. Shrinking drops
    // trailing cells; growing adds zeroed, unused ones.
    if (j.Has("cells")) {
        if (!LoadCells(r, j.Get("cells"), m))
            return false;
    } else {
        m.Cells.resize(static_cast<size_t>(m.TotalCards()), TSimMemory::Cell{});
    }
    // Areas follows TotalCards the same way. A locations part, when present, replaces every area.
    m.Areas.resize(static_cast<size_t>(m.TotalCards()), 0);
    if (j.Has("locations")) {
        const TJson& a = j.Get("locations");
        if (!r.Array(a, "locations", TSimMemory::MaxCells))
            return false;
        std::fill(m.Areas.begin(), m.Areas.end(), 0);
        for (size_t i = 0; i < a.Size(); ++i) {
            std::string where = "locations[" + std::to_string(i) + "]";
            int idx;
            // Index has already named its own failures. The empty check keeps that message and
            // adds one only for CellNum 0.
            if (!r.Index(a[i], where, "CellNum", m.TotalCards() + 1, idx) || idx == 0) {
                if (error.empty())
                    error = where + ": \"CellNum\" counts from 1";
                return false;
            }
            uint8_t area = 0;
            if (!r.Byte(a[i], where, "AreaNum", area))
                return false;
            m.Areas[static_cast<size_t>(idx - 1)] = area;
        }
    }
    if (j.Has("journal") && !LoadJournal(r, j.Get("journal"), m))
        return false;
    if (j.Has("state")) {
        const TJson& s = j.Get("state");
        if (!s.IsObject()) {
            error = "state: object expected";
            return false;
        }
        int64_t io = m.IoStat;
        if (!r.Byte(s, "state", "CSW", m.Csw) || !r.Int(s, "state", "IOStat", 0, 65535, io, false) ||
            !r.Byte(s, "state", "IOStatEx", m.IoStatEx))
            return false;
        m.IoStat = static_cast<uint16_t>(io);
        // RdrModes must be whole numbers 0..8 and InputMasks whole numbers 0..255. A non-number
        // becomes -1, so it fails the range test.
        for (const char* key : {"RdrModes", "InputMasks"}) {
            const TJson& a = s.Get(key);
            if (a.IsNull())
                continue;
            if (!a.IsArray() || a.Size() != 4) {
                error = std::string("state.") + key + ": four numbers expected";
                return false;
            }
            uint8_t* dst = std::string(key) == "RdrModes" ? m.Modes : m.InputMasks;
            for (size_t k = 0; k < 4; ++k) {
                double x = a[k].IsNumber() ? a[k].AsNumber() : -1;
                if (x < 0 || x > (dst == m.Modes ? 8 : 255) || std::trunc(x) != x) {
                    error = std::string("state.") + key + ": values out of range";
                    return false;
                }
                dst[k] = static_cast<uint8_t>(x);
            }
        }
    }
    // The offset is accepted within ±2^50 ms; when absent it keeps its current value.
    int64_t offset = m.ClockOffsetMs;
    if (!r.Int(j, "top", "clock_offset_ms", -(int64_t(1) << 50), int64_t(1) << 50, offset, false))
        return false;
    m.ClockOffsetMs = offset;
    if (j.Has("memory") && !LoadPages(r, j.Get("memory"), m))
        return false;
    // Runs after params and journal are both read, so a journal longer than TotalEvents loses its
    // oldest events, whichever order the parts arrived in.
    while (m.Journal.size() > static_cast<size_t>(m.TotalEvents()))
        m.Journal.pop_front();
    // Commits the copy, then calls MemoryChanged so the controller can react to the new contents.
    c.Memory() = m;
    c.MemoryChanged();
    return true;
}

// Reads the whole file in 64 KiB pieces. Open, read, parse and load errors are all prefixed with
// path.
bool SimLoadFile(TSimController& c, const std::string& path, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    bool readError = std::ferror(f);
    std::fclose(f);
    if (readError) {
        error = path + ": read error";
        return false;
    }
    TJson j;
    std::string e;
    if (!TJson::Parse(text, j, e) || !SimLoadMemory(c, j, e)) {
        error = path + ": " + e;
        return false;
    }
    return true;
}

// Writes path.tmp with mode 0600, retrying writes interrupted by EINTR. It syncs before renaming,
// so path holds either its old contents or the complete new text, and the temporary file is
// removed on every failure.
bool SimSaveFile(TSimController& c, const std::string& path, std::string& error)
{
    std::string text = SimMemoryJson(c).DumpPretty();
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = tmp + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            error = tmp + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(w);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        error = tmp + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}
