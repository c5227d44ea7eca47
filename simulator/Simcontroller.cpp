/*
 * Simulates one controller. A TSimMemory image holds configuration, reader, holiday, time-zone and
 * link tables, cells, the event journal, auth slots, network settings and raw firmware/RAM bytes,
 * and request frames are answered against it. Exchange takes one unpacked frame, expires relay
 * pulses, counts the command, honours post-restart silence and the UDP IP list, then passes the
 * frame to Handle. Handle checks the length, auth code and rights level before dispatching on the
 * command code, and Emit turns the resulting Reply into packed bytes, applying the configured
 * fault switches (drop, corrupt, delay, chunking). Auth slots, the net flags and the IP list take
 * effect from the copy that TakeEffect makes. Protocol writes to them in Handle therefore act only
 * after a restart, SetEndpoint or MemoryChanged.
 */
#include "Simcontroller.h"

#include "Simframe.h"
#include "Sysutils.h"
#include "Vartekconv.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Command codes (those of the host's request builders).
enum : int {
    cmdPoll = 0,
    cmdGetEvents = 1,
    cmdAccessControl = 2,
    cmdMaskInputs = 3,
    cmdRelayCtl = 4,
    cmdSetRdrModes = 5,
    cmdGetCells = 6,
    cmdSetCells = 7,
    cmdGetTime = 8,
    cmdSetTime = 9,
    cmdGetHolidays = 10,
    cmdSetHolidays = 11,
    cmdGetTimeZone = 12,
    cmdSetTimeZone = 13,
    cmdGetRdrCfg = 14,
    cmdSetRdrCfg = 15,
    cmdGetCfg = 16,
    cmdSetCfg = 17,
    cmdGetNetCfg = 18,
    cmdSetNetCfg = 19,
    cmdGetLink = 20,
    cmdSetLink = 21,
    cmdGetMem = 22,
    cmdSetMem = 23,
    cmdGetLocat = 24,
    cmdSetLocat = 25,
    cmdGetAuth = 26,
    cmdSetAuth = 27,
    cmdGetIPList = 28,
    cmdSetIPList = 29,
    cmdRestart = 30,
    cmdGetVersion = 32,
    // Search has no required level, so a search frame reaching Handle gets errCommand. Search
    // broadcasts are answered by SearchAnswer instead.
    cmdSearch = 127,
};

// Reply codes.
enum : int {
    rOk = 0,
    rState = 1,
    rEvents = 2,
    rAccess = 3,
    rCells = 4,
    rTime = 5,
    rHolidays = 6,
    rTimeZones = 7,
    rRdrCfg = 8,
    rCfg = 9,
    rLinks = 10,
    rMem = 11,
    rAuth = 12,
    rIPList = 13,
    rLocat = 14,
    rError = 15,
    rNetCfg = 16,
    rVersion = 17,
    rSearch = 127,
};

// Error codes of the error reply.
enum : int { errCommand = 0, errData = 1, errAuth = 2, errRights = 3 };

// Event codes the controller writes by itself.
enum : int {
    evRefusedFacility = 1,
    evRelayOn = 13,
    evRelayOff = 14,
    evModeChange = 19,
    evRestart = 38,
    evCardRead = 40,
    evForeignCard = 41,
};

// The cap applies however many events the host asks for.
constexpr int MaxEventsPerReply = 85;
constexpr int MaxReplyData = 1024;
constexpr int MaxMemBlock = 1024;
// The relay pulse byte counts in these units. For example, pulse 5 lasts 500 ms, and pulse 0 is
// raised to 1, giving 100 ms.
constexpr int PulseUnitMs = 100;
constexpr int Relays = 4;

// Little-endian: the bytes {0x34, 0x12} give 0x1234.
uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Writes the low 16 bits, low byte first.
void Put16(std::vector<uint8_t>& v, int x)
{
    v.push_back(static_cast<uint8_t>(x & 0xFF));
    v.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// Reads p[0] as the day, p[1] as the month and p[2] as years after 2000. For example, {31, 12, 24}
// is 2024-12-31.
bool ValidDateBytes(const uint8_t* p)
{
    return IsValidDate(2000 + p[2], p[1], p[0]);
}

// Expects exactly 17 characters: six two-digit pairs, each after the first preceded by '-' or ':'.
// The two separators may be mixed. The "$" prefix makes TryStrToInt read each pair as hexadecimal.
bool ParseMac(const std::string& text, uint8_t out[6])
{
    if (text.size() != 17)
        return false;
    for (int i = 0; i < 6; ++i) {
        if (i > 0 && text[3 * i - 1] != '-' && text[3 * i - 1] != ':')
            return false;
        int32_t v;
        if (!TryStrToInt("$" + text.substr(3 * i, 2), v) || v < 0 || v > 255)
            return false;
        out[i] = static_cast<uint8_t>(v);
    }
    return true;
}

}  // namespace

// Read commands need level 0. Writes, plus GetNetCfg and GetIPList, need level 1. Network writes,
// raw memory, auth and restart need level 2. Codes not listed give -1, which Handle answers with
// errCommand.
int SimRequiredLevel(int command)
{
    switch (command) {
    case cmdPoll:
    case cmdGetEvents:
    case cmdAccessControl:
    case cmdGetCells:
    case cmdGetTime:
    case cmdGetHolidays:
    case cmdGetTimeZone:
    case cmdGetRdrCfg:
    case cmdGetCfg:
    case cmdGetLink:
    case cmdGetLocat:
    case cmdGetVersion: return 0;
    case cmdMaskInputs:
    case cmdRelayCtl:
    case cmdSetRdrModes:
    case cmdSetCells:
    case cmdSetTime:
    case cmdSetHolidays:
    case cmdSetTimeZone:
    case cmdSetRdrCfg:
    case cmdSetCfg:
    case cmdGetNetCfg:
    case cmdSetLink:
    case cmdSetLocat:
    case cmdGetIPList: return 1;
    case cmdSetNetCfg:
    case cmdGetMem:
    case cmdSetMem:
    case cmdGetAuth:
    case cmdSetAuth:
    case cmdSetIPList:
    case cmdRestart: return 2;
    default: return -1;
    }
}

