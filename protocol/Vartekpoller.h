// Drives one channel (a serial port or a local UDP port): serves the
// controllers of its group in turn, one request at a time, inside Tick.
#pragma once

#include "Vartekevents.h"
#include "Vartekgroup.h"
#include "Varteklog.h"
#include "Vartekreply.h"
#include "Vartektransport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TVartekCapture;
enum class TVartekCaptureVerdict : uint8_t;
class TVartekList;
class TVartekListItem;
class TVartekRequest;

// How long a poller bears with a controller, and the range a setting of it
// is clamped to: errors in a row before it is offline, ticks without an
// answer, unanswered requests before it is offline. The ticks of a wait go
// further: a long wait for a slow controller at a short timer period.
namespace VartekPollLimits {
constexpr int MaxError = 10;
constexpr int MaxConnect = 3;
constexpr int MaxTick = 10;
constexpr int Lowest = 1;
constexpr int Highest = 100;
constexpr int HighestTick = 10000;
constexpr int Clamp(int value)
{
    return value < Lowest ? Lowest : value > Highest ? Highest : value;
}
constexpr int ClampTick(int value)
{
    return value < Lowest ? Lowest : value > HighestTick ? HighestTick : value;
}
}  // namespace VartekPollLimits

class TVartekPoller {
public:
    TVartekPoller(const std::string& sign, TVartekList* registry);
    TVartekPoller(const TVartekPoller&) = delete;
    TVartekPoller& operator=(const TVartekPoller&) = delete;
    virtual ~TVartekPoller();

    // One polling step: at most one read, one check and one send. A step
    // that is not counted (run because data arrived, not by the timer)
    // never advances the count of ticks without an answer. True when the
    // step took a reply's bytes in or sent a request.
    bool Tick(bool counted = true);

    bool GetActive() const { return Active; }
    void SetActive(bool value);
    // Reloads the group from the registry (controllers reset).
    void Reload();
    void SetList(TVartekList* registry);
    std::string GetSign() const;
    int GetPortNum() const;
    int GetChannelType() const { return ChannelType; }

    int GetMaxError() const { return MaxError; }
    int GetMaxConnect() const { return MaxConnect; }
    int GetMaxTick() const { return MaxTick; }
    void SetMaxError(int value);
    void SetMaxConnect(int value);
    void SetMaxTick(int value);

    TVartekGroup* GetGroup() const { return Group.get(); }
    int GetTickCount() const { return TickCount; }
    // Replies dropped because they answer an earlier request.
    int GetStaleCount() const { return StaleCount; }
    // A request queued while a reply was handled (the events a state
    // announced) goes to the same controller at once, once a turn, instead
    // of waiting for the controller's next turn. Off by default: a host that
    // only polls gains nothing from it.
    void SetFollowUps(bool value) { FollowUps = value; }
    bool GetFollowUps() const { return FollowUps; }

    // Local UDP ports a channel may take, first and count (the component's
    // BasePort and PortRange); count 0: only the port of the sign.
    void SetPortRange(int first, int count);
    // The channel as the last activation left it: open or not, the port it
    // took (a UDP channel whose port is taken moves on to the next free port
    // of its range), whether every port tried was taken, and why it did not
    // open. A channel that did not open stays deaf: its controllers time out.
    bool GetChannelOpen() const { return ChannelOpen; }
    int GetChannelPort() const { return ChannelPort; }
    bool GetChannelBusy() const { return ChannelBusy; }
    const std::string& GetChannelError() const { return ChannelError; }

    // Handlers; when Shared is set (by the interface component) they are read
    // from there, so a handler set on the component reaches every poller.
    TVartekEvents Events;
    const TVartekEvents* Shared = nullptr;

    // The log, shared with the interface component that made the poller
    // (one lookup of the file per tick for all its pollers).
    void SetLogDir(const std::string& dir) { LogFile->SetDir(dir); }
    void SetLog(std::shared_ptr<TVartekLog> log);
    TVartekLog& GetLog() const { return *LogFile; }
    // Address the UDP socket binds (tests bind loopback only).
    std::string LocalAddress = "0.0.0.0";
    // Channel maker; default the system's serial port and UDP socket.
    TVartekTransportFactory TransportFactory;

