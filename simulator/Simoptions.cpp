/*
 * Turns the simulator's command-line arguments into a TSimOptions and rejects anything it cannot
 * use with a message in error. SimParseOptions walks the arguments in order and hands each -c
 * value to SimParseControllerSpec, which splits it into comma-separated key=value items and fills
 * one TSimControllerSpec. After all arguments are read, SimParseOptions checks the controllers
 * against each other: names must be unique, pty controllers without addr get numbered bus
 * addresses, and no two controllers may answer at the same place. SimIsLoopback and SimParseInt
 * are the shared checks for addresses and numbers. The output parameters are written only when
 * parsing succeeds.
 */
#include "Simoptions.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <set>

namespace {

// Builds the message for an address that failed SimIsLoopback; an empty ip is reported as no
// address rather than as an empty quote.
std::string LoopbackError(const std::string& what, const std::string& ip)
{
    return what + ": " + (ip.empty() ? std::string("no address") : "\"" + ip + "\"") +
           " is not a loopback address (dotted, in 127.0.0.0/8); vartek-sim binds and sends only to loopback";
}

// Used for both line names and controller names: 1 to 32 characters, each a letter, digit,
// underscore, hyphen or dot. "line1" passes, while "a b" or an empty value fails.
bool ValidName(const std::string& name)
{
    if (name.empty() || name.size() > 32)
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

// "IP:PORT" with a loopback IP.
bool ParseHostPort(const std::string& what, const std::string& text, std::string& ip, int& port, std::string& error)
{
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        error = what + ": IP:PORT expected";
        return false;
    }
    ip = text.substr(0, colon);
    int64_t p;
    if (!SimIsLoopback(ip)) {
        error = LoopbackError(what, ip);
        return false;
    }
    if (!SimParseInt(text.substr(colon + 1), 0, 65535, p)) {
        error = what + ": port 0..65535 expected";
        return false;
    }
    port = static_cast<int>(p);
    return true;
}

}  // namespace

bool SimIsLoopback(const std::string& ip)
{
    int parts[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        size_t end = at;
        while (end < ip.size() && ip[end] >= '0' && ip[end] <= '9')
            ++end;
        if (end == at || end - at > 3)
            return false;
        // At most three digits were scanned, so atoi cannot overflow; 999 is caught by the next
        // check.
        parts[i] = std::atoi(ip.substr(at, end - at).c_str());
        if (parts[i] > 255)
            return false;
        if (i < 3) {
            if (end >= ip.size() || ip[end] != '.')
                return false;
            at = end + 1;
        } else if (end != ip.size()) {
            return false;
        }
    }
    return parts[0] == 127;
}

bool SimParseInt(const std::string& text, int64_t lo, int64_t hi, int64_t& value)
{
    if (text.empty() || text.size() > 20)
        return false;
    int base = 10;
    std::string digits = text;
    bool negative = false;
    if (digits[0] == '-') {
        negative = true;
        digits = digits.substr(1);
    }
    // The size test requires at least one digit after the prefix; a bare "0x" stays in base 10 and
    // fails on the x.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits = digits.substr(2);
    }
    if (digits.empty())
        return false;
    for (char c : digits)
        if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
            return false;
    // errno is cleared so that ERANGE from strtoll signals a digit string too large for long long;
    // the 20-character limit bounds the text before that.
    errno = 0;
    long long v = std::strtoll(digits.c_str(), nullptr, base);
    if (errno != 0)
        return false;
    if (negative)
        v = -v;
    if (v < lo || v > hi)
        return false;
    value = v;
    return true;
}

