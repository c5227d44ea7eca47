/*
 * Runs simulated controllers behind loopback UDP sockets and pseudo-terminal lines, with optional
 * LAN search sockets and a line-based control channel, all driven by one poll loop. Controllers
 * are added before Start, which groups them into shared endpoints (the same ip:port for UDP, the
 * same line name for a pty), opens those endpoints, and then opens search and control. RunOnce
 * polls every descriptor, splits the input into frames, hands intact frames to the controllers
 * whose bus address matches, and queues their answers as timed outputs. FlushOutputs sends the
 * outputs that are due, in due-then-sequence order, and paces pty bytes at the line's baud rate.
 * When a capture is configured, every frame in and out is recorded.
 */
#include "Simserver.h"

#include "Simstore.h"
#include "Vartekrequest.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Control connections beyond this many get a one-line refusal and are closed at once.
constexpr int MaxClients = 16;
// A control line still missing its newline after this many buffered bytes ends the connection.
constexpr size_t MaxControlLine = 65536;
// Bounds the reads from one descriptor in a single RunOnce round, for both UDP and pty input.
constexpr int MaxDatagramsPerRound = 64;
// A search socket bound here has its broadcast flag set and answers for every UDP endpoint,
// whatever its address.
const char* const LoopbackBroadcast = "127.255.255.255";

// Compares the first octet once the address is in host order, so any 127.x.y.z counts.
bool IsLoopback(const sockaddr_in& a)
{
    return (ntohl(a.sin_addr.s_addr) >> 24) == 127;
}

std::string IpText(const sockaddr_in& a)
{
    char buf[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
    return buf;
}

// False when ip is not dotted IPv4 text; the port is cut to 16 bits before conversion.
bool MakeAddr(const std::string& ip, int port, sockaddr_in& out)
{
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(port));
    return inet_pton(AF_INET, ip.c_str(), &out.sin_addr) == 1;
}

