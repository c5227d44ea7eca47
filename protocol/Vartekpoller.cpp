#include "Vartekpoller.h"

#include "Sysutils.h"
#include "Vartekconv.h"
#include "Varteklist.h"
#include "Varteklistitem.h"
#include "Vartekrequest.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

int Clamp100(int v)
{
    return std::clamp(v, 1, 100);
}

constexpr int MaxDataLen = 1024;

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

std::string VartekMaskedRequestDump(TVartekRequest& request)
{
    // Walk the unpacked frame and stuff each byte again, so that the text
    // matches what went on the wire except for the masked bytes.
    bool wasPacked = request.GetPacked();
    request.SetPacked(false);
    int n = request.GetLength();
    std::vector<bool> secret(n, false);
    for (int i = 5; i < 15 && i < n; ++i)
        secret[i] = true;
    if (n > 5 && request.GetBuf(4) == VartekCmd::SetAuth) {
        // Each record: number, level, then a 10-byte block.
        for (int rec = 15; rec + 12 <= n - 2; rec += 12)
            for (int i = rec + 2; i < rec + 12; ++i)
                secret[i] = true;
    }
    std::string s;
    for (int i = 0; i < n; ++i) {
        uint8_t b = request.GetBuf(i);
        bool stuffed = wasPacked && i > 0 && (b == 0xF1 || b == 0xF2 || b == 0xF3);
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
    if (reply.GetPacked() || reply.GetLength() < 5 || reply.GetBuf(4) != VartekReplyCode::Auth)
        return s;
    int dataEnd = std::min(reply.GetLength(), 5 + reply.GetDataLen());
    for (int rec = 5; rec + 12 <= dataEnd; rec += 12)
        for (int i = rec + 2; i < rec + 12; ++i)
            s.replace(static_cast<size_t>(i) * 3, 2, "**");
    return s;
}

}  // namespace

