#include "Vartekpoller.h"

#include "Sysutils.h"
#include "Vartekcapture.h"
#include "Vartekconv.h"
#include "Varteklist.h"
#include "Varteklistitem.h"
#include "Vartekrequest.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int MaxDataLen = 1024;
// Bytes kept behind a whole reply until it is judged.
constexpr int BacklogLimit = 8 * TVartekBase::BufSize;

}  // namespace

bool VartekReplyAccepted(int cmd, int reply)
{
    if (reply == VartekReplyCode::Error)
        return (cmd >= 0 && cmd <= 30) || cmd == VartekCmd::GetVersion;
    switch (cmd) {
    case VartekCmd::Poll: return reply == VartekReplyCode::State || reply == VartekReplyCode::AccessAck;
    case VartekCmd::GetEvents: return reply == VartekReplyCode::Events;
    case VartekCmd::AccessControl:
    case VartekCmd::MaskInputs:
    case VartekCmd::RelayCtl:
    case VartekCmd::SetRdrModes:
    case VartekCmd::SetCells:
    case VartekCmd::SetMem:
    case VartekCmd::SetLocat: return reply == VartekReplyCode::Ok;
    case VartekCmd::GetCells: return reply == VartekReplyCode::Cells;
    case VartekCmd::GetTime:
    case VartekCmd::SetTime: return reply == VartekReplyCode::Time;
    case VartekCmd::GetHolidays:
    case VartekCmd::SetHolidays: return reply == VartekReplyCode::Holidays;
    case VartekCmd::GetTimeZone:
    case VartekCmd::SetTimeZone: return reply == VartekReplyCode::TimeZones;
    case VartekCmd::GetRdrCfg:
    case VartekCmd::SetRdrCfg: return reply == VartekReplyCode::RdrCfg;
    case VartekCmd::GetCfg:
    case VartekCmd::SetCfg: return reply == VartekReplyCode::Cfg;
    case VartekCmd::GetNetCfg:
    case VartekCmd::SetNetCfg: return reply == VartekReplyCode::NetCfg;
    case VartekCmd::GetLink:
    case VartekCmd::SetLink: return reply == VartekReplyCode::Links;
    case VartekCmd::GetMem: return reply == VartekReplyCode::Mem;
    case VartekCmd::GetLocat: return reply == VartekReplyCode::Locat;
    case VartekCmd::GetAuth:
    case VartekCmd::SetAuth: return reply == VartekReplyCode::Auth;
    case VartekCmd::GetIPList:
    case VartekCmd::SetIPList: return reply == VartekReplyCode::IPList;
    case VartekCmd::GetVersion: return reply == VartekReplyCode::Version;
    default: return false;
    }
}

bool VartekTakenInSilence(int cmd)
{
    return cmd == VartekCmd::Restart;
}

namespace {

// Whether the command has a reply besides the error reply (a restart has
// none).
bool VartekReplyExpected(int cmd)
{
    for (const TVartekReplyLayout& layout : VartekReplyLayouts)
        if (layout.Code != VartekReplyCode::Error && VartekReplyAccepted(cmd, layout.Code))
            return true;
    return VartekReplyAccepted(cmd, VartekReplyCode::Ok);
}

}  // namespace

bool VartekReplyAnswers(const TVartekRequest& request, TVartekReply& reply)
{
    using namespace VartekFrame;
    const int cmd = request.GetBuf(CodeAt);
    const int code = reply.GetBuf(CodeAt);
    if (code == VartekReplyCode::Error)
        return true;
    const int own = request.GetDataLen() - AuthSize;
    const int len = reply.GetDataLen();
    // The first n bytes of the reply's data repeat the request's own: what
    // is too short to tell is left to the decoders.
    auto repeats = [&](int n) {
        if (own < n || len < n)
            return true;
        for (int i = 0; i < n; ++i)
            if (request.GetBuf(RequestOwnAt + i) != reply.GetBuf(DataAt + i))
                return false;
        return true;
    };
    switch (cmd) {
    case VartekCmd::GetCells:
    case VartekCmd::GetEvents:
    case VartekCmd::GetLocat: return repeats(2);  // first cell, first serial number, cell
    case VartekCmd::GetMem: return repeats(4);    // address
    case VartekCmd::GetHolidays:
    case VartekCmd::GetTimeZone:
    case VartekCmd::GetRdrCfg:
    case VartekCmd::GetLink:
    case VartekCmd::GetAuth: {
        // One record asked for by its number (the higher ones select whole
        // tables, as the controller defines): that record alone.
        if (own < 1 || request.GetBuf(RequestOwnAt) >= 252)
            return true;
        const TVartekReplyLayout* layout = VartekReplyLayout(code);
        if (!layout || layout->Record <= 0 || len == 0)
            return true;
        return len / layout->Record == 1 && repeats(1);
    }
    case VartekCmd::SetHolidays:
    case VartekCmd::SetTimeZone:
    case VartekCmd::SetRdrCfg:
    case VartekCmd::SetLink:
    case VartekCmd::SetAuth: return repeats(1);  // the echo starts with the first record written
    default: return true;
    }
}

