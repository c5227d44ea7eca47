// Command line of vartek-sim: which controllers, where, and with what.
#pragma once

#include "Simcontroller.h"

#include <cstdint>
#include <string>
#include <vector>

struct TSimControllerSpec {
    TSimSettings Settings;
    bool Udp = true;
    std::string Ip;         // UDP: loopback address to bind
    int Port = 0;           // UDP: port, 0 any free one
    std::string Line;       // pseudo-terminal: controllers with the same line share it
    int Baud = 0;           // pseudo-terminal: bytes paced at this rate, 8E1 (0: as fast as the pty takes them)
    std::string StateFile;  // memory preloaded from this file
    std::string SaveFile;   // memory saved here on exit (empty: not saved)
};

struct TSimOptions {
    std::vector<TSimControllerSpec> Controllers;
    int SearchPort = 23101;       // -1: no LAN search; 0: any free port
    bool SearchBroadcast = true;  // also listen on the loopback broadcast address
    std::string ControlTcpIp;     // control channel on a loopback TCP port...
    int ControlTcpPort = -1;
    std::string ControlUnix;   // ...or on a UNIX socket
    std::string CaptureFile;   // pcapng capture of every frame (empty: none)
    bool CaptureAuth = false;  // keep authorization bytes in the capture
};

// False with error for a wrong command line; help set for -h/--help.
bool SimParseOptions(const std::vector<std::string>& args, TSimOptions& out, std::string& error, bool& help);
// One controller description ("udp=127.0.0.2:4000,addr=2,..."); index names it "c<index+1>" by default.
bool SimParseControllerSpec(const std::string& text, int index, TSimControllerSpec& out, std::string& error);
std::string SimUsage();

// Dotted IPv4 text in 127.0.0.0/8 (host names are not taken).
bool SimIsLoopback(const std::string& ip);
// Integer text: decimal, or hexadecimal after "0x"; whole text, within lo..hi.
bool SimParseInt(const std::string& text, int64_t lo, int64_t hi, int64_t& value);