// Returns 0 when getsockname fails; otherwise the port the kernel actually gave, which matters
// after binding port 0.
int BoundPort(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

std::string Errno(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// A non-blocking UDP socket bound to ip:port; -1 with error.
int BindUdp(const std::string& ip, int port, bool reuse, std::string& error)
{
    sockaddr_in a;
    if (!MakeAddr(ip, port, a)) {
        error = ip + ": not an IPv4 address";
        return -1;
    }
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = Errno("socket");
        return -1;
    }
    int one = 1;
    // Only search sockets pass reuse, so the same search port can be bound on each endpoint
    // address and on the broadcast address.
    if (reuse)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        error = Errno("UDP " + ip + ":" + std::to_string(port));
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

TSimServer::TSimServer(TSimClock& c) : clock(c) {}

TSimServer::~TSimServer()
{
    Stop();
}

// Works on a copy of the spec because a pty controller's bus address may be filled in. It is
// refused after Start, and the returned pointer stays valid while the server lives, since the
// controller is held by a unique_ptr.
TSimController* TSimServer::Add(const TSimControllerSpec& given, std::string& error)
{
    if (started) {
        error = "controllers are added before the start";
        return nullptr;
    }
    TSimControllerSpec spec = given;
    const std::string& name = spec.Settings.Name;
    // Only UDP controllers need a loopback address; pty controllers never use Ip.
    if (spec.Udp && !SimIsLoopback(spec.Ip)) {
        error = "controller " + name + ": " + (spec.Ip.empty() ? std::string("no address") : "\"" + spec.Ip + "\"") +
                " is not a loopback address (dotted, in 127.0.0.0/8); vartek-sim binds and sends only to loopback";
        return nullptr;
    }
    if (name.empty() || Find(name)) {
        error = "controller name \"" + name + "\" is empty or taken";
        return nullptr;
    }
    // A negative address on a pty line is numbered by how many pty controllers the line already
    // has: the third one on line "a" gets 3. A UDP controller with a negative address falls
    // through to the range error below.
    if (!spec.Udp && spec.Settings.Addr < 0) {
        int n = 0;
        for (const auto& node : nodes)
            n += !node.spec.Udp && node.spec.Line == spec.Line;
        spec.Settings.Addr = n + 1;
    }
    if (spec.Settings.Addr < 0 || spec.Settings.Addr > 254) {
        error = "controller " + name + ": bus address 0..254";
        return nullptr;
    }
    for (const auto& node : nodes) {
        // UDP controllers with port 0 never clash, because each gets an endpoint of its own in
        // Start; otherwise the same ip:port, or the same line name, means a shared endpoint.
        bool samePlace = spec.Udp
                             ? node.spec.Udp && spec.Port != 0 && node.spec.Ip == spec.Ip && node.spec.Port == spec.Port
                             : !node.spec.Udp && node.spec.Line == spec.Line;
        if (samePlace && node.spec.Settings.Addr == spec.Settings.Addr) {
            error = "controllers " + node.spec.Settings.Name + " and " + name + " share bus address " +
                    std::to_string(spec.Settings.Addr) + " on one endpoint";
            return nullptr;
        }
    }
    Node node;
    node.spec = spec;
    node.ctl = std::make_unique<TSimController>(spec.Settings, clock);
    // Loading is skipped only when the state file is missing and is also the save file; a missing
    // state file that differs from the save file makes the load report an error.
    if (!spec.StateFile.empty()) {
        struct stat st;
        bool exists = ::stat(spec.StateFile.c_str(), &st) == 0;
        // A state file that does not exist yet is created by the save on exit.
        if (exists || spec.SaveFile != spec.StateFile) {
            if (!SimLoadFile(*node.ctl, spec.StateFile, error)) {
                error = "controller " + name + ": " + error;
                return nullptr;
            }
        }
    }
    nodes.push_back(std::move(node));
    return nodes.back().ctl.get();
}

void TSimServer::SetSearch(int port, bool broadcast)
{
    searchPortWanted = port;
    searchBroadcast = broadcast;
}

void TSimServer::SetControlTcp(const std::string& ip, int port)
{
    // TCP and UNIX control exclude each other, and the last setter wins: this one clears the path,
    // SetControlUnix sets the port to -1.
    controlIp = ip;
    controlPortWanted = port;
    controlUnix.clear();
}

void TSimServer::SetControlUnix(const std::string& path)
{
    controlUnix = path;
    controlPortWanted = -1;
}

bool TSimServer::Configure(const TSimOptions& o, std::string& error)
{
    // Stops at the first controller that fails; the controllers added before it stay added.
    for (const auto& spec : o.Controllers)
        if (!Add(spec, error))
            return false;
    SetSearch(o.SearchPort, o.SearchBroadcast);
    // A UNIX socket path takes precedence over a TCP port when both are given.
    if (!o.ControlUnix.empty())
        SetControlUnix(o.ControlUnix);
    else if (o.ControlTcpPort >= 0)
        SetControlTcp(o.ControlTcpIp, o.ControlTcpPort);
    if (!o.CaptureFile.empty())
        capture = TVartekCapture::Open(o.CaptureFile, o.CaptureAuth, [](const std::string& e) {
            std::fprintf(stderr, "vartek-sim: %s\n", e.c_str());
        });
    return true;
}

// Direction is 0 for received frames and 1 for sent ones, going by the callers. The bus address is
// read from the second wire byte. An endpoint index outside the lists leaves the channel without
// any endpoint details.
void TSimServer::CaptureFrame(int direction, TVartekCaptureVerdict verdict, const uint8_t* wire, int count, bool udp,
                              int endpoint, const sockaddr_in& peer)
{
    if (!capture || count <= 0)
        return;
    TVartekCaptureChannel ch;
    ch.ControllerSide = true;
    ch.BusAddr = count > 1 ? wire[1] : 0;
    if (udp && endpoint >= 0 && static_cast<size_t>(endpoint) < udps.size()) {
        ch.Kind = 2;
        ch.HostIp = IpText(peer);
        ch.HostPort = ntohs(peer.sin_port);
        ch.ControllerIp = udps[static_cast<size_t>(endpoint)].ip;
        ch.ControllerPort = udps[static_cast<size_t>(endpoint)].port;
    } else if (!udp && endpoint >= 0 && static_cast<size_t>(endpoint) < ptys.size()) {
        ch.Kind = 1;
        ch.Device = ptys[static_cast<size_t>(endpoint)].path;
    }
    capture->Write(ch, direction, verdict, wire, count);
}

bool TSimServer::OpenUdp(UdpEndpoint& ep, std::string& error)
{
    ep.fd = BindUdp(ep.ip, ep.port, false, error);
    if (ep.fd < 0)
        return false;
    // Replaces a requested port 0 with the port the socket really got.
    ep.port = BoundPort(ep.fd);
    return true;
}

// Keeps both ends open and sets only the master non-blocking. The slave is switched to raw mode at
// a nominal 9600; the pacing at the configured baud happens in this file. Descriptors opened
// before an error stay in line, and Start's call to Stop closes them.
bool TSimServer::OpenPty(PtyLine& line, std::string& error)
{
    line.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line.master < 0 || grantpt(line.master) != 0 || unlockpt(line.master) != 0) {
        error = Errno("pseudo-terminal for line " + line.name);
        return false;
    }
    char name[256] = {0};
    if (ptsname_r(line.master, name, sizeof name) != 0) {
        error = Errno("pseudo-terminal name for line " + line.name);
        return false;
    }
    line.path = name;
    line.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line.slave < 0) {
        error = Errno(line.path);
        return false;
    }
    termios t{};
    if (tcgetattr(line.slave, &t) == 0) {
        cfmakeraw(&t);
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        tcsetattr(line.slave, TCSANOW, &t);
    }
    int flags = fcntl(line.master, F_GETFL);
    fcntl(line.master, F_SETFL, flags | O_NONBLOCK);
    return true;
}