std::string VartekMaskedRequestDump(TVartekRequest& request)
{
    // Walk the unpacked frame and stuff each byte again, so that the text
    // matches what went on the wire except for the masked bytes.
    bool wasPacked = request.GetPacked();
    request.SetPacked(false);
    int n = request.GetLength();
    using namespace VartekFrame;
    std::vector<bool> secret(n, false);
    for (int i = DataAt; i < RequestOwnAt && i < n; ++i)
        secret[i] = true;
    if (n > DataAt && request.GetBuf(CodeAt) == VartekCmd::SetAuth) {
        // Each record: number, level, then an authorization block.
        constexpr int record = 2 + AuthSize;
        for (int rec = RequestOwnAt; rec + record <= n - FcsSize; rec += record)
            for (int i = rec + 2; i < rec + record; ++i)
                secret[i] = true;
    }
    std::string s;
    for (int i = 0; i < n; ++i) {
        uint8_t b = request.GetBuf(i);
        bool stuffed = wasPacked && i > 0 && NeedsEscape(b);
        if (secret[i]) {
            s += stuffed ? "** ** " : "** ";
        } else if (stuffed) {
            s += "F3 " + ByteToHex(static_cast<uint8_t>(~b)) + " ";
        } else {
            s += ByteToHex(b) + " ";
        }
    }
    request.SetPacked(wasPacked);
    return s;
}

namespace {

// Reply dump for the log; authorization replies carry codes in a trivially
// reversible form, so their blocks are masked like those of requests.
std::string MaskedReplyDump(TVartekReply& reply)
{
    std::string s = reply.GetAsString();
    using namespace VartekFrame;
    if (reply.GetPacked() || reply.GetLength() < DataAt || reply.GetBuf(CodeAt) != VartekReplyCode::Auth)
        return s;
    constexpr int record = 2 + AuthSize;
    int dataEnd = std::min(reply.GetLength(), DataAt + reply.GetDataLen());
    for (int rec = DataAt; rec + record <= dataEnd; rec += record)
        for (int i = rec + 2; i < rec + record; ++i)
            s.replace(static_cast<size_t>(i) * 3, 2, "**");
    return s;
}

// Decodes the records of a list reply into an array of its capacity and
// hands each to the handler (when there is one); false when the reply does
// not decode.
template <class T, int Capacity, class Decode, class Handler>
bool FireEach(const Decode& decode, const Handler& handler, TVartekPoller* poller, int id)
{
    T items[Capacity];
    int count = 0;
    if (!decode(items, count))
        return false;
    for (int i = 0; i < count; ++i)
        if (handler)
            handler(poller, id, items[i]);
    return true;
}

// The same for a reply of one value.
template <class T, class Decode, class Handler>
bool FireOne(const Decode& decode, const Handler& handler, TVartekPoller* poller, int id)
{
    T value{};
    if (!decode(value))
        return false;
    if (handler)
        handler(poller, id, value);
    return true;
}

}  // namespace

TVartekPoller::TVartekPoller(const std::string& sign, TVartekList* registry)
    : Registry(registry), Group(std::make_unique<TVartekGroup>(sign))
{
    if (sign.rfind("COM:", 0) == 0)
        ChannelType = VartekChannel::Serial;
    else if (sign.rfind("UDP:", 0) == 0)
        ChannelType = VartekChannel::Udp;
    else
        ChannelType = VartekChannel::None;
}

TVartekPoller::~TVartekPoller()
{
    // Close the channel without touching the registry's entries: the
    // registry may already be gone when a poller is destroyed.
    Transport.reset();
    Active = false;
}