    // UDP: deliver waiting datagrams now (a host loop watching Descriptor()).
    void DrainChannel();
    int Descriptor() const;
    // Set by a host that watches Descriptor() and drains when it is readable:
    // a tick then reads the socket only before it gives up on a reply.
    void SetWatched(bool value) { Watched = value; }
    bool GetWatched() const { return Watched; }
    // Readable when the controller answers: the UDP socket or the serial line.
    int WatchDescriptor() const;

    // Writes one log line (when the log file exists).
    void Log(const std::string& message) const;
    // Whether lines go anywhere now (build costly ones only then).
    bool Logging() const { return LogFile->Enabled(); }

    // Packet capture of the frames of this channel; null: none.
    std::shared_ptr<TVartekCapture> CaptureFile;

private:
    const TVartekEvents& Ev() const { return Shared ? *Shared : Events; }

    void Send(TVartekListItem* entry);
    // Pieces of Tick: the bytes that came since the last tick (-1 while a
    // serial channel is still transmitting), the verdict on a reply (false
    // while it is incomplete), the online state, the end of waiting.
    int ReadReply();
    enum class TJudged { Incomplete, Done, Stale };
    TJudged JudgeReply(TVartekListItem* entry);
    // After a stale reply: the bytes that came after it, as the next reply;
    // false when there are none.
    bool NextInBacklog();
    void OpenChannel();
    void MarkOnline(TVartekListItem* entry);
    void TimeOut(TVartekListItem* entry);
    // Moves to the next controller and sends its request; when pollWaits,
    // a poll of the entry's own is left for the next timer tick.
    void NextController(bool pollWaits = false);
    // The entry's next request would be a poll of its own.
    static bool OwnPollNext(const TVartekListItem* entry);
    void Process(TVartekListItem* entry);
    void Dispatch(TVartekListItem* entry, TVartekRequest* request);
    void Error(TVartekListItem* entry);
    void NoAnswer(TVartekListItem* entry);
    void ReleaseAckFilter(TVartekListItem* entry, TVartekRequest* request);
    void OnDatagram(TVartekTransport* sender, const uint8_t* data, int count, const std::string& fromIp, int fromPort);
    std::string ReplyDump();
    // The frame is the request (verdict Sent) or the reply.
    void Capture(TVartekListItem* entry, TVartekCaptureVerdict verdict, const TVartekBase* frame);

    bool Active = false;
    int MaxError = VartekPollLimits::MaxError;
    int MaxConnect = VartekPollLimits::MaxConnect;
    int MaxTick = VartekPollLimits::MaxTick;
    int ChannelType = VartekChannel::None;
    std::unique_ptr<TVartekTransport> Transport;
    TVartekList* Registry = nullptr;
    std::unique_ptr<TVartekGroup> Group;
    TVartekReply Reply;
    // Bytes that came after a whole reply, judged when that one was stale.
    std::vector<uint8_t> Backlog;
    int StaleCount = 0;
    int PortFirst = 0;
    int PortCount = 0;
    bool ChannelOpen = false;
    bool ChannelBusy = false;
    int ChannelPort = 0;
    std::string ChannelError;
    int Received = 0;
    int TickCount = 0;
    bool Watched = false;
    bool FollowUps = false;
    bool FollowedUp = false;  // the current controller has had its follow-up this turn
    std::shared_ptr<TVartekLog> LogFile = std::make_shared<TVartekLog>();
};

// Accepted reply codes of a command.
bool VartekReplyAccepted(int commandCode, int replyCode);

// Commands a controller carries out without a reply (a restart): one that
// had no answer within its wait ends there and is never sent again.
bool VartekTakenInSilence(int commandCode);

// Whether an intact reply of an accepted code answers this request and not
// an earlier one: cells or events from the start asked for, memory from the
// address asked for, the record of the number asked for (or written). False
// for a late reply to another request.
bool VartekReplyAnswers(const TVartekRequest& request, TVartekReply& reply);

// Dump of a packed request for the log, with the authorization blocks
// (which reveal the codes) shown as "**".
std::string VartekMaskedRequestDump(TVartekRequest& request);
