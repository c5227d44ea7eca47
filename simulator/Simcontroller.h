// One simulated controller: its memory and its answers. Bytes of a request
// frame go in, bytes of the reply (if any) come out; the transports around it
// only carry bytes.
#pragma once

#include "Datetime.h"
#include "Simclock.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

// Fault switches: each one breaks replies in a way the host must survive.
struct TSimFaults {
    int DropEvery = 0;            // every Nth reply is not sent (0: off)
    int DelayMs = 0;              // replies leave this much later
    int CorruptEvery = 0;         // every Nth reply carries a wrong FCS (0: off)
    int FromAddr = -1;            // replies carry this bus address instead of ours (-1: off)
    bool ShortState = false;      // state replies with 11 data bytes
    int ChunkSize = 0;            // replies leave in pieces of this many bytes (0: whole)
    int ChunkGapMs = 0;           // time between two pieces
    int64_t MemFlip = -1;         // memory reads return the byte at this address inverted (-1: off)
    bool NoRestart = false;       // a restart request is acknowledged and nothing restarts
    bool RepeatRestarts = false;  // a restart frame sent again restarts again (no repeat detection)
    int BadHoliday = -1;          // this holiday (0..31) is stored with another day of the month (-1: off)
};

struct TSimSettings {
    std::string Name;
    int Addr = 1;
    bool OldKind = false;     // 16 time zones, no version command
    int Version = 0x080F;     // low byte 15, high byte 8: network settings with gateway
    int Cells = 1000;         // TotalCards as delivered
    int Events = 1000;        // TotalEvents as delivered
    int Batch = 56;           // cells per GetCells with count 0
    int SilenceMs = 3000;     // a restart keeps the controller silent this long...
    int SilenceRequests = 0;  // ...or, when above 0, for this many requests
    std::string Mac;          // "00-1A-2B-3C-4D-5E"; empty: made from the address
    int SearchType = 3;       // device type in the search answer
    std::string AuthCode;     // non-empty: slot 0 administrator with this code, authorization on
    TSimFaults Faults;
};

// Who sent a request.
struct TSimPeer {
    bool Udp = false;
    std::string Ip;
};

// Bytes to send and when (the simulator's monotonic clock).
struct TSimOutput {
    std::vector<uint8_t> Bytes;
    int64_t DueMs = 0;
};

struct TSimAuthSlot {
    uint8_t Level = 255;  // 0 user, 1 power user, 2 administrator, 3 controller, 255 inactive
    std::string Code;
};

struct TSimPendingCard {
    uint32_t CardNum = 0;
    uint8_t RdrNum = 0;
    uint8_t EvCode = 0;
};

// The controller's memory, in the byte layouts of its replies.
struct TSimMemory {
    static constexpr int MaxCells = 20000;
    static constexpr int Readers = 4;
    static constexpr int Holidays = 32;
    static constexpr int TimeZones = 64;
    static constexpr int Links = 100;
    static constexpr int Auths = 4;
    static constexpr uint32_t FirmwareBase = 0xC0020000u;
    static constexpr uint32_t FirmwareSize = 0x40000u;
    static constexpr uint32_t RamBase = 0x20000000u;
    static constexpr uint32_t RamSize = 0x10000u;

    using Cell = std::array<uint8_t, 18>;   // reply record of a used cell
    using Event = std::array<uint8_t, 12>;  // date, time, code, device, data

    uint8_t Cfg[16] = {};
    uint8_t Rdr[Readers][10] = {};
    uint8_t Hol[Holidays][5] = {};
    uint8_t Tz[TimeZones][25] = {};
    uint8_t Link[Links][7] = {};
    uint8_t Net[16] = {};
    TSimAuthSlot Auth[Auths];
    uint8_t IpList[32] = {};
    std::vector<Cell> Cells;     // TotalCards entries; byte 0 bit 0 clear: free
    std::vector<uint8_t> Areas;  // location of each cell
    std::deque<Event> Journal;   // oldest first
    uint16_t NextSn = 1;         // serial number of the next event
    uint8_t Csw = 0;
    uint16_t IoStat = 0;  // bits 0-7 inputs, 8-11 relays 1-4
    uint8_t IoStatEx = 0;
    uint8_t Modes[Readers] = {1, 1, 1, 1};
    uint8_t InputMasks[4] = {};
    int64_t ClockOffsetMs = 0;  // controller clock minus host clock
    std::vector<uint8_t> Firmware;
    std::vector<uint8_t> Ram;
    int Version = 0x080F;
    bool OldKind = false;

    int TotalCards() const { return Cfg[12] | (Cfg[13] << 8); }
    int TotalEvents() const { return Cfg[14] | (Cfg[15] << 8); }
    int ZoneCount() const { return OldKind ? 16 : TimeZones; }
    bool HasGateway() const { return !OldKind && (Version & 0xFF) >= 15 && ((Version >> 8) & 0xFF) >= 8; }
    // Serial numbers of the oldest and newest events; both 0 when empty.
    uint16_t FirstSn() const;
    uint16_t LastSn() const;
};