std::string TVartekPoller::GetSign() const
{
    return Group ? Group->Sign() : std::string();
}

int TVartekPoller::GetPortNum() const
{
    std::string sign = GetSign();
    int32_t v = 1;
    if (sign.size() < 4 || !TryStrToInt(sign.substr(4), v))
        return 1;
    return v;
}

void TVartekPoller::SetMaxError(int value)
{
    MaxError = VartekPollLimits::Clamp(value);
}
void TVartekPoller::SetMaxConnect(int value)
{
    MaxConnect = VartekPollLimits::Clamp(value);
}
void TVartekPoller::SetMaxTick(int value)
{
    MaxTick = VartekPollLimits::ClampTick(value);
}

void TVartekPoller::SetPortRange(int first, int count)
{
    PortFirst = first;
    PortCount = count > 0 ? count : 0;
}

void TVartekPoller::SetActive(bool value)
{
    if (value == Active)
        return;
    if (value) {
        OpenChannel();
        TickCount = 0;
        Received = 0;
        Reply.Clear();
        Backlog.clear();
    } else {
        Transport.reset();
        ChannelOpen = false;
    }
    Group->ResetAll();
    Active = value;
}

void TVartekPoller::OpenChannel()
{
    ChannelOpen = false;
    ChannelBusy = false;
    ChannelError.clear();
    ChannelPort = GetPortNum();
    Transport.reset();
    if (ChannelType == VartekChannel::None)
        return;
    // A UDP port taken by another program (a second instance with the same
    // settings) moves the channel on through its range, wrapping around.
    std::vector<int> ports{ChannelPort};
    const int own = ChannelPort;
    if (ChannelType == VartekChannel::Udp && PortCount > 1 && own >= PortFirst && own < PortFirst + PortCount)
        for (int i = 1; i < PortCount; ++i)
            ports.push_back(PortFirst + (own - PortFirst + i) % PortCount);
    TVartekChannelParams params;
    params.channelType = ChannelType;
    params.localAddress = LocalAddress;
    std::string error;
    for (int port : ports) {
        params.portNum = port;
        error.clear();
        Transport = TransportFactory ? TransportFactory(params, error) : MakeSystemTransport(params, error);
        ChannelBusy = !error.empty() && Transport && Transport->PortInUse();
        if (!ChannelBusy)
            break;
        Log("channel not open: " + error);
    }
    if (error.empty()) {
        ChannelOpen = true;
        ChannelPort = params.portNum;
        if (ChannelPort != own)
            Log("local port " + std::to_string(own) + " taken, on port " + std::to_string(ChannelPort));
    } else {
        ChannelError = ChannelBusy && ports.size() > 1 ? "UDP ports " + std::to_string(PortFirst) + ".." +
                                                             std::to_string(PortFirst + PortCount - 1) + " all in use"
                                                       : error;
        if (!ChannelBusy || ports.size() > 1)
            Log("channel not open: " + ChannelError);
    }
    if (!Transport)
        return;
    // What waits at the port now came before this link: late replies to
    // requests of a link closed a moment ago. Dropped unread.
    Transport->Drain();
    Transport->OnDatagram = [this](TVartekTransport* sender, const uint8_t* data, int count, const std::string& ip,
                                   int port) { OnDatagram(sender, data, count, ip, port); };
}

void TVartekPoller::Reload()
{
    bool was = Active;
    if (was)
        SetActive(false);
    Group->Load(Registry);
    if (was)
        SetActive(true);
}

void TVartekPoller::SetList(TVartekList* registry)
{
    if (registry == Registry)
        return;
    Registry = registry;
    Reload();
}

void TVartekPoller::DrainChannel()
{
    if (Active && Transport)
        Transport->Drain();
}

int TVartekPoller::Descriptor() const
{
    return Transport ? Transport->Descriptor() : -1;
}

int TVartekPoller::WatchDescriptor() const
{
    return Transport ? Transport->WatchDescriptor() : -1;
}

void TVartekPoller::Log(const std::string& message) const
{
    if (LogFile->Enabled())
        LogFile->Write(GetSign(), message);
}

void TVartekPoller::SetLog(std::shared_ptr<TVartekLog> log)
{
    if (log)
        LogFile = std::move(log);
}

std::string TVartekPoller::ReplyDump()
{
    return MaskedReplyDump(Reply);
}