// Items are comma-separated and may come in any order; an empty item, such as one from ",," or a
// trailing comma, is skipped. Each item's key is the text before the first '=', and the value is
// the rest, so "auth=a=b" sets the code a=b. For most keys a later item overrides an earlier one.
// Checks that involve several keys run after the loop, so state= may follow save.
bool SimParseControllerSpec(const std::string& text, int index, TSimControllerSpec& out, std::string& error)
{
    TSimControllerSpec spec;
    // Default names follow the position among the -c options: index 0 gives c1.
    spec.Settings.Name = "c" + std::to_string(index + 1);
    bool haveTransport = false;
    bool haveAddr = false;
    std::string where = "controller " + std::to_string(index + 1);

    size_t at = 0;
    // The <= lets the last item be processed, whether it follows the final comma or there is no
    // comma at all; at is then moved past the end to stop the loop.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        at = comma == std::string::npos ? text.size() + 1 : comma + 1;
        if (item.empty())
            continue;
        size_t eq = item.find('=');
        std::string key = item.substr(0, eq);
        std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        // hasValue separates a bare key from key= with an empty value; flags and save treat the
        // two cases differently.
        bool hasValue = eq != std::string::npos;
        int64_t n = 0;
        // Shared range check for numeric keys: a missing value, or one outside lo..hi, sets an
        // error naming the key and range. Example: addr=300 reports that addr takes a number
        // 0..254.
        auto number = [&](int64_t lo, int64_t hi) {
            if (!hasValue || !SimParseInt(value, lo, hi, n)) {
                error = where + ": " + key + " takes a number " + std::to_string(lo) + ".." + std::to_string(hi);
                return false;
            }
            return true;
        };
        TSimSettings& s = spec.Settings;
        TSimFaults& f = s.Faults;
        if (key == "udp") {
            // Only one transport is allowed per controller, even when the same key is repeated, so
            // a second udp= also fails.
            if (haveTransport) {
                error = where + ": give one of udp= and pty=";
                return false;
            }
            if (!ParseHostPort(where + " udp", value, spec.Ip, spec.Port, error))
                return false;
            spec.Udp = true;
            haveTransport = true;
        } else if (key == "pty") {
            if (haveTransport) {
                error = where + ": give one of udp= and pty=";
                return false;
            }
            if (!ValidName(value)) {
                error = where + ": pty takes a line name (letters, digits, _ - .)";
                return false;
            }
            spec.Udp = false;
            spec.Line = value;
            haveTransport = true;
        } else if (key == "name") {
            if (!ValidName(value)) {
                error = where + ": name takes letters, digits, _ - . (at most 32)";
                return false;
            }
            // From here on, error messages name the controller by this name instead of by its
            // position.
            s.Name = value;
            where = "controller " + value;
        } else if (key == "addr") {
            if (!number(0, 254))
                return false;
            s.Addr = static_cast<int>(n);
            haveAddr = true;
        } else if (key == "kind") {
            if (value != "new" && value != "old") {
                error = where + ": kind is new or old";
                return false;
            }
            s.OldKind = value == "old";
        } else if (key == "version") {
            if (!number(0, 65535))
                return false;
            s.Version = static_cast<int>(n);
        } else if (key == "cells") {
            if (!number(0, TSimMemory::MaxCells))
                return false;
            s.Cells = static_cast<int>(n);
        } else if (key == "events") {
            if (!number(0, 65535))
                return false;
            s.Events = static_cast<int>(n);
        } else if (key == "batch") {
            if (!number(1, 255))
                return false;
            s.Batch = static_cast<int>(n);
        } else if (key == "mac") {
            // Six hex pairs with a separator at positions 2, 5, 8, 11 and 14; '-' and ':' are both
            // accepted and may be mixed.
            bool ok = value.size() == 17;
            for (size_t i = 0; ok && i < 17; ++i)
                ok = (i % 3 == 2) ? (value[i] == '-' || value[i] == ':')
                                  : std::isxdigit(static_cast<unsigned char>(value[i]));
            if (!ok) {
                error = where + ": mac takes six hex pairs, e.g. 02-00-5E-10-00-01";
                return false;
            }
            s.Mac = value;
        } else if (key == "type") {
            if (!number(0, 255))
                return false;
            s.SearchType = static_cast<int>(n);
        } else if (key == "auth") {
            // The code may be 1 to 8 characters of any kind; its content is not checked further
            // here.
            if (value.empty() || value.size() > 8) {
                error = where + ": auth takes a code of 1 to 8 characters";
                return false;
            }
            s.AuthCode = value;
        } else if (key == "state") {
            if (value.empty()) {
                error = where + ": state takes a file name";
                return false;
            }
            spec.StateFile = value;
        } else if (key == "save") {
            // A bare save stores a marker, which the code after the loop replaces with the state
            // file path, so save may come before or after state=.
            spec.SaveFile = hasValue ? value : std::string("\x01");  // resolved below
            if (hasValue && value.empty()) {
                error = where + ": save takes a file name, or nothing to save to the state file";
                return false;
            }
        } else if (key == "silence") {
            if (!number(0, 3600000))
                return false;
            s.SilenceMs = static_cast<int>(n);
        } else if (key == "silence-requests") {
            if (!number(0, 1000000))
                return false;
            s.SilenceRequests = static_cast<int>(n);
        } else if (key == "drop") {
            if (!number(0, 1000000))
                return false;
            f.DropEvery = static_cast<int>(n);
        } else if (key == "delay") {
            if (!number(0, 3600000))
                return false;
            f.DelayMs = static_cast<int>(n);
        } else if (key == "corrupt") {
            if (!number(0, 1000000))
                return false;
            f.CorruptEvery = static_cast<int>(n);
        } else if (key == "from") {
            if (!number(-1, 255))
                return false;
            f.FromAddr = static_cast<int>(n);
        } else if (key == "short-state") {
            // Flags accept a bare key as 1, so short-state and short-state=1 mean the same, and
            // short-state=0 turns the fault off again.
            if (!hasValue)
                value = "1", hasValue = true;
            if (!number(0, 1))
                return false;
            f.ShortState = n == 1;
        } else if (key == "baud") {
            if (!number(0, 1000000))
                return false;
            spec.Baud = static_cast<int>(n);
        } else if (key == "chunk") {
            if (!number(0, 2048))
                return false;
            f.ChunkSize = static_cast<int>(n);
        } else if (key == "bad-holiday") {
            if (!number(-1, 31))
                return false;
            f.BadHoliday = static_cast<int>(n);
        } else if (key == "chunk-gap") {
            if (!number(0, 60000))
                return false;
            f.ChunkGapMs = static_cast<int>(n);
        } else if (key == "mem-flip") {
            // The range runs from -1 up to 0xFFFFFFFF, so the value is checked in the 64-bit n
            // before it is stored.
            if (!number(-1, 0xFFFFFFFFLL))
                return false;
            f.MemFlip = n;
        } else if (key == "no-restart") {
            if (!hasValue)
                value = "1", hasValue = true;
            if (!number(0, 1))
                return false;
            f.NoRestart = n == 1;
        } else if (key == "repeat-restarts") {
            if (!hasValue)
                value = "1", hasValue = true;
            if (!number(0, 1))
                return false;
            f.RepeatRestarts = n == 1;
        } else {
            error = where + ": unknown key \"" + key + "\"";
            return false;
        }
    }
    // These checks depend on several keys; they run after all items, so the order of keys in SPEC
    // does not matter.
    if (!haveTransport) {
        error = where + ": udp=IP:PORT or pty=LINE is required";
        return false;
    }
    // baud= with a value above 0 is refused for a UDP controller; baud=0 is accepted with udp=.
    if (spec.Udp && spec.Baud > 0) {
        error = where + ": baud is for pty lines";
        return false;
    }
    if (spec.SaveFile == "\x01") {
        if (spec.StateFile.empty()) {
            error = where + ": save without a file name needs state=FILE";
            return false;
        }
        spec.SaveFile = spec.StateFile;
    }
    if (!haveAddr) {
        if (spec.Udp) {
            // The host side takes the last octet of the address as the bus address.
            int last = std::atoi(spec.Ip.substr(spec.Ip.rfind('.') + 1).c_str());
            spec.Settings.Addr = last == 255 ? 1 : last;
        } else {
            spec.Settings.Addr = -1;  // numbered along the line
        }
    }
    out = spec;
    return true;
}