// Computed in 16-bit arithmetic, so serial numbers wrap. For example, NextSn 3 with 5 events gives
// 65534. An empty journal reports 0 as both its first and last serial number.
uint16_t TSimMemory::FirstSn() const
{
    if (Journal.empty())
        return 0;
    return static_cast<uint16_t>(NextSn - Journal.size());
}

uint16_t TSimMemory::LastSn() const
{
    if (Journal.empty())
        return 0;
    return static_cast<uint16_t>(NextSn - 1);
}

// Settings are clamped first because FactoryConfig copies Cells and Events into the configuration
// bytes. Firmware starts as all 0xFF and RAM as all zeros. TakeEffect runs last so that the
// effective copy matches the factory auth and network settings.
TSimController::TSimController(const TSimSettings& s, TSimClock& c) : settings(s), clock(c)
{
    settings.Batch = std::clamp(settings.Batch, 1, 255);
    settings.Cells = std::clamp(settings.Cells, 0, TSimMemory::MaxCells);
    settings.Events = std::clamp(settings.Events, 0, 65535);
    mem.Version = settings.Version & 0xFFFF;
    mem.OldKind = settings.OldKind;
    mem.Firmware.assign(TSimMemory::FirmwareSize, 0xFF);
    mem.Ram.assign(TSimMemory::RamSize, 0);
    FactoryConfig();
    FactoryAuth();
    FactoryNet();
    TakeEffect();
}

void TSimController::SetBatch(int cells)
{
    settings.Batch = std::clamp(cells, 1, 255);
}

// Negative values are stored as 0.
void TSimController::SetSilence(int ms, int requests)
{
    settings.SilenceMs = std::max(ms, 0);
    settings.SilenceRequests = std::max(requests, 0);
}

void TSimController::FactoryConfig()
{
    // Bytes 12..13 hold the cell count and 14..15 the journal capacity, low byte first.
    // PresentCard reads bytes 0..1 as the controller's own facility and bytes 8, 9 and 10 as the
    // facility shift, the facility count and the card-number shift.
    uint8_t cfg[16] = {0, 0, 4, 0, 0x0F, 0, 0, 0, 16, 8, 0, 16, 0, 0, 0, 0};
    cfg[12] = static_cast<uint8_t>(settings.Cells & 0xFF);
    cfg[13] = static_cast<uint8_t>(settings.Cells >> 8);
    cfg[14] = static_cast<uint8_t>(settings.Events & 0xFF);
    cfg[15] = static_cast<uint8_t>(settings.Events >> 8);
    std::memcpy(mem.Cfg, cfg, sizeof cfg);
    for (int r = 0; r < TSimMemory::Readers; ++r) {
        // Each reader record starts with its own index. Every reader starts in mode 1.
        uint8_t rec[10] = {static_cast<uint8_t>(r), 1, 0, 0, 0, 10, 5, 0, 0, 0};
        std::memcpy(mem.Rdr[r], rec, sizeof rec);
        mem.Modes[r] = 1;
    }
    for (int h = 0; h < TSimMemory::Holidays; ++h) {
        std::memset(mem.Hol[h], 0, 5);
        mem.Hol[h][0] = static_cast<uint8_t>(h);
    }
    for (int z = 0; z < TSimMemory::TimeZones; ++z) {
        std::memset(mem.Tz[z], 0, 25);
        mem.Tz[z][0] = static_cast<uint8_t>(z);
    }
    for (int l = 0; l < TSimMemory::Links; ++l) {
        std::memset(mem.Link[l], 0, 7);
        mem.Link[l][0] = static_cast<uint8_t>(l);
        mem.Link[l][1] = 255;  // not used
    }
    // Clearing before ResizeCells makes every cell come back empty instead of keeping its old
    // contents.
    mem.Cells.clear();
    mem.Areas.clear();
    ResizeCells();
    // Drops the oldest events if the new capacity is smaller.
    TrimJournal();
}

// Every slot is reset to its default. Only a configured AuthCode fills slot 0, at level 2, with
// the code cut to 8 characters. FactoryNet sets flag bit 0 under the same condition, so auth is
// enforced only when a code was configured.
void TSimController::FactoryAuth()
{
    for (auto& slot : mem.Auth)
        slot = TSimAuthSlot{};
    if (!settings.AuthCode.empty()) {
        mem.Auth[0].Level = 2;
        mem.Auth[0].Code = settings.AuthCode.substr(0, 8);
    }
}

// Net bytes 0..3 hold the endpoint IP with the low byte first. Byte 4 is the first mask byte,
// bytes 8..9 the port, byte 10 the bus address and byte 11 the flags: bit 0 enables auth and bit 1
// enables the IP list. An unparsable endpoint IP yields 0.0.0.0.
void TSimController::FactoryNet()
{
    std::memset(mem.Net, 0, sizeof mem.Net);
    uint32_t ip = 0;
    try {
        ip = StrToIp(endpointIp);
    } catch (const Exception&) {
        ip = 0;
    }
    for (int i = 0; i < 4; ++i)
        mem.Net[i] = static_cast<uint8_t>(ip >> (8 * i));
    mem.Net[4] = 255;  // 255.0.0.0
    mem.Net[8] = static_cast<uint8_t>(endpointPort & 0xFF);
    mem.Net[9] = static_cast<uint8_t>((endpointPort >> 8) & 0xFF);
    mem.Net[10] = static_cast<uint8_t>(settings.Addr);
    mem.Net[11] = settings.AuthCode.empty() ? 0 : 1;
    std::memset(mem.IpList, 0, sizeof mem.IpList);
}

