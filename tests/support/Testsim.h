// vartek-sim as a child process: its endpoint lines up to "ready", and a
// line client of its control channel. Every wait is bounded.
#pragma once

#include "Testchild.h"

#include <string>
#include <vector>

namespace vtest {

// The program and what it printed before "ready".
class TSimProcess {
public:
    // Starts exe with args and reads its output up to the line "ready"
    // (false when it ends or stays silent first).
    bool Start(const std::string& exe, const std::vector<std::string>& args, int timeoutMs = 20000);

    // Lines printed so far (endpoint lines, "ready").
    std::vector<std::string> Lines() const;

    // The value after "key=" on the first line that starts with prefix
    // and has that key; empty when none has.
    std::string Field(const std::string& prefix, const std::string& key) const;

    // The port of Field() ("IP:PORT" or a bare number); -1 when none.
    int Port(const std::string& prefix, const std::string& key) const;

    int Wait(int timeoutMs = 3000) { return Child.Wait(timeoutMs); }
    int Stop(int timeoutMs) { return Child.Stop(timeoutMs); }
    void Signal(int sig) { Child.Signal(sig); }
    void Reap(int timeoutMs) { Child.Reap(timeoutMs); }
    const std::string& ErrText() const { return Child.stderrText; }

private:
    TChild Child;
};

// A line-oriented client of the control channel.
class TControlLine {
public:
    TControlLine() = default;
    TControlLine(const TControlLine&) = delete;
    TControlLine& operator=(const TControlLine&) = delete;
    ~TControlLine();

    bool ConnectTcp(int port);
    bool ConnectUnix(const std::string& path);
    bool Connected() const { return Fd >= 0; }

    // One line out, one answer line back; "(send failed)", "(closed)" or
    // "(timeout)" when there is none.
    std::string Ask(const std::string& line, int timeoutMs = 3000);

private:
    int Fd = -1;
    std::string Buf;
};

// vartek-sim with its control channel on a loopback TCP port and no search
// port; shut down over the channel when the object goes.
class TSimulator {
public:
    explicit TSimulator(std::string exe) : Exe(std::move(exe)) {}
    TSimulator(const TSimulator&) = delete;
    TSimulator& operator=(const TSimulator&) = delete;
    ~TSimulator();

    bool Start(std::vector<std::string> args);

    // The UDP port of controller name.
    int UdpPort(const std::string& name) const { return Process.Port("controller " + name + " ", "udp"); }

    // One command, one answer line.
    std::string Command(const std::string& cmd) { return Control.Ask(cmd, 10000); }

    // Requests received by a controller, all commands together.
    long Requests(const std::string& name);

    TSimProcess Process;

private:
    std::string Exe;
    TControlLine Control;
};

}  // namespace vtest