bool TVartekPoller::Tick(bool counted)
{
    if (!Active || Group->GetCount() == 0)
        return false;
    TVartekLogTick logTick(*LogFile);
    // A step run by arriving data takes it in itself.
    if (!Watched || !counted)
        DrainChannel();
    TVartekListItem* entry = Group->Current();
    if (!entry)
        return false;
    if (!entry->Current()) {
        // A step run by arriving data leaves a poll of our own to the timer.
        if (!counted && OwnPollNext(entry))
            return false;
        TickCount = 0;
        Reply.Clear();
        Backlog.clear();
        entry->NextRequest();
        if (!entry->Current())
            return false;
        Send(entry);
        return true;
    }

    int n = ReadReply();
    if (n == 0 && counted && Watched && TickCount + 1 >= MaxTick) {
        // The host may not have drained yet: look once before giving up.
        DrainChannel();
        n = ReadReply();
    }
    if (n < 0)
        return false;  // still transmitting; not counted
    if (n > 0) {
        // Replies to our own polls pace nothing: a controller answering each
        // poll with something that moves no transfer (an access request
        // waiting for a decision) would otherwise be polled at wire speed.
        // A clock reading of our own stands in for a poll: the poll follows.
        const bool answeredOwnPoll = entry->CurrentIsOwnPoll && entry->Current()->GetCode() == VartekCmd::Poll;
        // A reply to an earlier request is dropped and the wait for this
        // one goes on, its ticks counted from the request as before.
        const uint64_t replies = entry->Replies;
        TJudged judged = JudgeReply(entry);
        while (judged == TJudged::Stale && NextInBacklog())
            judged = JudgeReply(entry);
        if (judged == TJudged::Done && FollowUps && !FollowedUp && entry->Replies != replies &&
            entry->Online == 1 && entry->Current() && !entry->CurrentIsOwnPoll) {
            FollowedUp = true;
            TickCount = 0;
            Reply.Clear();
            Backlog.clear();
            Send(entry);
            return true;
        }
        if (judged == TJudged::Done) {
            NextController(!counted && answeredOwnPoll);
            return true;
        }
        if (judged == TJudged::Incomplete) {
            TickCount = 0;
            return true;
        }
        if (!counted || ++TickCount < MaxTick)
            return true;
        TimeOut(entry);
        NextController();
        return true;
    }
    if (!counted || ++TickCount < MaxTick)
        return false;
    TimeOut(entry);
    NextController();
    return true;
}

int TVartekPoller::ReadReply()
{
    if (ChannelType == VartekChannel::Serial) {
        if (Transport && Transport->OutQueue() > 0)
            return -1;
        int n = Transport ? Transport->InQueue() : 0;
        if (n <= 0)
            return n;
        uint8_t buf[TVartekBase::BufSize];
        int got = Transport->Read(buf, std::min(n, TVartekBase::BufSize));
        int before = Reply.GetLength();
        if (got > 0)
            Reply.Acquire(buf, got);
        return Reply.GetLength() == before ? 0 : n;
    }
    if (ChannelType == VartekChannel::Udp) {
        int n = Received;
        Received = 0;
        return n;
    }
    return 0;
}

