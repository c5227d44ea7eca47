/*
 * Drives the vartek-sim program for tests. TSimProcess starts it, reads its output until a line
 * "ready", then pulls "key=value" fields from the endpoint lines. TControlLine exchanges
 * newline-ended lines over a stream socket. TSimulator starts the program with a control port of
 * its own choosing and connects to the port it printed. Ask keeps bytes past the first newline in
 * Buf for the next answer, so questions go one at a time.
 */
#include "Testsim.h"

#include "Testsys.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace vtest {

bool TSimProcess::Start(const std::string& exe, const std::vector<std::string>& args, int timeoutMs)
{
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!Child.Start(argv))
        return false;
    return Child.ReadUntil(
        [](const std::string& out) {
            // Matches only a whole line "ready": either the first line or one that follows a
            // newline.
            return out.rfind("ready\n", 0) == 0 || out.find("\nready\n") != std::string::npos;
        },
        timeoutMs);
}

std::vector<std::string> TSimProcess::Lines() const
{
    std::vector<std::string> lines;
    std::istringstream in(Child.stdoutText);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

std::string TSimProcess::Field(const std::string& prefix, const std::string& key) const
{
    for (const auto& l : Lines()) {
        if (l.rfind(prefix, 0) != 0)
            continue;
        size_t at = l.find(key + "=");
        if (at == std::string::npos)
            continue;
        size_t from = at + key.size() + 1;
        size_t end = l.find(' ', from);
        return l.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
    return "";
}

int TSimProcess::Port(const std::string& prefix, const std::string& key) const
{
    std::string v = Field(prefix, key);
    if (v.empty())
        return -1;
    return std::atoi(v.c_str() + (v.rfind(':') == std::string::npos ? 0 : v.rfind(':') + 1));
}

TControlLine::~TControlLine()
{
    if (Fd >= 0)
        close(Fd);
}

bool TControlLine::ConnectTcp(int port)
{
    if (port <= 0)
        return false;
    Fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return Fd >= 0 && connect(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

bool TControlLine::ConnectUnix(const std::string& path)
{
    Fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // snprintf cuts short a path longer than sun_path.
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    return Fd >= 0 && connect(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

std::string TControlLine::Ask(const std::string& line, int timeoutMs)
{
    std::string msg = line + "\n";
    // MSG_NOSIGNAL makes a closed peer show as a failed send instead of raising SIGPIPE.
    if (Fd < 0 || send(Fd, msg.data(), msg.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(msg.size()))
        return "(send failed)";
    int64_t end = NowMs() + timeoutMs;
    while (NowMs() < end) {
        size_t nl = Buf.find('\n');
        if (nl != std::string::npos) {
            std::string answer = Buf.substr(0, nl);
            Buf.erase(0, nl + 1);
            return answer;
        }
        pollfd p{Fd, POLLIN, 0};
        // 50 ms slices, so the deadline is checked often.
        if (poll(&p, 1, 50) != 1)
            continue;
        char chunk[4096];
        ssize_t n = recv(Fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return "(closed)";
        Buf.append(chunk, static_cast<size_t>(n));
    }
    return "(timeout)";
}

TSimulator::~TSimulator()
{
    // Asks the simulator to end itself, then gives it 3 s before Reap kills it.
    if (Control.Connected())
        Command("shutdown");
    Process.Reap(3000);
}

bool TSimulator::Start(std::vector<std::string> args)
{
    // Port 0 lets the simulator pick a free port, which Start reads back from its "control" line
    // under the key "tcp".
    args.insert(args.end(), {"--control", "tcp:127.0.0.1:0", "--search-port", "off"});
    return Process.Start(Exe, args) && Control.ConnectTcp(Process.Port("control", "tcp"));
}

long TSimulator::Requests(const std::string& name)
{
    std::string json = Command("counts " + name);
    // Adds the number after each colon, so {"0":12,"8":1} gives 13.
    long total = 0;
    // {"0":12,"8":1,...}
    for (size_t at = json.find(':'); at != std::string::npos; at = json.find(':', at + 1))
        total += std::atol(json.c_str() + at + 1);
    return total;
}

}  // namespace vtest