void TSimController::SetEndpoint(const std::string& ip, int port)
{
    // Network settings still at their factory values follow the endpoint;
    // settings written or loaded before stay as they are.
    uint8_t current[16];
    uint8_t ipList[32];
    std::memcpy(current, mem.Net, sizeof current);
    std::memcpy(ipList, mem.IpList, sizeof ipList);
    // The factory block is computed with the old endpoint so it can be compared with the current
    // bytes. FactoryNet also clears the IP list, which is why the list is saved first and restored
    // afterwards.
    FactoryNet();
    bool atFactory = std::memcmp(current, mem.Net, sizeof current) == 0;
    endpointIp = ip;
    endpointPort = port;
    if (atFactory)
        FactoryNet();
    else
        std::memcpy(mem.Net, current, sizeof current);
    std::memcpy(mem.IpList, ipList, sizeof ipList);
    TakeEffect();
}

void TSimController::ResizeCells()
{
    // The cell count is limited to MaxCells even if the configuration asks for more. New cells are
    // zeroed with area 0, and shrinking drops the cells at the tail.
    size_t total = static_cast<size_t>(std::min(mem.TotalCards(), TSimMemory::MaxCells));
    TSimMemory::Cell empty{};
    mem.Cells.resize(total, empty);
    mem.Areas.resize(total, 0);
}

void TSimController::TrimJournal()
{
    size_t cap = static_cast<size_t>(mem.TotalEvents());
    while (mem.Journal.size() > cap)
        mem.Journal.pop_front();
}

// Brings cells, journal and auth codes back within their limits after the memory has been edited
// directly, then refreshes the effective copy.
void TSimController::MemoryChanged()
{
    ResizeCells();
    TrimJournal();
    for (auto& slot : mem.Auth)
        slot.Code = slot.Code.substr(0, 8);
    TakeEffect();
}

// Handle's writes to Net, Auth and IpList do not call this. A stored change therefore starts to
// act only after Restart or another caller runs TakeEffect.
void TSimController::TakeEffect()
{
    effective.NetFlags = mem.Net[11];
    for (int i = 0; i < TSimMemory::Auths; ++i)
        effective.Auth[i] = mem.Auth[i];
    std::memcpy(effective.IpList, mem.IpList, sizeof effective.IpList);
}

bool TSimController::AuthRequired() const
{
    // Flag bit 0 switches the auth check on.
    if (!(effective.NetFlags & 1))
        return false;
    // With every slot inactive no code could pass: the controller stays open
    // rather than locking everybody out.
    for (const auto& slot : effective.Auth)
        if (slot.Level != 255)
            return true;
    return false;
}

// An unparsable peer address is refused. Zero entries never match, so with flag bit 1 set and an
// all-zero list, no UDP peer is answered.
bool TSimController::IpAllowed(const std::string& ip) const
{
    uint32_t v;
    try {
        v = StrToIp(ip);
    } catch (const Exception&) {
        return false;
    }
    for (int i = 0; i < 8; ++i)
        if (U32(effective.IpList + 4 * i) == v && v != 0)
            return true;
    return false;
}

TDateTime TSimController::ClockNow()
{
    // Only the offset is stored, so the controller clock keeps running in step with the host
    // clock.
    return clock.Wall() + static_cast<double>(mem.ClockOffsetMs) / 86400000.0;
}

bool TSimController::SetClock(TDateTime value)
{
    if (!std::isfinite(value) || value < 36526.0 || value >= 73051.0)  // years 2000..2099
        return false;
    // The offset is rounded to whole milliseconds. For example, a value one day ahead of Wall()
    // stores 86400000.
    mem.ClockOffsetMs = std::llround((value - clock.Wall()) * 86400000.0);
    return true;
}

void TSimController::PutTimeBytes(TDateTime value, uint8_t* out)
{
    // Writes 6 bytes: 3 date bytes, then 3 time bytes. AddEventAt falls back to the current time
    // if this throws.
    DateToBytes(value, out);
    TimeToBytes(value, out + 3);
}

bool TSimController::Silent()
{
    // Silence is either a count of requests still to be swallowed or a monotonic deadline. Restart
    // sets only one of the two.
    return silentLeft > 0 || clock.MonoMs() < silentUntil;
}

void TSimController::ResetCounts()
{
    counts.clear();
    badFrames = 0;
    replies = 0;
}

// Expires timed pulses lazily, on each exchange and card presentation, since there is no timer.
// The relay's IoStat bit 8+r is cleared, and the RelayOff event is backdated by the lateness. For
// example, a pulse due at 1000 ms and noticed at 1300 ms is logged 300 ms in the past.
void TSimController::Refresh()
{
    int64_t now = clock.MonoMs();
    for (int r = 0; r < Relays; ++r) {
        if (relayOffAt[r] != 0 && now >= relayOffAt[r]) {
            int64_t late = now - relayOffAt[r];
            relayOffAt[r] = 0;
            mem.IoStat = static_cast<uint16_t>(mem.IoStat & ~(1u << (8 + r)));
            AddEventAt(evRelayOff, r, 0, ClockNow() - static_cast<double>(late) / 86400000.0);
        }
    }
}

int TSimController::AddEvent(int code, int device, uint32_t data)
{
    return AddEventAt(code, device, data, ClockNow());
}

int TSimController::AddEventAt(int code, int device, uint32_t data, TDateTime when)
{
    // With zero capacity nothing can be stored, so -1 is returned.
    if (mem.TotalEvents() == 0)
        return -1;
    TSimMemory::Event ev{};
    try {
        PutTimeBytes(when, ev.data());
    } catch (const Exception&) {
        PutTimeBytes(ClockNow(), ev.data());
    }
    // Event layout: bytes 0..5 are the time, byte 6 the code, byte 7 the device and bytes 8..11
    // the data, low byte first.
    ev[6] = static_cast<uint8_t>(code);
    ev[7] = static_cast<uint8_t>(device);
    for (int i = 0; i < 4; ++i)
        ev[8 + i] = static_cast<uint8_t>(data >> (8 * i));
    int sn = mem.NextSn;
    mem.Journal.push_back(ev);
    // The returned serial number is the one before the increment, and NextSn wraps at 65536.
    // TrimJournal then drops the oldest event when the journal is full, which moves FirstSn on.
    mem.NextSn = static_cast<uint16_t>(mem.NextSn + 1);
    TrimJournal();
    return sn;
}