TVartekPoller::TJudged TVartekPoller::JudgeReply(TVartekListItem* entry)
{
    // Bytes after the first frame (the next datagram, more of the line) wait
    // in the backlog: the first frame is judged alone.
    const uint8_t* held = Reply.GetPtr();
    for (int i = 1; i < Reply.GetLength() && Reply.GetPacked(); ++i) {
        if (held[i] != VartekFrame::ReplyStart)
            continue;
        Backlog.insert(Backlog.begin(), held + i, held + Reply.GetLength());
        TVartekReply first;
        first.Acquire(held, i);
        Reply = first;
        break;
    }
    Reply.SetPacked(false);
    TVartekRequest* request = entry->Current();
    if (Reply.GetValid()) {
        if (Reply.GetBuf(VartekFrame::AddrAt) == request->GetBuf(VartekFrame::AddrAt)) {
            // A request answered only by an error reply (a restart) has no
            // earlier reply to take for its own: anything else from the
            // controller counts against it as ever.
            const bool accepted = VartekReplyAccepted(request->GetCode(), Reply.GetCode());
            if (accepted ? !VartekReplyAnswers(*request, Reply) : VartekReplyExpected(request->GetCode())) {
                // Intact, from this controller, but late: it answers an
                // earlier request (one given up on, or of a link before).
                ++StaleCount;
                if (Logging())
                    Log(">> " + ReplyDump() + "stale");
                Capture(entry, accepted ? TVartekCaptureVerdict::Stale : TVartekCaptureVerdict::NotAccepted, &Reply);
                return TJudged::Stale;
            }
            if (Logging())
                Log(">> " + ReplyDump());
            Capture(entry, TVartekCaptureVerdict::Good, &Reply);
            ++entry->Replies;
            MarkOnline(entry);
            Process(entry);
        } else {
            if (Logging())
                Log(">> " + ReplyDump() + "bad address");
            Capture(entry, TVartekCaptureVerdict::BadAddress, &Reply);
            ++entry->BadFrames;
            Error(entry);
        }
    } else if (Reply.GetIncomplete()) {
        if (Reply.GetDataLen() <= MaxDataLen && Backlog.empty()) {
            Reply.SetPacked(true);
            return TJudged::Incomplete;  // the rest comes with a later tick
        }
        // Too long to be a reply, or cut short by the start of another.
        if (Logging())
            Log(">> " + ReplyDump() + "bad data len");
        Capture(entry, TVartekCaptureVerdict::BadLength, &Reply);
        ++entry->BadFrames;
        Error(entry);
    } else {
        if (Logging())
            Log(">> " + ReplyDump() + "bad CRC");
        Capture(entry, TVartekCaptureVerdict::BadFcs, &Reply);
        ++entry->BadFrames;
        Error(entry);
    }
    return TJudged::Done;
}

bool TVartekPoller::NextInBacklog()
{
    Reply.Clear();
    if (Backlog.empty())
        return false;
    // The backlog may hold more than the buffer: the rest stays for later.
    const int take = std::min<int>(static_cast<int>(Backlog.size()), TVartekBase::BufSize);
    Reply.Acquire(Backlog.data(), take);
    Backlog.erase(Backlog.begin(), Backlog.begin() + take);
    return Reply.GetLength() > 0;
}

void TVartekPoller::MarkOnline(TVartekListItem* entry)
{
    entry->NoAnswerCount = 0;
    entry->ErrorCount = 0;
    if (entry->Online != 1) {
        entry->Online = 1;
        if (Ev().OnComm)
            Ev().OnComm(this, entry->Id, 1);
    }
}

void TVartekPoller::TimeOut(TVartekListItem* entry)
{
    if (Reply.GetLength() > 0) {
        Reply.SetPacked(false);
        if (Logging())
            Log(">> " + ReplyDump() + "not complete on " + std::to_string(TickCount) + " tick");
        Capture(entry, TVartekCaptureVerdict::Incomplete, &Reply);
    } else {
        if (Logging())
            Log(">> not answer on " + std::to_string(TickCount) + " tick");
        Capture(entry, TVartekCaptureVerdict::NoAnswer, nullptr);
        // A controller answers a restart only to refuse it; silence means it
        // took it, and the same frame again would restart it again.
        TVartekRequest* request = entry->Current();
        if (request && VartekTakenInSilence(request->GetCode())) {
            std::unique_ptr<TVartekRequest> ended = std::move(entry->CurrentRequest);
            entry->CurrentIsOwnPoll = false;
            if (Ev().OnUnanswered)
                Ev().OnUnanswered(this, entry->Id, ended.get());
        }
    }
    ++entry->Timeouts;
    NoAnswer(entry);
}

bool TVartekPoller::OwnPollNext(const TVartekListItem* entry)
{
    return entry->AutoPoll && entry->StatusQueue.IsEmpty() && entry->CommandQueue.IsEmpty();
}

void TVartekPoller::NextController(bool pollWaits)
{
    FollowedUp = false;
    TickCount = 0;
    Reply.Clear();
    // What came after the reply came before the next request: not its reply.
    Backlog.clear();
    Group->Next();
    TVartekListItem* entry = Group->Current();
    if (!entry)
        return;
    if (!entry->Current())
        entry->NextRequest();
    if (!entry->Current())
        return;
    // With a request queued behind it, the poll goes: what is queued follows.
    if (pollWaits && entry->CurrentIsOwnPoll && OwnPollNext(entry)) {
        // The next timer tick builds it again and sends it.
        entry->SetCurrent(nullptr);
        return;
    }
    Send(entry);
}