class TSimController {
public:
    TSimController(const TSimSettings& settings, TSimClock& clock);

    const std::string& Name() const { return settings.Name; }
    int Addr() const { return settings.Addr; }
    const TSimSettings& Settings() const { return settings; }
    TSimFaults& Faults() { return settings.Faults; }
    void SetBatch(int cells);
    void SetSilence(int ms, int requests);

    // ---- transport side ----

    // A request frame (unpacked, intact, for our address) in; what goes back
    // out: nothing, or the stuffed reply, in pieces when chunked.
    std::vector<TSimOutput> Exchange(const uint8_t* frame, int count, const TSimPeer& peer);
    // Packed request in, packed reply out (empty when none); ignores delay and
    // chunking. For tests that need no transport.
    std::vector<uint8_t> ExchangePacked(const std::vector<uint8_t>& packed, const TSimPeer& peer = {});
    // Answer to a LAN search (stuffed frame); empty while silent.
    std::vector<uint8_t> SearchAnswer();
    // Where the controller is reached; its factory network settings follow.
    void SetEndpoint(const std::string& ip, int port);
    const std::string& EndpointIp() const { return endpointIp; }
    int EndpointPort() const { return endpointPort; }
    // A frame with a wrong FCS arrived for this controller.
    void NoteBadFrame() { ++badFrames; }

    // ---- operator side (control channel, tests) ----

    // A card at reader 0..3; facility -1 means the controller's own code.
    // Mode 8: journal event 40 (or 41 for a foreign facility); other modes: an
    // access request that polls report until AccessControl decides it.
    bool PresentCard(int reader, uint32_t number, int facility, std::string& error);
    // Appends to the journal (time: the controller clock); returns the serial.
    int AddEvent(int code, int device, uint32_t data);
    int AddEventAt(int code, int device, uint32_t data, TDateTime when);
    // Replaces the journal with count events numbered from first.
    void FillJournal(int first, int count, int code);
    void Restart(int type);
    TDateTime ClockNow();
    bool SetClock(TDateTime value);
    bool Silent();
    void ResetCounts();

    const std::map<int, int64_t>& Counts() const { return counts; }
    // Requests received of one command, and of every command.
    int64_t Count(int command) const
    {
        auto it = counts.find(command);
        return it == counts.end() ? 0 : it->second;
    }
    int64_t Requests() const
    {
        int64_t n = 0;
        for (const auto& [command, count] : counts)
            n += count;
        return n;
    }
    int64_t BadFrames() const { return badFrames; }
    int64_t Replies() const { return replies; }
    int64_t Restarts() const { return restarts; }
    const std::deque<TSimPendingCard>& Pending() const { return pending; }

    TSimMemory& Memory() { return mem; }
    const TSimMemory& Memory() const { return mem; }
    // After the memory was changed from outside (a file): sizes follow the
    // parameters and the settings in force are taken over.
    void MemoryChanged();

    // Factory contents of each part (what restarts reset to).
    void FactoryConfig();
    void FactoryAuth();
    void FactoryNet();

    // Pieces of memory the memory commands reach; null outside them.
    uint8_t* MemAt(uint32_t address, int size);

private:
    struct Reply {
        int code = -1;  // -1: nothing goes back
        std::vector<uint8_t> data;
    };

    Reply Handle(const uint8_t* frame, int count);
    Reply Error(int code) const;
    Reply Ok() const { return Reply{0, {}}; }
    std::vector<TSimOutput> Emit(const Reply& reply);

    Reply StateReply();
    Reply EventsReply(const uint8_t* own, int n);
    Reply CellsReply(int start, int count);
    Reply SetCells(const uint8_t* own, int n);
    Reply TimeReply();
    Reply Table(int code, int recSize, int count, int first, int number, const uint8_t* base);
    Reply SetRecords(int code, const uint8_t* own, int n, int recSize, int limit);
    Reply NetReply() const;
    Reply AuthReply(const std::vector<int>& slots) const;

    void ResizeCells();
    void TrimJournal();
    void Refresh();
    void TakeEffect();
    bool AuthRequired() const;
    bool IpAllowed(const std::string& ip) const;
    void PutTimeBytes(TDateTime value, uint8_t* out);

    TSimSettings settings;
    TSimClock& clock;
    TSimMemory mem;
    std::string endpointIp = "0.0.0.0";
    int endpointPort = 0;

    // Settings in force: written ones take effect at the next restart.
    struct Effective {
        uint8_t NetFlags = 0;
        TSimAuthSlot Auth[TSimMemory::Auths];
        uint8_t IpList[32] = {};
    } effective;

    std::deque<TSimPendingCard> pending;
    int64_t relayOffAt[4] = {0, 0, 0, 0};  // pulse ends, 0: none
    int64_t silentUntil = 0;
    int silentLeft = 0;
    std::vector<uint8_t> lastRestartFrame;
    std::map<int, int64_t> counts;
    int64_t badFrames = 0;
    int64_t replies = 0;
    int64_t restarts = 0;
};

// The minimum access level of a command: 0 user, 1 power user, 2 administrator.
int SimRequiredLevel(int command);