void TSimController::FillJournal(int first, int count, int code)
{
    // Replaces the whole journal. Setting NextSn to first gives the first generated event the
    // serial number first.
    mem.Journal.clear();
    mem.NextSn = static_cast<uint16_t>(first);
    count = std::clamp(count, 0, mem.TotalEvents());
    TDateTime now = ClockNow();
    for (int i = 0; i < count; ++i) {
        // One event a minute up to now, so the journal reads in time order.
        TDateTime when = now - static_cast<double>(count - 1 - i) / 1440.0;
        // Devices cycle 0..3 and the data field is the index. For example, count 3 gives events at
        // now-2 min, now-1 min and now.
        AddEventAt(code, i % 4, static_cast<uint32_t>(i), when);
    }
}

bool TSimController::PresentCard(int reader, uint32_t number, int facility, std::string& error)
{
    if (reader < 0 || reader >= TSimMemory::Readers) {
        error = "reader must be 1..4";
        return false;
    }
    // Pending relay-off events are logged before the card's own event.
    Refresh();
    int own = mem.Cfg[0] | (mem.Cfg[1] << 8);
    int fcFirst = mem.Cfg[8], fcCount = mem.Cfg[9], cnFirst = mem.Cfg[10];
    // A card is foreign only if a facility was given, the configured facility count is nonzero and
    // the facility differs from the controller's own.
    bool foreign = facility >= 0 && fcCount > 0 && facility != own;
    // In mode 8 the card is only logged, and no access decision is queued.
    if (mem.Modes[reader] == 8) {
        if (foreign) {
            // Places the facility at bit fcFirst and the number at bit cnFirst, with both shifts
            // capped at 63, then truncates to 32 bits. With the factory shifts 16 and 0, facility
            // 5 and number 100 give 0x00050064.
            uint64_t raw = (static_cast<uint64_t>(facility) << std::min(fcFirst, 63)) |
                           (static_cast<uint64_t>(number) << std::min(cnFirst, 63));
            AddEvent(evForeignCard, reader, static_cast<uint32_t>(raw));
        } else {
            AddEvent(evCardRead, reader, number);
        }
        return true;
    }
    if (foreign) {
        AddEvent(evRefusedFacility, reader, number);
        return true;
    }
    // The host decides; the controller proposes what its cell table says.
    uint8_t evCode = 3;  // refused: card number
    for (const auto& cell : mem.Cells) {
        // Cell byte 0 bit 0 marks a defined cell, and bytes 1..4 hold its card number.
        if ((cell[0] & 1) && U32(cell.data() + 1) == number) {
            evCode = (cell[0] & 8) ? 8 : 0;  // lost or stolen / granted
            break;
        }
    }
    // Poll reports the front entry until an AccessControl for the same card and reader removes it.
    pending.push_back({number, static_cast<uint8_t>(reader), evCode});
    return true;
}

void TSimController::Restart(int type)
{
    // Types 1..3 reset configuration, 2..3 also reset auth, and 3 also resets network settings.
    // Types 0 and 4 keep memory.
    if (type >= 1 && type <= 3)
        FactoryConfig();
    if (type >= 2 && type <= 3)
        FactoryAuth();
    if (type == 3)
        FactoryNet();
    pending.clear();
    for (int r = 0; r < Relays; ++r)
        relayOffAt[r] = 0;
    // All relays drop at once by clearing the high byte of IoStat, without RelayOff events.
    mem.IoStat = static_cast<uint16_t>(mem.IoStat & 0x00FF);
    // Applies any auth, flag or IP-list changes written since the last restart.
    TakeEffect();
    AddEvent(evRestart, 0, static_cast<uint32_t>(type));
    ++restarts;
    if (settings.SilenceRequests > 0) {
        silentLeft = settings.SilenceRequests;
        silentUntil = 0;
    } else {
        silentLeft = 0;
        silentUntil = clock.MonoMs() + settings.SilenceMs;
    }
}

uint8_t* TSimController::MemAt(uint32_t address, int size)
{
    if (size <= 0)
        return nullptr;
    uint64_t end = static_cast<uint64_t>(address) + static_cast<uint64_t>(size);
    // The whole range must lie inside one region. Computing the end in 64 bits prevents
    // wraparound: address 0xFFFFFFFF with size 2 ends at 0x100000001 and finds no region.
    if (address >= TSimMemory::FirmwareBase && end <= uint64_t(TSimMemory::FirmwareBase) + TSimMemory::FirmwareSize)
        return mem.Firmware.data() + (address - TSimMemory::FirmwareBase);
    if (address >= TSimMemory::RamBase && end <= uint64_t(TSimMemory::RamBase) + TSimMemory::RamSize)
        return mem.Ram.data() + (address - TSimMemory::RamBase);
    return nullptr;
}

// ---- requests ----

std::vector<TSimOutput> TSimController::Exchange(const uint8_t* frame, int count, const TSimPeer& peer)
{
    // Frames too short to hold a header are ignored without being counted.
    if (count < VartekFrame::Overhead)
        return {};
    Refresh();
    // Counting happens before the silence and IP checks, so the counts include requests that get
    // no answer.
    ++counts[frame[VartekFrame::CodeAt]];
    // Request-based silence uses up one request per frame.
    if (silentLeft > 0) {
        --silentLeft;
        return {};
    }
    if (clock.MonoMs() < silentUntil)
        return {};
    // The IP list applies only to UDP peers, and only while flag bit 1 is set.
    if (peer.Udp && (effective.NetFlags & 2) && !IpAllowed(peer.Ip))
        return {};
    Reply reply = Handle(frame, count);
    // A negative code means no reply is sent. This is how restart stays unanswered.
    if (reply.code < 0)
        return {};
    return Emit(reply);
}

std::vector<uint8_t> TSimController::ExchangePacked(const std::vector<uint8_t>& packed, const TSimPeer& peer)
{
    std::vector<uint8_t> out;
    TSimFrameReader reader;
    // Called once for each complete frame. Frames with a bad check sequence are counted as bad,
    // frames for other addresses are ignored, and the reply pieces are concatenated without regard
    // to their due times.
    reader.Feed(packed.data(), static_cast<int>(packed.size()), [&](const uint8_t* f, int n) {
        if (!FrameIntact(f, n)) {
            NoteBadFrame();
            return;
        }
        if (f[VartekFrame::AddrAt] != settings.Addr)
            return;
        for (auto& piece : Exchange(f, n, peer))
            out.insert(out.end(), piece.Bytes.begin(), piece.Bytes.end());
    });
    return out;
}