void TVartekPoller::Send(TVartekListItem* entry)
{
    TVartekRequest* request = entry->Current();
    if (Ev().OnRequest)
        Ev().OnRequest(this, entry->Id, request);
    request = entry->Current();  // a handler may not replace it, but be safe
    if (!request)
        return;
    request->SetPacked(true);
    if (ChannelType != VartekChannel::None && Transport) {
        bool invalidHost = false;
        Transport->Send(request->GetPtr(), request->GetLength(), entry->IPAddr, entry->Port, invalidHost);
        if (invalidHost)
            Log("invalid UDP host");
    }
    if (Logging())
        Log("<< " + VartekMaskedRequestDump(*request));
    Capture(entry, TVartekCaptureVerdict::Sent, request);
}

void TVartekPoller::Process(TVartekListItem* entry)
{
    TVartekRequest* request = entry->Current();
    int replyCode = Reply.GetCode();
    if (request && Reply.GetBuf(VartekFrame::AddrAt) == request->GetBuf(VartekFrame::AddrAt) &&
        VartekReplyAccepted(request->GetCode(), replyCode)) {
        bool processed = false;
        if (Ev().OnReply)
            Ev().OnReply(this, entry->Id, &Reply, processed);
        if (!processed)
            Dispatch(entry, request);
    } else {
        Error(entry);
    }
    entry->NextRequest();
}

void TVartekPoller::ReleaseAckFilter(TVartekListItem* entry, TVartekRequest* request)
{
    TVartekAccessAck ack;
    if (request && request->GetAccessAck(ack))
        entry->AckFilter.UnCheck(ack.CardNum, ack.RdrNum);
}

void TVartekPoller::Dispatch(TVartekListItem* entry, TVartekRequest* request)
{
    const TVartekEvents& ev = Ev();
    const int id = entry->Id;
    bool ok = true;
    switch (Reply.GetCode()) {
    case VartekReplyCode::Ok:
        ReleaseAckFilter(entry, request);
        if (ev.OnOk)
            ev.OnOk(this, id, request);
        break;
    case VartekReplyCode::State: {
        // Any other length: the device speaks another protocol.
        if (Reply.GetDataLen() != VartekReplyLayout(VartekReplyCode::State)->Head) {
            if (ev.OnError)
                ev.OnError(this, id, -1, request);
            ok = false;
            break;
        }
        TVartekState state;
        if ((ok = Reply.AsState(state))) {
            entry->AckFilter.CheckCounts();
            if (ev.OnState)
                ev.OnState(this, id, state);
        }
        break;
    }
    case VartekReplyCode::Events:
        ok = FireEach<TVartekEvent, VartekCapacity::Events>(
            [&](auto* items, int& count) { return Reply.AsEvents(items, count); }, ev.OnEvent, this, id);
        break;
    case VartekReplyCode::AccessAck: {
        TVartekAccessAck ack;
        if ((ok = Reply.AsAccessAck(ack)) && entry->AckFilter.Check(ack.CardNum, ack.RdrNum) && ev.OnAccessAck)
            ev.OnAccessAck(this, id, ack);
        break;
    }
    case VartekReplyCode::Cells: {
        TVartekCellData items[VartekCapacity::Cells];
        int cellNum = 0, count = 0;
        if ((ok = Reply.AsCells(cellNum, items, count)))
            for (int i = 0; i < count; ++i)
                if (ev.OnCell)
                    ev.OnCell(this, id, cellNum + i, items[i]);
        break;
    }
    case VartekReplyCode::Time:
        ok = FireOne<TDateTime>([&](auto& value) { return Reply.AsTime(value); }, ev.OnTime, this, id);
        break;
    case VartekReplyCode::Holidays:
        ok = FireEach<TVartekHolidayData, VartekCapacity::Holidays>(
            [&](auto* items, int& count) { return Reply.AsHolidays(items, count); }, ev.OnHoliday, this, id);
        break;
    case VartekReplyCode::TimeZones:
        ok = FireEach<TVartekTzData, VartekCapacity::TimeZones>(
            [&](auto* items, int& count) { return Reply.AsTimeZones(items, count); }, ev.OnTimeZone, this, id);
        break;
    case VartekReplyCode::RdrCfg:
        ok = FireEach<TVartekRdrCfgData, VartekCapacity::Readers>(
            [&](auto* items, int& count) { return Reply.AsRdrCfg(items, count); }, ev.OnRdrCfg, this, id);
        break;
    case VartekReplyCode::Cfg:
        ok = FireOne<TVartekCfgData>([&](auto& value) { return Reply.AsCfg(value); }, ev.OnCfg, this, id);
        break;
    case VartekReplyCode::Links:
        ok = FireEach<TVartekLinkData, VartekCapacity::Links>(
            [&](auto* items, int& count) { return Reply.AsLinks(items, count); }, ev.OnLink, this, id);
        break;
    case VartekReplyCode::Mem: {
        uint8_t data[VartekCapacity::Mem];
        long memaddr = 0;
        int size = 0;
        if ((ok = Reply.AsMem(memaddr, data, size)) && ev.OnMem)
            ev.OnMem(this, id, memaddr, data, size);
        break;
    }
    case VartekReplyCode::Auth:
        ok = FireEach<TVartekAuthData, VartekCapacity::Auths>(
            [&](auto* items, int& count) { return Reply.AsAuth(items, count); }, ev.OnAuth, this, id);
        break;
    case VartekReplyCode::IPList:
        ok = FireOne<TVartekIpList>([&](auto& value) { return Reply.AsIPList(value); }, ev.OnIPList, this, id);
        break;
    case VartekReplyCode::Locat: {
        int cell = 0, area = 0;
        if ((ok = Reply.AsLocat(cell, area)) && ev.OnLocat)
            ev.OnLocat(this, id, cell, area);
        break;
    }
    case VartekReplyCode::Error: {
        int error = 0;
        if ((ok = Reply.AsError(error))) {
            ReleaseAckFilter(entry, request);
            if (ev.OnError)
                ev.OnError(this, id, error, request);
        }
        break;
    }
    case VartekReplyCode::NetCfg:
        ok = FireOne<TVartekNetData>([&](auto& value) { return Reply.AsNetCfg(value); }, ev.OnNetCfg, this, id);
        break;
    case VartekReplyCode::Version:
        ok = FireOne<long>([&](auto& value) { return Reply.AsVersion(value); }, ev.OnVersion, this, id);
        break;
    default: ok = false; break;
    }
    if (!ok)
        Error(entry);
}