// Binds one search socket for each distinct UDP endpoint address, plus the broadcast address when
// enabled, all on the same port. A negative port turns search off.
bool TSimServer::OpenSearch(std::string& error)
{
    if (searchPortWanted < 0)
        return true;
    // Each entry pairs an address with its broadcast flag; the dedupe looks for the flag false
    // because endpoint addresses are the only entries at that point.
    std::vector<std::pair<std::string, bool>> addrs;
    for (const auto& ep : udps)
        if (std::find(addrs.begin(), addrs.end(), std::make_pair(ep.ip, false)) == addrs.end())
            addrs.emplace_back(ep.ip, false);
    if (addrs.empty())
        return true;  // only serial controllers: nothing to find on a network
    if (searchBroadcast)
        addrs.emplace_back(LoopbackBroadcast, true);
    // With any free port, the port the first socket got may be taken on
    // another address: then all of them try again.
    for (int attempt = 0; attempt < (searchPortWanted == 0 ? 8 : 1); ++attempt) {
        int port = searchPortWanted;
        bool ok = true;
        for (const auto& [ip, broadcast] : addrs) {
            SearchSocket s;
            s.ip = ip;
            s.broadcast = broadcast;
            s.fd = BindUdp(ip, port, true, error);
            if (s.fd < 0) {
                error = "LAN search: " + error;
                ok = false;
                break;
            }
            // Only the first socket binds port 0; every later one reuses the port the first was
            // given.
            if (port == 0)
                port = BoundPort(s.fd);
            searches.push_back(s);
        }
        if (ok) {
            searchPort = port;
            return true;
        }
        for (auto& s : searches)
            close(s.fd);
        searches.clear();
    }
    return false;
}