std::vector<TSimOutput> TSimController::Emit(const Reply& reply)
{
    ++replies;
    const TSimFaults& f = settings.Faults;
    // Dropped replies still advance the counter. With DropEvery 3, replies 3, 6 and 9 are dropped.
    if (f.DropEvery > 0 && replies % f.DropEvery == 0)
        return {};
    std::vector<uint8_t> data = reply.data;
    // Removes the last byte of the state reply.
    if (reply.code == rState && f.ShortState && !data.empty())
        data.pop_back();
    TSimFrame frame;
    // FromAddr makes the reply claim another bus address.
    int addr = f.FromAddr >= 0 ? f.FromAddr : settings.Addr;
    if (!frame.BuildReply(addr, reply.code, data.data(), static_cast<int>(data.size())))
        return {};
    if (f.CorruptEvery > 0 && replies % f.CorruptEvery == 0)
        frame.CorruptFcs();
    std::vector<uint8_t> bytes = frame.Packed();
    if (bytes.empty())
        return {};
    // The first piece is due after DelayMs, and each later piece ChunkGapMs after the one before.
    // For example, 10 bytes with chunk 4, delay 100 and gap 50 give pieces of 4, 4 and 2 bytes due
    // at +100, +150 and +200 ms.
    int64_t due = clock.MonoMs() + std::max(f.DelayMs, 0);
    if (f.ChunkSize <= 0 || static_cast<size_t>(f.ChunkSize) >= bytes.size())
        return {TSimOutput{std::move(bytes), due}};
    std::vector<TSimOutput> pieces;
    for (size_t at = 0; at < bytes.size(); at += static_cast<size_t>(f.ChunkSize)) {
        size_t end = std::min(bytes.size(), at + static_cast<size_t>(f.ChunkSize));
        pieces.push_back(
            {std::vector<uint8_t>(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(end)), due});
        due += std::max(f.ChunkGapMs, 0);
    }
    return pieces;
}

std::vector<uint8_t> TSimController::SearchAnswer()
{
    // Counted under the search code here because search never passes through Exchange. Neither
    // auth nor the IP list is checked.
    ++counts[cmdSearch];
    if (Silent())
        return {};
    uint8_t mac[6];
    if (!ParseMac(settings.Mac, mac)) {
        uint32_t ip = 0;
        try {
            ip = StrToIp(endpointIp);
        } catch (const Exception&) {
        }
        // The fallback MAC uses three fixed bytes, then two bytes of the endpoint IP and the bus
        // address.
        uint8_t def[6] = {0x02,
                          0x56,
                          0x54,
                          static_cast<uint8_t>(ip >> 16),
                          static_cast<uint8_t>(ip >> 24),
                          static_cast<uint8_t>(settings.Addr)};
        std::memcpy(mac, def, sizeof mac);
    }
    std::vector<uint8_t> data(mac, mac + 6);
    uint32_t ip = 0;
    try {
        ip = StrToIp(endpointIp);
    } catch (const Exception&) {
    }
    // The reply data is the MAC (6 bytes), the IP (4), the port (2) and the search type (1).
    Put32(data, ip);
    Put16(data, endpointPort);
    data.push_back(static_cast<uint8_t>(settings.SearchType));
    TSimFrame frame;
    frame.BuildReply(settings.Addr, rSearch, data.data(), static_cast<int>(data.size()));
    return frame.Packed();
}

TSimController::Reply TSimController::Error(int code) const
{
    return Reply{rError, {static_cast<uint8_t>(code)}};
}