void TVartekPoller::Error(TVartekListItem* entry)
{
    ++entry->ErrorCount;
    if (entry->ErrorCount <= MaxError || entry->Online == 0)
        return;
    if (Logging())
        Log("************* DISCONNECT BY MAX ERROR " + std::to_string(entry->ErrorCount) + " ************");
    entry->Reset();
    entry->Online = 0;
    if (Ev().OnComm)
        Ev().OnComm(this, entry->Id, 0);
}

void TVartekPoller::NoAnswer(TVartekListItem* entry)
{
    ++entry->NoAnswerCount;
    if (entry->NoAnswerCount < MaxConnect)
        return;
    if (entry->Online == 0) {
        entry->NoAnswerCount = MaxConnect;
        return;
    }
    if (Logging())
        Log("************* DISCONNECT BY MAX CONNECT " + std::to_string(entry->NoAnswerCount) + " ************");
    entry->Reset();
    entry->Online = 0;
    entry->NoAnswerCount = MaxConnect;
    if (Ev().OnComm)
        Ev().OnComm(this, entry->Id, 0);
}

void TVartekPoller::OnDatagram(TVartekTransport* sender, const uint8_t* data, int count, const std::string& fromIp,
                               int /*fromPort*/)
{
    if (sender != Transport.get())
        return;
    TVartekListItem* entry = Group->Current();
    if (!entry || fromIp != entry->IPAddr)
        return;
    const int size = std::min(count, TVartekBase::BufSize);
    if (Reply.GetPacked()) {
        // Once a whole frame is held, more datagrams wait behind it: it may
        // be a late one, and the right reply right after it.
        if (Reply.GetLength() > 0 && !Reply.GetIncomplete()) {
            if (Backlog.size() + size_t(size) <= size_t(BacklogLimit)) {
                Backlog.insert(Backlog.end(), data, data + size);
                Received += size;
            }
        } else {
            int before = Reply.GetLength();
            Reply.Acquire(data, size);
            if (Reply.GetLength() > before)
                Received += size;
        }
    }
    if (Ev().OnDataReceived) {
        try {
            Ev().OnDataReceived(this);
        } catch (...) {
            // Errors of this notification are dropped by design.
        }
    }
}