// The UNIX path refuses to replace anything already at the path. Because that check runs before
// any socket exists, controlFd stays -1 on that failure, and Stop leaves the existing path alone.
bool TSimServer::OpenControl(std::string& error)
{
    if (!controlUnix.empty()) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // The path must leave room for the terminating zero in the zeroed sun_path.
        if (controlUnix.size() >= sizeof a.sun_path) {
            error = "control socket path too long: " + controlUnix;
            return false;
        }
        struct stat st;
        if (::lstat(controlUnix.c_str(), &st) == 0) {
            error = "control socket " + controlUnix + " already exists";
            return false;
        }
        std::memcpy(a.sun_path, controlUnix.c_str(), controlUnix.size());
        controlFd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (controlFd < 0 || bind(controlFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(controlFd, 8) != 0) {
            error = Errno("control socket " + controlUnix);
            return false;
        }
        return true;
    }
    // A port of -1 means no control channel at all.
    if (controlPortWanted < 0)
        return true;
    if (!SimIsLoopback(controlIp)) {
        error = "control: \"" + controlIp +
                "\" is not a loopback address (dotted, in 127.0.0.0/8); vartek-sim binds only to loopback";
        return false;
    }
    sockaddr_in a;
    // The result is not checked here because SimIsLoopback has already accepted the text as dotted
    // IPv4.
    MakeAddr(controlIp, controlPortWanted, a);
    controlFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    if (controlFd >= 0)
        setsockopt(controlFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (controlFd < 0 || bind(controlFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(controlFd, 8) != 0) {
        error = Errno("control " + controlIp + ":" + std::to_string(controlPortWanted));
        return false;
    }
    // Keeps the port the kernel actually chose, so Describe can report it when port 0 was asked
    // for.
    controlPort = BoundPort(controlFd);
    return true;
}

// Calling it again while started does nothing. Any failure calls Stop, which closes everything
// opened so far but keeps the added controllers.
bool TSimServer::Start(std::string& error)
{
    if (started)
        return true;
    if (nodes.empty()) {
        error = "no controller to simulate";
        return false;
    }
    for (auto& node : nodes) {
        if (node.spec.Udp) {
            int found = -1;
            // The search loop does not run for port 0, so a controller with port 0 always opens a
            // new endpoint.
            for (size_t i = 0; i < udps.size() && node.spec.Port != 0; ++i)
                if (udps[i].ip == node.spec.Ip && udps[i].port == node.spec.Port)
                    found = static_cast<int>(i);
            if (found < 0) {
                UdpEndpoint ep;
                ep.ip = node.spec.Ip;
                ep.port = node.spec.Port;
                if (!OpenUdp(ep, error)) {
                    if (ep.fd >= 0)
                        close(ep.fd);
                    Stop();
                    return false;
                }
                // Port 0 asked for a port of its own; keep the real one.
                udps.push_back(ep);
                found = static_cast<int>(udps.size()) - 1;
            }
            udps[static_cast<size_t>(found)].ctls.push_back(node.ctl.get());
            node.endpoint = found;
            // Tells the controller the endpoint's address and the port it really got.
            node.ctl->SetEndpoint(udps[static_cast<size_t>(found)].ip, udps[static_cast<size_t>(found)].port);
        } else {
            int found = -1;
            for (size_t i = 0; i < ptys.size(); ++i)
                if (ptys[i].name == node.spec.Line)
                    found = static_cast<int>(i);
            if (found < 0) {
                // The line is added to the list before it is opened, so a partly opened line is
                // still in ptys and gets closed by Stop.
                ptys.emplace_back();
                ptys.back().name = node.spec.Line;
                if (!OpenPty(ptys.back(), error)) {
                    Stop();
                    return false;
                }
                found = static_cast<int>(ptys.size()) - 1;
            }
            ptys[static_cast<size_t>(found)].ctls.push_back(node.ctl.get());
            // The last controller on a line with a positive Baud sets that line's rate; when none
            // has one, the line stays unpaced.
            if (node.spec.Baud > 0)
                ptys[static_cast<size_t>(found)].baud = node.spec.Baud;
            node.endpoint = found;
        }
    }
    // Search comes after the endpoints because it binds on their addresses.
    if (!OpenSearch(error) || !OpenControl(error)) {
        Stop();
        return false;
    }
    started = true;
    return true;
}

// Queued outputs are dropped and the controllers are kept. Each node gets endpoint -1, so Describe
// shows it as not started and the lookups return empty values.
void TSimServer::Stop()
{
    for (auto& ep : udps)
        if (ep.fd >= 0)
            close(ep.fd);
    udps.clear();
    for (auto& line : ptys) {
        if (line.slave >= 0)
            close(line.slave);
        if (line.master >= 0)
            close(line.master);
    }
    ptys.clear();
    for (auto& s : searches)
        if (s.fd >= 0)
            close(s.fd);
    searches.clear();
    for (auto& c : clients)
        close(c.fd);
    clients.clear();
    if (controlFd >= 0) {
        close(controlFd);
        controlFd = -1;
        if (!controlUnix.empty())
            ::unlink(controlUnix.c_str());
    }
    outputs.clear();
    for (auto& node : nodes)
        node.endpoint = -1;
    started = false;
}

const TSimServer::Node* TSimServer::NodeOf(const TSimController* c) const
{
    for (const auto& node : nodes)
        if (node.ctl.get() == c)
            return &node;
    return nullptr;
}

TSimController* TSimServer::Find(const std::string& name) const
{
    for (const auto& node : nodes)
        if (node.ctl->Name() == name)
            return node.ctl.get();
    return nullptr;
}

std::vector<TSimController*> TSimServer::Controllers() const
{
    std::vector<TSimController*> out;
    for (const auto& node : nodes)
        out.push_back(node.ctl.get());
    return out;
}

// Returns 0 for an unknown controller, a pty controller, or one that has not been started.
int TSimServer::UdpPort(const TSimController* c) const
{
    const Node* node = NodeOf(c);
    if (!node || !node->spec.Udp || node->endpoint < 0)
        return 0;
    return udps[static_cast<size_t>(node->endpoint)].port;
}

std::string TSimServer::PtyPath(const TSimController* c) const
{
    const Node* node = NodeOf(c);
    if (!node || node->spec.Udp || node->endpoint < 0)
        return "";
    return ptys[static_cast<size_t>(node->endpoint)].path;
}

std::vector<std::string> TSimServer::Describe() const
{
    std::vector<std::string> lines;
    for (const auto& node : nodes) {
        std::string s = "controller " + node.ctl->Name() + " addr=" + std::to_string(node.ctl->Addr());
        if (node.endpoint < 0)
            s += " (not started)";
        else if (node.spec.Udp)
            s += " udp=" + node.spec.Ip + ":" + std::to_string(UdpPort(node.ctl.get()));
        else
            s += " pty=" + PtyPath(node.ctl.get()) + " line=" + node.spec.Line;
        lines.push_back(s);
    }
    for (const auto& s : searches)
        lines.push_back("search " + s.ip + ":" + std::to_string(searchPort));
    if (controlFd >= 0)
        lines.push_back(controlUnix.empty() ? "control tcp=" + controlIp + ":" + std::to_string(controlPort)
                                            : "control unix=" + controlUnix);
    return lines;
}

// Polls the slave end, where the bytes written to the master show up for a host.
bool TSimServer::WaitPtyReadable(const TSimController* c, int timeoutMs) const
{
    const Node* node = NodeOf(c);
    if (!node || node->spec.Udp || node->endpoint < 0)
        return false;
    pollfd p{ptys[static_cast<size_t>(node->endpoint)].slave, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1;
}

// ---- the loop ----

int TSimServer::RunOnce(int timeoutMs)
{
    if (!started)
        return 0;
    int64_t now = clock.MonoMs();
    int wait = std::max(timeoutMs, 0);
    for (const auto& o : outputs)
        wait = static_cast<int>(std::min<int64_t>(wait, std::max<int64_t>(o.due - now, 0)));
    for (const auto& line : ptys)
        if (!line.paced.empty())
            wait = static_cast<int>(
                std::min<int64_t>(wait, std::max<int64_t>((line.paced.front().first + 999'999) / 1'000'000 - now, 0)));

    enum Kind { kUdp, kPty, kSearch, kListen, kClient };
    std::vector<pollfd> fds;
    // tags maps each pollfd position back to its kind and its index in that kind's list.
    std::vector<std::pair<Kind, size_t>> tags;
    auto add = [&](int fd, short events, Kind k, size_t i) {
        fds.push_back(pollfd{fd, events, 0});
        tags.emplace_back(k, i);
    };
    for (size_t i = 0; i < udps.size(); ++i)
        add(udps[i].fd, POLLIN, kUdp, i);
    for (size_t i = 0; i < ptys.size(); ++i)
        add(ptys[i].master, static_cast<short>(POLLIN | (ptys[i].pendingWrite.empty() ? 0 : POLLOUT)), kPty, i);
    for (size_t i = 0; i < searches.size(); ++i)
        add(searches[i].fd, POLLIN, kSearch, i);
    if (controlFd >= 0)
        add(controlFd, POLLIN, kListen, 0);
    for (size_t i = 0; i < clients.size(); ++i)
        add(clients[i].fd, static_cast<short>(POLLIN | (clients[i].out.empty() ? 0 : POLLOUT)), kClient, i);

    int ready = poll(fds.data(), fds.size(), wait);
    int handled = 0;
    if (ready > 0) {
        for (size_t i = 0; i < fds.size(); ++i) {
            short ev = fds[i].revents;
            if (!ev)
                continue;
            auto [kind, index] = tags[i];
            switch (kind) {
            case kUdp: handled += ReadUdp(static_cast<int>(index)); break;
            case kPty:
                // Pending output is written before input is read on the same line.
                if (ev & POLLOUT)
                    WritePty(ptys[index]);
                if (ev & (POLLIN | POLLHUP | POLLERR))
                    handled += ReadPty(static_cast<int>(index));
                break;
            case kSearch: handled += ReadSearch(searches[index]); break;
            case kListen: handled += AcceptClient(); break;
            case kClient:
                handled += ServeClient(clients[index], ev & (POLLIN | POLLHUP | POLLERR), ev & POLLOUT);
                break;
            }
        }
        // ServeClient marks closed clients with fd -1, and they are erased only after the loop,
        // because erasing inside it would shift the indices stored in tags.
        clients.erase(std::remove_if(clients.begin(), clients.end(), [](const Client& c) { return c.fd < 0; }),
                      clients.end());
    }
    // Flushing runs every round, even after a timeout or a poll error, so due outputs and paced
    // bytes still go out.
    handled += FlushOutputs();
    return handled;
}

// Reads datagrams until the socket would block or the round limit is reached. Datagrams from
// outside loopback are counted but ignored. A fresh reader per datagram means a frame never spans
// two datagrams.
int TSimServer::ReadUdp(int index)
{
    UdpEndpoint& ep = udps[static_cast<size_t>(index)];
    int handled = 0;
    for (int n = 0; n < MaxDatagramsPerRound; ++n) {
        uint8_t buf[4096];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t got = recvfrom(ep.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (got < 0)
            break;
        ++handled;
        if (!IsLoopback(from))
            continue;
        TSimPeer peer{true, IpText(from)};
        TSimFrameReader reader;
        reader.Feed(buf, static_cast<int>(got),
                    [&](const uint8_t* f, int count) { Dispatch(f, count, ep.ctls, peer, true, index, from); });
    }
    return handled;
}

// Unlike UDP, the line's reader persists, so a frame may span several reads.
int TSimServer::ReadPty(int index)
{
    PtyLine& line = ptys[static_cast<size_t>(index)];
    int handled = 0;
    for (int n = 0; n < MaxDatagramsPerRound; ++n) {
        uint8_t buf[4096];
        ssize_t got = read(line.master, buf, sizeof buf);
        if (got <= 0)
            break;
        ++handled;
        // The request holds the line while its bytes cross it.
        if (line.baud > 0)
            line.freeNs = std::max(line.freeNs, clock.MonoMs() * 1'000'000) + got * line.ByteNs();
        TSimPeer peer{false, ""};
        sockaddr_in none{};
        line.reader.Feed(buf, static_cast<int>(got),
                         [&](const uint8_t* f, int count) { Dispatch(f, count, line.ctls, peer, false, index, none); });
    }
    return handled;
}

// Each controller on the endpoint whose address matches the frame's address gets the frame. A bad
// frame is only noted by those controllers and gets no answer. Answers go back to from for UDP.
void TSimServer::Dispatch(const uint8_t* frame, int count, std::vector<TSimController*>& ctls, const TSimPeer& peer,
                          bool udp, int endpoint, const sockaddr_in& from)
{
    bool intact = FrameIntact(frame, count);
    if (capture) {
        // The reader hands the frame unstuffed; the capture takes the wire form.
        std::vector<uint8_t> wire;
        // The first byte is copied as it is; every later byte that needs escaping becomes Escape
        // followed by its bitwise complement.
        for (int i = 0; i < count; ++i) {
            if (i > 0 && VartekFrame::NeedsEscape(frame[i])) {
                wire.push_back(VartekFrame::Escape);
                wire.push_back(static_cast<uint8_t>(~frame[i]));
            } else {
                wire.push_back(frame[i]);
            }
        }
        CaptureFrame(0, intact ? TVartekCaptureVerdict::Received : TVartekCaptureVerdict::BadFcs, wire.data(),
                     static_cast<int>(wire.size()), udp, endpoint, from);
    }
    for (TSimController* c : ctls) {
        if (c->Addr() != frame[VartekFrame::AddrAt])
            continue;
        if (!intact) {
            c->NoteBadFrame();
            continue;
        }
        Queue(c->Exchange(frame, count, peer), udp, endpoint, from);
    }
}

// Only intact Search frames are answered. A broadcast socket answers for every UDP endpoint, and
// any other socket only for endpoints with its own address. Address 255 matches every controller;
// a controller with an empty answer stays silent.
int TSimServer::ReadSearch(SearchSocket& s)
{
    int handled = 0;
    for (int n = 0; n < MaxDatagramsPerRound; ++n) {
        uint8_t buf[4096];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t got = recvfrom(s.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (got < 0)
            break;
        ++handled;
        if (!IsLoopback(from))
            continue;
        TSimFrameReader reader;
        reader.Feed(buf, static_cast<int>(got), [&](const uint8_t* f, int count) {
            if (!FrameIntact(f, count) || f[VartekFrame::CodeAt] != VartekCmd::Search)
                return;
            for (size_t i = 0; i < udps.size(); ++i) {
                if (!s.broadcast && udps[i].ip != s.ip)
                    continue;
                for (TSimController* c : udps[i].ctls) {
                    if (f[VartekFrame::AddrAt] != 255 && f[VartekFrame::AddrAt] != c->Addr())
                        continue;
                    std::vector<uint8_t> answer = c->SearchAnswer();
                    if (answer.empty())
                        continue;
                    // Sent from the controller's own endpoint, so it comes
                    // from the controller's address.
                    std::vector<TSimOutput> out;
                    // Due now, so the next FlushOutputs sends it.
                    out.push_back(TSimOutput{std::move(answer), clock.MonoMs()});
                    Queue(std::move(out), true, static_cast<int>(i), from);
                }
            }
        });
    }
    return handled;
}

// The running sequence number keeps outputs with equal due times in the order they were queued.
void TSimServer::Queue(std::vector<TSimOutput> pieces, bool udp, int endpoint, const sockaddr_in& to)
{
    for (auto& p : pieces) {
        Output o;
        o.due = p.DueMs;
        o.seq = nextSeq++;
        o.udp = udp;
        o.endpoint = endpoint;
        o.to = to;
        o.bytes = std::move(p.Bytes);
        outputs.push_back(std::move(o));
    }
}

// Moves every byte whose time in nanoseconds has come by now (in milliseconds) into pendingWrite
// and tries to write them; true when any moved.
bool TSimServer::PacePty(PtyLine& line, int64_t now)
{
    bool moved = false;
    while (!line.paced.empty() && line.paced.front().first <= now * 1'000'000) {
        line.pendingWrite.push_back(line.paced.front().second);
        line.paced.pop_front();
        moved = true;
    }
    if (moved)
        WritePty(line);
    return moved;
}

// Paces the lines first, then sends every output due by now in due-then-sequence order and drops
// them from the queue, including those skipped for a bad endpoint or a non-loopback target, which
// are not counted. Returns the outputs sent plus the number of lines that moved paced bytes.
int TSimServer::FlushOutputs()
{
    int64_t now = clock.MonoMs();
    int paced = 0;
    for (auto& line : ptys)
        paced += PacePty(line, now) ? 1 : 0;
    if (outputs.empty())
        return paced;
    std::stable_sort(outputs.begin(), outputs.end(),
                     [](const Output& a, const Output& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
    int sent = 0;
    size_t i = 0;
    for (; i < outputs.size() && outputs[i].due <= now; ++i) {
        Output& o = outputs[i];
        if (o.udp) {
            if (o.endpoint < 0 || static_cast<size_t>(o.endpoint) >= udps.size() || !IsLoopback(o.to))
                continue;  // never anything but loopback
            sendto(udps[static_cast<size_t>(o.endpoint)].fd, o.bytes.data(), o.bytes.size(), 0,
                   reinterpret_cast<const sockaddr*>(&o.to), sizeof o.to);
            CaptureFrame(1, TVartekCaptureVerdict::Sent, o.bytes.data(), static_cast<int>(o.bytes.size()), true,
                         o.endpoint, o.to);
        } else {
            if (o.endpoint < 0 || static_cast<size_t>(o.endpoint) >= ptys.size())
                continue;
            PtyLine& line = ptys[static_cast<size_t>(o.endpoint)];
            // A pty frame is captured when it is queued for the line, which with pacing is before
            // its bytes reach the wire.
            CaptureFrame(1, TVartekCaptureVerdict::Sent, o.bytes.data(), static_cast<int>(o.bytes.size()), false,
                         o.endpoint, o.to);
            if (line.baud > 0) {
                // Each byte is due one byte time after the previous one, starting from the later
                // of the line's free time and now: 3 bytes on an idle line fall at now+1, +2 and
                // +3 byte times, and freeNs ends at the last one.
                int64_t t = std::max(line.freeNs, now * 1'000'000);
                for (uint8_t b : o.bytes)
                    line.paced.emplace_back(t += line.ByteNs(), b);
                line.freeNs = t;
                PacePty(line, now);
            } else {
                line.pendingWrite.insert(line.pendingWrite.end(), o.bytes.begin(), o.bytes.end());
                WritePty(line);
            }
        }
        ++sent;
        ++sentTotal;
    }
    outputs.erase(outputs.begin(), outputs.begin() + static_cast<long>(i));
    return sent + paced;
}

// Bytes are removed only as far as each write took them, so a partial write keeps the remainder in
// order.
void TSimServer::WritePty(PtyLine& line)
{
    while (!line.pendingWrite.empty()) {
        ssize_t w = write(line.master, line.pendingWrite.data(), line.pendingWrite.size());
        if (w <= 0)
            return;  // the line is full; POLLOUT resumes
        line.pendingWrite.erase(line.pendingWrite.begin(), line.pendingWrite.begin() + w);
    }
}

// ---- control channel ----

int TSimServer::AcceptClient()
{
    int fd = accept4(controlFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return 0;
    // A refused connection still counts as handled, so the round reports the activity.
    if (clients.size() >= MaxClients) {
        static const char busy[] = "error too many control connections\n";
        ssize_t ignored = send(fd, busy, sizeof busy - 1, MSG_NOSIGNAL);
        (void)ignored;
        close(fd);
        return 1;
    }
    clients.push_back(Client{fd, "", "", false});
    return 1;
}

// Takes one recv per call. Each complete line, with a trailing carriage return removed, gets
// Command's reply followed by a newline. A closed peer or a hard error closes the client at once.
// A send is tried when the socket is writable or when lines were just answered.
int TSimServer::ServeClient(Client& c, bool readable, bool writable)
{
    int handled = 0;
    if (readable && !c.closing) {
        char buf[4096];
        ssize_t got = recv(c.fd, buf, sizeof buf, 0);
        if (got <= 0) {
            if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                close(c.fd);
                c.fd = -1;
                return 1;
            }
        } else {
            c.in.append(buf, static_cast<size_t>(got));
            size_t nl;
            while ((nl = c.in.find('\n')) != std::string::npos) {
                std::string line = c.in.substr(0, nl);
                c.in.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                c.out += Command(line) + "\n";
                ++handled;
            }
            // An over-long remainder gets an error line; the client closes once that output has
            // been sent or dropped.
            if (c.in.size() > MaxControlLine) {
                c.out += "error line too long\n";
                c.in.clear();
                c.closing = true;
            }
        }
    }
    if (!c.out.empty() && (writable || handled)) {
        ssize_t w = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (w > 0)
            c.out.erase(0, static_cast<size_t>(w));
        else if (w < 0 && errno != EAGAIN && errno != EINTR)
            c.closing = true, c.out.clear();
    }
    if (c.closing && c.out.empty()) {
        close(c.fd);
        c.fd = -1;
    }
    return handled;
}

// Up to 50 rounds, each polling every client with pending output for timeoutMs/50 ms and at least
// 1 ms, so 1000 gives 20 ms per client per round. A failed send drops that client's output. It
// stops early once no client has output left.
void TSimServer::FlushControl(int timeoutMs)
{
    for (int round = 0; round < 50; ++round) {
        bool any = false;
        for (auto& c : clients) {
            if (c.fd < 0 || c.out.empty())
                continue;
            any = true;
            pollfd p{c.fd, POLLOUT, 0};
            if (poll(&p, 1, std::max(timeoutMs / 50, 1)) != 1)
                continue;
            ssize_t w = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (w > 0)
                c.out.erase(0, static_cast<size_t>(w));
            else
                c.out.clear();
        }
        if (!any)
            return;
    }
}

// Saves every controller that has a save file, continues after a failure, and joins all failures
// into errors with "; ".
bool TSimServer::SaveAll(std::string& errors)
{
    bool ok = true;
    for (auto& node : nodes) {
        if (node.spec.SaveFile.empty())
            continue;
        std::string e;
        if (!SimSaveFile(*node.ctl, node.spec.SaveFile, e)) {
            errors += (errors.empty() ? "" : "; ") + ("controller " + node.ctl->Name() + ": " + e);
            ok = false;
        }
    }
    return ok;
}