TSimController::Reply TSimController::Handle(const uint8_t* frame, int count)
{
    using namespace VartekFrame;
    int len = frame[DataLenAt] | (frame[DataLenAt + 1] << 8);
    int cmd = frame[CodeAt];
    // The declared data length must include the auth block and must account for the frame size
    // exactly.
    if (len < AuthSize || len + Overhead != count)
        return Error(errData);

    // Without auth the caller gets level 3. The min below treats it the same as 2.
    int level = 3;
    if (AuthRequired()) {
        std::string code = DecodeAuth(frame, DataAt);
        int best = -1;
        // Level 255 marks an inactive slot. When several slots share the same code, the highest
        // level wins.
        for (const auto& slot : effective.Auth)
            if (slot.Level != 255 && slot.Code == code)
                best = std::max(best, static_cast<int>(slot.Level));
        if (best < 0)
            return Error(errAuth);
        level = best;
    }
    int required = SimRequiredLevel(cmd);
    // Older controllers reject GetVersion as an unknown command.
    if (required < 0 || (cmd == cmdGetVersion && mem.OldKind))
        return Error(errCommand);
    if (std::min(level, 2) < required)
        return Error(errRights);

    // own points at the command data after the auth block, and n is its size.
    const uint8_t* own = frame + RequestOwnAt;
    int n = len - AuthSize;
    auto exact = [&](int size) { return n == size; };

    switch (cmd) {
    case cmdPoll:
        if (!exact(0))
            return Error(errData);
        // A pending card decision takes precedence over the state reply and is repeated on each
        // poll until AccessControl answers it.
        if (!pending.empty()) {
            const auto& p = pending.front();
            std::vector<uint8_t> d;
            Put32(d, p.CardNum);
            d.push_back(p.RdrNum);
            d.push_back(p.EvCode);
            return Reply{rAccess, d};
        }
        return StateReply();

    case cmdGetEvents: return exact(3) ? EventsReply(own, n) : Error(errData);

    case cmdAccessControl: {
        // The data is the card (4 bytes), the reader and an event code. The event is logged with
        // the host's code.
        if (!exact(6) || own[4] >= TSimMemory::Readers)
            return Error(errData);
        uint32_t card = U32(own);
        uint8_t rdr = own[4];
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (it->CardNum == card && it->RdrNum == rdr) {
                pending.erase(it);
                break;
            }
        }
        AddEvent(own[5], rdr, card);
        return Ok();
    }

    case cmdMaskInputs:
        if (!exact(4))
            return Error(errData);
        std::memcpy(mem.InputMasks, own, 4);
        return Ok();

    case cmdRelayCtl: {
        if (!exact(3))
            return Error(errData);
        // op 1 switches off, 2 switches on indefinitely and 3 switches on for a pulse. Events are
        // logged only on a change of state. Switching on with op 2 cancels any pulse still
        // running.
        int rel = own[0], op = own[1], pulse = own[2];
        if (rel >= Relays || op < 1 || op > 3)
            return Error(errData);
        uint16_t bit = static_cast<uint16_t>(1u << (8 + rel));
        bool was = mem.IoStat & bit;
        if (op == 1) {
            mem.IoStat = static_cast<uint16_t>(mem.IoStat & ~bit);
            relayOffAt[rel] = 0;
            if (was)
                AddEvent(evRelayOff, rel, 0);
        } else {
            mem.IoStat = static_cast<uint16_t>(mem.IoStat | bit);
            relayOffAt[rel] = op == 3 ? clock.MonoMs() + std::max(pulse, 1) * PulseUnitMs : 0;
            if (!was)
                AddEvent(evRelayOn, rel, 0);
        }
        return Ok();
    }

    case cmdSetRdrModes: {
        if (!exact(4))
            return Error(errData);
        // Every mode is validated before any is stored, so one bad byte leaves all four unchanged.
        // A mode of 0 keeps the reader's current mode.
        for (int r = 0; r < 4; ++r)
            if (own[r] > 8)
                return Error(errData);
        for (int r = 0; r < 4; ++r) {
            if (own[r] != 0 && own[r] != mem.Modes[r]) {
                mem.Modes[r] = own[r];
                AddEvent(evModeChange, r, own[r]);
            }
        }
        return Ok();
    }

    case cmdGetCells: return exact(3) ? CellsReply(U16(own), own[2]) : Error(errData);

    case cmdSetCells: return SetCells(own, n);

    case cmdGetTime: return exact(0) ? TimeReply() : Error(errData);

    case cmdSetTime: {
        if (!exact(6) || !ValidDateBytes(own) || !IsValidTime(own[3], own[4], own[5], 0))
            return Error(errData);
        TDateTime value = BytesToDate(own[0], own[1], own[2]) + BytesToTime(own[3], own[4], own[5]);
        SetClock(value);
        // The reply reads the clock back after the new offset has been applied.
        return TimeReply();
    }

    case cmdGetHolidays:
        return exact(1) ? Table(rHolidays, 5, TSimMemory::Holidays, 0, own[0], &mem.Hol[0][0]) : Error(errData);
    case cmdSetHolidays: return SetRecords(rHolidays, own, n, 5, TSimMemory::Holidays);

    case cmdGetTimeZone: {
        if (!exact(1))
            return Error(errData);
        int sel = own[0];
        // Selectors 252..255 each return a block of 16 zones. For example, with ZoneCount 32,
        // selector 253 is block 2, and 32 >= 32 gives an error.
        if (sel >= 252 && sel <= 255) {
            int block = 255 - sel;  // 255: 0-15, 254: 16-31, 253: 32-47, 252: 48-63
            if (block * 16 >= mem.ZoneCount())
                return Error(errData);
            return Table(rTimeZones, 25, 16, block * 16, 255, &mem.Tz[0][0]);
        }
        return Table(rTimeZones, 25, mem.ZoneCount(), 0, sel, &mem.Tz[0][0]);
    }
    case cmdSetTimeZone: return SetRecords(rTimeZones, own, n, 25, mem.ZoneCount());

    case cmdGetRdrCfg:
        return exact(1) ? Table(rRdrCfg, 10, TSimMemory::Readers, 0, own[0], &mem.Rdr[0][0]) : Error(errData);
    case cmdSetRdrCfg: return SetRecords(rRdrCfg, own, n, 10, TSimMemory::Readers);

    case cmdGetCfg:
        if (!exact(0))
            return Error(errData);
        return Reply{rCfg, std::vector<uint8_t>(mem.Cfg, mem.Cfg + 16)};
    case cmdSetCfg: {
        // A cell count above MaxCells is refused. Resizing and trimming then adapt cells and
        // journal to the new sizes, dropping cells or events that no longer fit.
        if (!exact(16) || U16(own + 12) > TSimMemory::MaxCells)
            return Error(errData);
        std::memcpy(mem.Cfg, own, 16);
        ResizeCells();
        TrimJournal();
        return Reply{rCfg, std::vector<uint8_t>(mem.Cfg, mem.Cfg + 16)};
    }

    case cmdGetNetCfg: return exact(0) ? NetReply() : Error(errData);
    case cmdSetNetCfg:
        // 16 bytes are accepted only when a gateway is present, otherwise 12. The written flags
        // take effect at the next restart.
        if (!(exact(12) || (exact(16) && mem.HasGateway())))
            return Error(errData);
        std::memcpy(mem.Net, own, static_cast<size_t>(n));
        return NetReply();

    case cmdGetLink: return exact(1) ? Table(rLinks, 7, TSimMemory::Links, 0, own[0], &mem.Link[0][0]) : Error(errData);
    case cmdSetLink: return SetRecords(rLinks, own, n, 7, TSimMemory::Links);

    case cmdGetMem: {
        if (!exact(6))
            return Error(errData);
        uint32_t address = U32(own);
        int size = U16(own + 4);
        // size 0 is left to MemAt, which returns null for it.
        if (size > MaxMemBlock)
            return Error(errData);
        const uint8_t* p = MemAt(address, size);
        if (!p)
            return Error(errData);
        std::vector<uint8_t> d;
        Put32(d, address);
        d.insert(d.end(), p, p + size);
        // Fault: the read-back differs from what was written.
        int64_t flip = settings.Faults.MemFlip;
        // The -1 setting never matches, since addresses are not negative.
        if (flip >= int64_t(address) && flip < int64_t(address) + size)
            d[4 + size_t(flip - int64_t(address))] ^= 0xFF;
        // The probe stands in for the reply frame: a start byte, three header placeholders, the
        // code and the data. PackedSize measures the byte stuffing of this probe, and both
        // check-sequence bytes are counted as if stuffed.
        std::vector<uint8_t> probe = {VartekFrame::ReplyStart, 0, 0, 0, rMem};
        probe.insert(probe.end(), d.begin(), d.end());
        // The FCS bytes may be stuffed too.
        if (PackedSize(probe.data(), static_cast<int>(probe.size())) + 2 * VartekFrame::FcsSize > TSimFrame::BufSize)
            return Error(errData);  // the stuffed reply would not fit one frame
        return Reply{rMem, d};
    }
    case cmdSetMem: {
        // The data is a 4-byte address followed by at least one data byte.
        if (n < 5 || n - 4 > MaxMemBlock)
            return Error(errData);
        uint8_t* p = MemAt(U32(own), n - 4);
        if (!p)
            return Error(errData);
        std::memcpy(p, own + 4, static_cast<size_t>(n - 4));
        return Ok();
    }

    case cmdGetLocat: {
        // Cells are numbered from 1. A wrong data size leaves cell 0, which is rejected.
        int cell = exact(2) ? U16(own) : 0;
        if (cell < 1 || cell > static_cast<int>(mem.Cells.size()))
            return Error(errData);
        std::vector<uint8_t> d;
        Put16(d, cell);
        d.push_back(mem.Areas[static_cast<size_t>(cell - 1)]);
        return Reply{rLocat, d};
    }
    case cmdSetLocat: {
        int cell = exact(3) ? U16(own) : 0;
        if (cell < 1 || cell > static_cast<int>(mem.Cells.size()))
            return Error(errData);
        mem.Areas[static_cast<size_t>(cell - 1)] = own[2];
        return Ok();
    }

    case cmdGetAuth: {
        if (!exact(1))
            return Error(errData);
        // 255 returns slots 0..3.
        if (own[0] == 255)
            return AuthReply({0, 1, 2, 3});
        if (own[0] >= TSimMemory::Auths)
            return Error(errData);
        return AuthReply({own[0]});
    }
    case cmdSetAuth: {
        // Each 12-byte record holds a slot number, a level and the encoded code from offset 2. All
        // records are checked before any is stored. Levels 0..3 are allowed, and 255 deactivates a
        // slot. The change acts only after a restart.
        if (n == 0 || n % 12 != 0 || n / 12 > TSimMemory::Auths)
            return Error(errData);
        for (int i = 0; i < n; i += 12) {
            uint8_t lvl = own[i + 1];
            if (own[i] >= TSimMemory::Auths || (lvl > 3 && lvl != 255))
                return Error(errData);
        }
        std::vector<int> slots;
        for (int i = 0; i < n; i += 12) {
            auto& slot = mem.Auth[own[i]];
            slot.Level = own[i + 1];
            slot.Code = DecodeAuth(own + i, 2);
            slots.push_back(own[i]);
        }
        return AuthReply(slots);
    }

    case cmdGetIPList:
        if (!exact(0))
            return Error(errData);
        return Reply{rIPList, std::vector<uint8_t>(mem.IpList, mem.IpList + 32)};
    case cmdSetIPList:
        if (!exact(32))
            return Error(errData);
        std::memcpy(mem.IpList, own, 32);
        return Reply{rIPList, std::vector<uint8_t>(mem.IpList, mem.IpList + 32)};

    case cmdRestart: {
        if (!exact(1) || own[0] > 4)
            return Error(errData);
        if (settings.Faults.NoRestart)
            return Ok();
        // The host repeats an unanswered request as it was sent: the same
        // frame again is that repetition, not a second restart.
        std::vector<uint8_t> bytes(frame, frame + count);
        // An identical frame returns no reply and does not restart again, unless RepeatRestarts is
        // set.
        if (bytes == lastRestartFrame && !settings.Faults.RepeatRestarts)
            return Reply{};
        lastRestartFrame = bytes;
        Restart(own[0]);
        return Reply{};
    }

    case cmdGetVersion:
        if (!exact(0))
            return Error(errData);
        // The version is sent low byte first.
        return Reply{rVersion, {static_cast<uint8_t>(mem.Version & 0xFF), static_cast<uint8_t>(mem.Version >> 8)}};

    default: return Error(errCommand);
    }
}