// As soon as -h or --help is seen, help is set and true is returned, with out untouched and the
// remaining arguments left unread. Options may repeat, and a later --search-port or --control
// replaces the earlier one.
bool SimParseOptions(const std::vector<std::string>& args, TSimOptions& out, std::string& error, bool& help)
{
    TSimOptions o;
    help = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the following argument as the value by advancing i, so the loop skips it; fails
        // when the option is the last argument.
        auto next = [&](std::string& value) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        std::string value;
        if (a == "-h" || a == "--help") {
            help = true;
            return true;
        } else if (a == "-c" || a == "--controller") {
            if (!next(value))
                return false;
            TSimControllerSpec spec;
            // The index is the number of controllers parsed so far, which gives the default names
            // c1, c2, ... in command-line order.
            if (!SimParseControllerSpec(value, static_cast<int>(o.Controllers.size()), spec, error))
                return false;
            o.Controllers.push_back(spec);
        } else if (a == "--search-port") {
            if (!next(value))
                return false;
            int64_t p;
            // off is stored as -1, while 0 is kept as a real value.
            if (value == "off") {
                o.SearchPort = -1;
            } else if (SimParseInt(value, 0, 65535, p)) {
                o.SearchPort = static_cast<int>(p);
            } else {
                error = "--search-port takes 0..65535 or off";
                return false;
            }
        } else if (a == "--capture") {
            if (!next(value))
                return false;
            if (value.empty()) {
                error = "--capture needs a file name";
                return false;
            }
            o.CaptureFile = value;
        } else if (a == "--capture-auth") {
            o.CaptureAuth = true;
        } else if (a == "--no-search-broadcast") {
            o.SearchBroadcast = false;
        } else if (a == "--control") {
            if (!next(value))
                return false;
            // rfind with position 0 only tests the prefix. The two forms exclude each other: tcp:
            // clears the UNIX path, and unix: sets the TCP port to -1, so the last --control given
            // is the one used. unix: needs at least one character of path.
            if (value.rfind("tcp:", 0) == 0) {
                if (!ParseHostPort("--control", value.substr(4), o.ControlTcpIp, o.ControlTcpPort, error))
                    return false;
                o.ControlUnix.clear();
            } else if (value.rfind("unix:", 0) == 0 && value.size() > 5) {
                o.ControlUnix = value.substr(5);
                o.ControlTcpPort = -1;
            } else {
                error = "--control takes tcp:IP:PORT or unix:PATH";
                return false;
            }
        } else {
            error = "unknown option \"" + a + "\" (see --help)";
            return false;
        }
    }
    if (o.Controllers.empty()) {
        error = "no controller given (-c udp=127.0.0.2:4000 or -c pty=line1; see --help)";
        return false;
    }
    // These cross-controller checks run in command-line order over the parsed specs and change
    // addresses in o before o is copied to out.
    std::set<std::string> names;
    std::set<std::string> places;
    std::vector<std::pair<std::string, int>> lineCounts;
    for (auto& c : o.Controllers) {
        // Default names count too, so an explicit name=c2 on the first controller clashes with the
        // default name of the second.
        if (!names.insert(c.Settings.Name).second) {
            error = "two controllers are named \"" + c.Settings.Name + "\"";
            return false;
        }
        // pty controllers without addr= are numbered per line in order of appearance, counting
        // only the ones numbered here: pty=l1, pty=l1 and pty=l2 get addresses 1, 2 and 1. An
        // explicit addr=1 on the same line can then meet an automatic 1, which the place check
        // below rejects.
        if (!c.Udp && c.Settings.Addr < 0) {
            int used = 0;
            for (auto& lc : lineCounts)
                if (lc.first == c.Line)
                    used = ++lc.second;
            if (used == 0)
                lineCounts.emplace_back(c.Line, used = 1);
            c.Settings.Addr = used;
        }
        std::string place = (c.Udp ? "udp " + c.Ip + ":" + std::to_string(c.Port) : "pty " + c.Line) + " addr " +
                            std::to_string(c.Settings.Addr);
        if (c.Udp && c.Port == 0)
            place += " #" + c.Settings.Name;  // each port-0 controller gets its own port
        if (!places.insert(place).second) {
            error = "two controllers answer at " + place;
            return false;
        }
    }
    out = o;
    return true;
}