TVartekPoller::TVartekPoller(const std::string& sign, TVartekList* registry)
    : Registry(registry), Group(std::make_unique<TVartekGroup>(sign))
{
    if (sign.rfind("COM:", 0) == 0)
        ChannelType = 1;
    else if (sign.rfind("UDP:", 0) == 0)
        ChannelType = 2;
    else
        ChannelType = 0;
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

void TVartekPoller::SetMaxError(int value) { MaxError = Clamp100(value); }
void TVartekPoller::SetMaxConnect(int value) { MaxConnect = Clamp100(value); }
void TVartekPoller::SetMaxTick(int value) { MaxTick = Clamp100(value); }

void TVartekPoller::SetActive(bool value)
{
    if (value == Active)
        return;
    if (value) {
        TVartekChannelParams params;
        params.channelType = ChannelType;
        params.portNum = GetPortNum();
        params.localAddress = LocalAddress;
        std::string error;
        if (ChannelType != 0) {
            Transport = TransportFactory ? TransportFactory(params, error)
                                         : MakeSystemTransport(params, error);
            if (!error.empty())
                Log("channel not open: " + error);
            if (Transport)
                Transport->OnDatagram = [this](TVartekTransport* sender, const uint8_t* data, int count,
                                               const std::string& ip, int port) {
                    OnDatagram(sender, data, count, ip, port);
                };
        }
        TickCount = 0;
        Received = 0;
        Reply.Clear();
    } else {
        Transport.reset();
    }
    Group->ResetAll();
    Active = value;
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

void TVartekPoller::Log(const std::string& message) const
{
    if (LogDir.empty())
        return;
    std::string path = LogDir + "/vartek.log";
    // Never created by us: the operator switches logging on by creating it.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return;
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm lt{};
    time_t t = tv.tv_sec;
    localtime_r(&t, &lt);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d:%03d: ", lt.tm_hour, lt.tm_min, lt.tm_sec,
                  int(tv.tv_usec / 1000));
    std::string line = stamp + GetSign() + " - " + message + "\r\n";
    ssize_t ignored = ::write(fd, line.data(), line.size());
    (void)ignored;
    ::close(fd);
}

std::string TVartekPoller::ReplyDump()
{
    return MaskedReplyDump(Reply);
}

void TVartekPoller::Tick()
{
    if (!Active || Group->GetCount() == 0)
        return;
    DrainChannel();
    TVartekListItem* entry = Group->Current();
    if (!entry)
        return;
    if (!entry->Current()) {
        TickCount = 0;
        Reply.Clear();
        entry->NextRequest();
        if (!entry->Current())
            return;
        Send(entry);
        return;
    }

    int n = 0;
    if (ChannelType == 1) {
        if (Transport && Transport->OutQueue() > 0)
            return;  // still transmitting; not counted
        n = Transport ? Transport->InQueue() : 0;
        if (n > 0) {
            uint8_t buf[TVartekBase::BufSize];
            int got = Transport->Read(buf, std::min(n, TVartekBase::BufSize));
            int before = Reply.GetLength();
            if (got > 0)
                Reply.Acquire(buf, got);
            if (Reply.GetLength() == before)
                n = 0;
        }
    } else if (ChannelType == 2) {
        n = Received;
        Received = 0;
    }

    if (n > 0) {
        TickCount = 0;
        Reply.SetPacked(false);
        TVartekRequest* request = entry->Current();
        if (Reply.GetValid()) {
            if (Reply.GetBuf(1) == request->GetBuf(1)) {
                Log(">> " + ReplyDump());
                entry->NoAnswerCount = 0;
                entry->ErrorCount = 0;
                if (entry->Online != 1) {
                    entry->Online = 1;
                    if (Ev().OnComm)
                        Ev().OnComm(this, entry->Id, 1);
                }
                Process(entry);
            } else {
                Log(">> " + ReplyDump() + "bad address");
                Error(entry);
            }
        } else if (Reply.GetIncomplete()) {
            if (Reply.GetDataLen() <= MaxDataLen) {
                Reply.SetPacked(true);
                return;
            }
            Log(">> " + ReplyDump() + "bad data len");
            Error(entry);
        } else {
            Log(">> " + ReplyDump() + "bad CRC");
            Error(entry);
        }
        NextController();
        return;
    }

    if (++TickCount < MaxTick)
        return;
    if (Reply.GetLength() > 0) {
        Reply.SetPacked(false);
        Log(">> " + ReplyDump() + "not complete on " + std::to_string(TickCount) + " tick");
    } else {
        Log(">> not answer on " + std::to_string(TickCount) + " tick");
    }
    NoAnswer(entry);
    NextController();
}

void TVartekPoller::NextController()
{
    TickCount = 0;
    Reply.Clear();
    Group->Next();
    TVartekListItem* entry = Group->Current();
    if (!entry)
        return;
    if (!entry->Current())
        entry->NextRequest();
    if (!entry->Current())
        return;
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
    if (ChannelType != 0 && Transport) {
        bool invalidHost = false;
        Transport->Send(request->GetPtr(), request->GetLength(), entry->IPAddr, entry->Port, invalidHost);
        if (invalidHost)
            Log("invalid UDP host");
    }
    Log("<< " + VartekMaskedRequestDump(*request));
}

void TVartekPoller::Process(TVartekListItem* entry)
{
    TVartekRequest* request = entry->Current();
    int replyCode = Reply.GetCode();
    if (request && Reply.GetBuf(1) == request->GetBuf(1) &&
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
        if (Reply.GetDataLen() != 12) {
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
    case VartekReplyCode::Events: {
        TVartekEvent items[VartekCapacity::Events];
        int count = 0;
        if ((ok = Reply.AsEvents(items, count)))
            for (int i = 0; i < count; ++i)
                if (ev.OnEvent)
                    ev.OnEvent(this, id, items[i]);
        break;
    }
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
    case VartekReplyCode::Time: {
        TDateTime value = 0;
        if ((ok = Reply.AsTime(value)) && ev.OnTime)
            ev.OnTime(this, id, value);
        break;
    }
    case VartekReplyCode::Holidays: {
        TVartekHolidayData items[VartekCapacity::Holidays];
        int count = 0;
        if ((ok = Reply.AsHolidays(items, count)))
            for (int i = 0; i < count; ++i)
                if (ev.OnHoliday)
                    ev.OnHoliday(this, id, items[i]);
        break;
    }
    case VartekReplyCode::TimeZones: {
        TVartekTzData items[VartekCapacity::TimeZones];
        int count = 0;
        if ((ok = Reply.AsTimeZones(items, count)))
            for (int i = 0; i < count; ++i)
                if (ev.OnTimeZone)
                    ev.OnTimeZone(this, id, items[i]);
        break;
    }
    case VartekReplyCode::RdrCfg: {
        TVartekRdrCfgData items[VartekCapacity::Readers];
        int count = 0;
        if ((ok = Reply.AsRdrCfg(items, count)))
            for (int i = 0; i < count; ++i)
                if (ev.OnRdrCfg)
                    ev.OnRdrCfg(this, id, items[i]);
        break;
    }
    case VartekReplyCode::Cfg: {
        TVartekCfgData cfg;
        if ((ok = Reply.AsCfg(cfg)) && ev.OnCfg)
            ev.OnCfg(this, id, cfg);
        break;
    }
    case VartekReplyCode::Links: {
        TVartekLinkData items[VartekCapacity::Links];
        int count = 0;
        if ((ok = Reply.AsLinks(items, count)))
            for (int i = 0; i < count; ++i)
                if (ev.OnLink)
                    ev.OnLink(this, id, items[i]);
        break;
    }
    case VartekReplyCode::Mem: {
        uint8_t data[VartekCapacity::Mem];
        long memaddr = 0;
        int size = 0;
        if ((ok = Reply.AsMem(memaddr, data, size)) && ev.OnMem)
            ev.OnMem(this, id, memaddr, data, size);
        break;
    }
    case VartekReplyCode::Auth: {
        TVartekAuthData items[VartekCapacity::Auths];
        int count = 0;
        if ((ok = Reply.AsAuth(items, count)))
            for (int i = 0; i < count; ++i)
                if (ev.OnAuth)
                    ev.OnAuth(this, id, items[i]);
        break;
    }
    case VartekReplyCode::IPList: {
        TVartekIpList list;
        if ((ok = Reply.AsIPList(list)) && ev.OnIPList)
            ev.OnIPList(this, id, list);
        break;
    }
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
    case VartekReplyCode::NetCfg: {
        TVartekNetData net;
        if ((ok = Reply.AsNetCfg(net)) && ev.OnNetCfg)
            ev.OnNetCfg(this, id, net);
        break;
    }
    case VartekReplyCode::Version: {
        long version = 0;
        if ((ok = Reply.AsVersion(version)) && ev.OnVersion)
            ev.OnVersion(this, id, version);
        break;
    }
    default:
        ok = false;
        break;
    }
    if (!ok)
        Error(entry);
}

void TVartekPoller::Error(TVartekListItem* entry)
{
    ++entry->ErrorCount;
    if (entry->ErrorCount <= MaxError || entry->Online == 0)
        return;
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
    Log("************* DISCONNECT BY MAX CONNECT " + std::to_string(entry->NoAnswerCount) + " ************");
    entry->Reset();
    entry->Online = 0;
    entry->NoAnswerCount = MaxConnect;
    if (Ev().OnComm)
        Ev().OnComm(this, entry->Id, 0);
}

void TVartekPoller::OnDatagram(TVartekTransport* sender, const uint8_t* data, int count,
                               const std::string& fromIp, int /*fromPort*/)
{
    if (sender != Transport.get())
        return;
    TVartekListItem* entry = Group->Current();
    if (!entry || fromIp != entry->IPAddr)
        return;
    int before = Reply.GetLength();
    if (Reply.GetPacked())
        Reply.Acquire(data, std::min(count, TVartekBase::BufSize));
    int grown = Reply.GetLength() - before;
    if (grown > 0)
        Received += std::min(count, TVartekBase::BufSize);
#ifdef VARTEK_CONFIGURATOR
    if (Ev().OnDataReceived) {
        try {
            Ev().OnDataReceived(this);
        } catch (...) {
            // Errors of this notification are dropped by design.
        }
    }
#endif
}