TSimController::Reply TSimController::StateReply()
{
    // The data is 12 bytes: Csw, IoStat (2 bytes), IoStatEx, four reader modes, then the first and
    // last serial numbers.
    std::vector<uint8_t> d;
    d.push_back(mem.Csw);
    Put16(d, mem.IoStat);
    d.push_back(mem.IoStatEx);
    for (int r = 0; r < 4; ++r)
        d.push_back(mem.Modes[r]);
    Put16(d, mem.FirstSn());
    Put16(d, mem.LastSn());
    return Reply{rState, d};
}

TSimController::Reply TSimController::EventsReply(const uint8_t* own, int)
{
    int start = U16(own);
    int want = own[2];
    int size = static_cast<int>(mem.Journal.size());
    if (size == 0 || want == 0)
        return Error(errData);
    // The offset is taken modulo 65536, so requests across a wrap work. For example, FirstSn 65534
    // and start 1 give offset 3. A start before the first event becomes a large offset and is
    // rejected.
    int offset = (start - mem.FirstSn()) & 0xFFFF;
    if (offset >= size)
        return Error(errData);  // outside the journal
    int count = std::min({want, MaxEventsPerReply, size - offset});
    std::vector<uint8_t> d;
    Put16(d, start);
    for (int i = 0; i < count; ++i) {
        const auto& ev = mem.Journal[static_cast<size_t>(offset + i)];
        d.insert(d.end(), ev.begin(), ev.end());
    }
    return Reply{rEvents, d};
}