std::string SimUsage()
{
    return R"(Usage: vartek-sim [options] -c SPEC [-c SPEC ...]

Simulates VARTEK controllers on loopback UDP ports and pseudo-terminals.

  -c, --controller SPEC  one controller; SPEC is key=value pairs joined by commas:
        udp=IP:PORT          UDP on a loopback address (port 0: any free port)
        pty=LINE             serial line on a pseudo-terminal; controllers with the
                             same LINE share it (several bus addresses on one line)
        name=NAME            name on the control channel (default c1, c2, ...)
        addr=N               bus address 0..254 (UDP default: last octet of IP;
                             pty default: 1, 2, ... along the line)
        kind=new|old         old: 16 time zones and no version command
        version=N            version word (default 0x080F: gateway in network settings)
        cells=N              TotalCards, 0..20000 (default 1000)
        events=N             TotalEvents, journal capacity (default 1000)
        batch=N              cells per GetCells with count 0 (default 56)
        mac=XX-XX-XX-XX-XX-XX  MAC address in the LAN search answer
        type=N               device type in the LAN search answer (default 3)
        auth=CODE            slot 0 administrator with CODE, authorization on
        state=FILE           preload memory from a JSON file
        save[=FILE]          save memory on exit (to the state file, or FILE)
        silence=MS           silence after a restart (default 3000)
        silence-requests=N   silence lasts N requests instead of a time
        drop=N               fault: every Nth reply is not sent
        delay=MS             fault: replies leave MS later
        corrupt=N            fault: every Nth reply has a wrong FCS
        from=N               fault: replies carry bus address N
        short-state[=0|1]    fault: state replies with 11 data bytes
        baud=N               pty: bytes cross the line at N baud, 8E1 (11 bits a byte;
                             a request holds the line as long as its bytes take)
        chunk=N              replies leave in pieces of N bytes...
        chunk-gap=MS         ...MS apart
        mem-flip=ADDR        fault: memory reads return the byte at ADDR inverted
        no-restart[=0|1]     fault: restarts are acknowledged and not done
        repeat-restarts[=0|1]  fault: a restart frame sent again restarts again
                             (with a short silence: a quickly rebooting controller)
        bad-holiday=N        fault: holiday N is stored with another day
  --search-port P        LAN search port (default 23101; 0: any free port; off)
  --no-search-broadcast  do not listen on 127.255.255.255 for searches
  --control tcp:IP:PORT  control channel on a loopback TCP port (0: any free port)
  --control unix:PATH    control channel on a UNIX socket
  --capture FILE         append every frame received and sent to FILE (pcapng,
                         for Wireshark; authorization bytes masked)
  --capture-auth         keep the authorization bytes in the capture
  -h, --help             this text
  --version              the program's version

On start it prints one line per endpoint, then "ready".
)";
}