TSimController::Reply TSimController::CellsReply(int start, int count)
{
    int total = static_cast<int>(mem.Cells.size());
    if (start < 1 || start > total)
        return Error(errData);
    // A count of 0 asks for the configured batch size.
    int want = count == 0 ? settings.Batch : count;
    std::vector<uint8_t> d;
    Put16(d, start);
    // Start byte, then header and FCS bytes each possibly stuffed; PackedSize
    // takes the first byte of the cell number for a start byte, hence the 1.
    using namespace VartekFrame;
    int packed = 1 + 2 * (DataAt - AddrAt) + 2 * FcsSize + PackedSize(d.data(), 2) + 1;
    int taken = 0;
    for (int c = start; c <= total && taken < want; ++c) {
        const auto& cell = mem.Cells[static_cast<size_t>(c - 1)];
        // A defined cell takes 18 bytes, an empty one a single 0 byte. Filling stops at the first
        // cell that would exceed either the data limit or the stuffed frame size.
        int size = (cell[0] & 1) ? 18 : 1;
        int extra = 0;
        for (int i = 0; i < size; ++i)
            extra += NeedsEscape(cell[i]) ? 2 : 1;
        if (static_cast<int>(d.size()) + size > MaxReplyData || packed + extra > TSimFrame::BufSize)
            break;
        if (size == 18)
            d.insert(d.end(), cell.begin(), cell.end());
        else
            d.push_back(0);
        packed += extra;
        ++taken;
    }
    return Reply{rCells, d};
}

TSimController::Reply TSimController::SetCells(const uint8_t* own, int n)
{
    // The data is a 2-byte start cell followed by records whose size comes from bit 0 of their
    // first byte. Everything is validated before any cell is written.
    if (n < 3)
        return Error(errData);
    int start = U16(own);
    std::vector<std::pair<const uint8_t*, int>> recs;
    for (int at = 2; at < n;) {
        int size = (own[at] & 1) ? 18 : 1;
        if (at + size > n)
            return Error(errData);
        const uint8_t* r = own + at;
        if (size == 18) {
            // All-zero start bytes and all-0xFF end bytes mean no limit and skip date validation.
            bool noStart = r[5] == 0 && r[6] == 0 && r[7] == 0;
            bool noEnd = r[8] == 0xFF && r[9] == 0xFF && r[10] == 0xFF;
            if ((!noStart && !ValidDateBytes(r + 5)) || (!noEnd && !ValidDateBytes(r + 8)))
                return Error(errData);
        }
        recs.emplace_back(r, size);
        at += size;
    }
    // For example, start 10 with 3 records requires cells 10..12 to exist.
    if (start < 1 || start + static_cast<int>(recs.size()) - 1 > static_cast<int>(mem.Cells.size()))
        return Error(errData);
    for (size_t i = 0; i < recs.size(); ++i) {
        auto& cell = mem.Cells[static_cast<size_t>(start - 1) + i];
        // An empty record clears its cell entirely.
        cell.fill(0);
        if (recs[i].second == 18)
            std::memcpy(cell.data(), recs[i].first, 18);
    }
    return Ok();
}

TSimController::Reply TSimController::TimeReply()
{
    std::vector<uint8_t> d(6);
    PutTimeBytes(ClockNow(), d.data());
    return Reply{rTime, d};
}

TSimController::Reply TSimController::Table(int code, int recSize, int count, int first, int number,
                                            const uint8_t* base)
{
    std::vector<uint8_t> d;
    // Number 255 returns count records starting at first. Any other number returns that single
    // record if it is below count.
    if (number == 255) {
        for (int i = first; i < first + count; ++i)
            d.insert(d.end(), base + i * recSize, base + (i + 1) * recSize);
    } else if (number < count) {
        d.insert(d.end(), base + number * recSize, base + (number + 1) * recSize);
    } else {
        return Error(errData);
    }
    return Reply{code, d};
}

TSimController::Reply TSimController::SetRecords(int code, const uint8_t* own, int n, int recSize, int limit)
{
    if (n == 0 || n % recSize != 0 || n / recSize > limit)
        return Error(errData);
    for (int at = 0; at < n; at += recSize) {
        const uint8_t* r = own + at;
        // Byte 0 of each record is its index. A holiday with bit 0 set needs a valid date in bytes
        // 2..4.
        if (r[0] >= limit)
            return Error(errData);
        if (code == rHolidays && (r[1] & 1) && !ValidDateBytes(r + 2))
            return Error(errData);
    }
    uint8_t* base = code == rHolidays    ? &mem.Hol[0][0]
                    : code == rTimeZones ? &mem.Tz[0][0]
                    : code == rRdrCfg    ? &mem.Rdr[0][0]
                                         : &mem.Link[0][0];
    std::vector<uint8_t> echo;
    for (int at = 0; at < n; at += recSize) {
        uint8_t* slot = base + own[at] * recSize;
        std::memcpy(slot, own + at, static_cast<size_t>(recSize));
        // Fault: a defined holiday kept with a wrong (but valid) day.
        if (code == rHolidays && own[at] == settings.Faults.BadHoliday && (slot[1] & 1))
            slot[2] = static_cast<uint8_t>(slot[2] % 28 + 1);
        echo.insert(echo.end(), slot, slot + recSize);
    }
    return Reply{code, echo};
}

TSimController::Reply TSimController::NetReply() const
{
    // Matches the 12- or 16-byte size that SetNetCfg accepts.
    int size = mem.HasGateway() ? 16 : 12;
    return Reply{rNetCfg, std::vector<uint8_t>(mem.Net, mem.Net + size)};
}

TSimController::Reply TSimController::AuthReply(const std::vector<int>& slots) const
{
    std::vector<uint8_t> d;
    // Each slot contributes its index, its level and its encoded code.
    for (int s : slots) {
        d.push_back(static_cast<uint8_t>(s));
        d.push_back(mem.Auth[s].Level);
        uint8_t block[VartekFrame::AuthSize];
        EncodeAuth(mem.Auth[s].Code, block, 0);
        d.insert(d.end(), block, block + VartekFrame::AuthSize);
    }
    return Reply{rAuth, d};
}
