/*
 * Reads a line-based gateway configuration of [mqtt] and [gateway] sections holding KEY = VALUE
 * pairs, filling a TGatewayConfig. Each known key maps to a setter closure that checks the text
 * and writes one field of c by reference; the map is also the list of accepted names. Parsing
 * stops at the first problem and returns false with a "path:line: text" message. After the whole
 * file is read, checks across keys follow: controllers is required, a password file needs a
 * username, secret files must not be world-readable, and cert and key must come together. Fields
 * the file never sets keep whatever c held on entry.
 */
#include "Gwconfig.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

namespace {

std::string Trim(const std::string& s)
{
    // Carriage return is stripped too, so files with CRLF line ends parse the same. A line of only
    // blanks becomes empty.
    const char* ws = " \t\r";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Takes digits only, with no sign or blanks, so "08" gives 8 and "-1" fails. Ten characters at
// most keeps the value within a long before the range check, and out is written only on success,
// so a rejected value leaves the field as it was.
bool ParseInt(const std::string& text, int lo, int hi, int& out)
{
    if (text.empty() || text.size() > 10)
        return false;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi)
        return false;
    out = int(v);
    return true;
}

bool ParseSwitch(const std::string& text, bool& out)
{
    // The words must be lowercase exactly; "On" or "TRUE" are refused.
    if (text == "on" || text == "yes" || text == "true" || text == "1")
        return out = true, true;
    if (text == "off" || text == "no" || text == "false" || text == "0")
        return out = false, true;
    return false;
}

// A file of secrets: it must be there, and readable by its owner and group only.
std::string SecretFileProblem(const std::string& path)
{
    // Returns an empty string when the file passes, else a message. stat follows symbolic links,
    // so the target is what gets checked, and group read is allowed.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return path + ": " + std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return path + ": not a regular file";
    if (st.st_mode & S_IROTH)
        return path + " is readable by everyone (chmod o-r)";
    return {};
}

}  // namespace

bool LoadGatewayConfig(const std::string& path, TGatewayConfig& c, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // Returns false so each error site can end with return fail(...).
    auto fail = [&](int line, const std::string& text) {
        error = path + ":" + std::to_string(line) + ": " + text;
        return false;
    };
    using TSetter = std::function<bool(const std::string&, int line, std::string& why)>;
    // Setters capture the field by reference into c and live only in the keys map of this call.
    // nonEmpty is false only for username.
    auto text = [](std::string& field, bool nonEmpty = true) -> TSetter {
        return [&field, nonEmpty](const std::string& v, int, std::string& why) {
            if (nonEmpty && v.empty())
                return why = "a value is needed", false;
            field = v;
            return true;
        };
    };
    auto number = [](int& field, int lo, int hi) -> TSetter {
        return [&field, lo, hi](const std::string& v, int, std::string& why) {
            if (!ParseInt(v, lo, hi, field))
                return why = "a number " + std::to_string(lo) + ".." + std::to_string(hi) + " is expected", false;
            return true;
        };
    };
    auto onOff = [](bool& field) -> TSetter {
        return [&field](const std::string& v, int, std::string& why) {
            if (!ParseSwitch(v, field))
                return why = "on or off is expected", false;
            return true;
        };
    };
    // Section to key to setter. A section or key missing here is reported as unknown.
    std::map<std::string, std::map<std::string, TSetter>> keys;
    auto& m = keys["mqtt"];
    m["host"] = text(c.Host);
    m["port"] = number(c.Port, 1, 65535);
    m["client_id"] = text(c.ClientId);
    m["username"] = text(c.Username, false);
    m["password_file"] = text(c.PasswordFile);
    m["tls_ca"] = text(c.TlsCa);
    m["tls_cert"] = text(c.TlsCert);
    m["tls_key"] = text(c.TlsKey);
    auto topic = [](std::string& field) -> TSetter {
        return [&field](const std::string& v, int, std::string& why) {
            // For example "home/door" passes, while "/home", "home/" and "home/+" are refused.
            if (v.empty() || v.front() == '/' || v.back() == '/' || v.find_first_of("+#") != std::string::npos)
                return why = "a topic without wildcards and without a leading or trailing / is expected", false;
            field = v;
            return true;
        };
    };
    m["topic_prefix"] = topic(c.TopicPrefix);
    m["qos"] = number(c.Qos, 0, 2);
    auto& g = keys["gateway"];
    g["state_dir"] = text(c.StateDir);
    // The line is kept so that later checks on the directory file can point back at it.
    g["controllers"] = [&c](const std::string& v, int line, std::string& why) {
        if (v.empty())
            return why = "a value is needed", false;
        c.Controllers = v;
        c.ControllersLine = line;
        return true;
    };
    // An empty value is accepted and clears the cardholders path.
    g["cardholders"] = [&c](const std::string& v, int line, std::string&) {
        c.Cardholders = v;
        c.CardholdersLine = line;
        return true;
    };
    g["period_ms"] = number(c.PeriodMs, 5, 10000);
    g["base_port"] = number(c.BasePort, 1, 65535);
    g["port_range"] = number(c.PortRange, 1, 1024);
    g["local_address"] = text(c.LocalAddress);
    g["reply_wait_ms"] = number(c.ReplyWaitMs, 10, 30000);
    g["window"] = number(c.Window, 1, 65535);
    g["commands"] = onOff(c.Commands);
    g["access_decisions"] = onOff(c.AccessDecisions);
    g["access_timeout_ms"] = number(c.AccessTimeoutMs, 1, 600000);
    g["access_default"] = [&c](const std::string& v, int, std::string& why) {
        if (v != "deny" && v != "grant")
            return why = "deny or grant is expected", false;
        c.AccessDefaultGrant = v == "grant";
        return true;
    };
    g["metrics"] = [&c](const std::string& v, int, std::string& why) {
        if (v == "off" || v.empty()) {
            c.Metrics.clear();
            return true;
        }
        // The port is taken after the last colon, so an address that itself contains colons still
        // works. A value like ":9100" is refused because the address part is empty.
        const size_t colon = v.rfind(':');
        int port = 0;
        if (colon == std::string::npos || colon == 0 || !ParseInt(v.substr(colon + 1), 1, 65535, port))
            return why = "off or ADDRESS:PORT is expected", false;
        c.Metrics = v;
        return true;
    };
    g["homeassistant_discovery"] = onOff(c.HomeAssistantDiscovery);
    g["homeassistant_prefix"] = topic(c.HomeAssistantPrefix);

    // Duplicate detection is per section and key. A section header may appear again, but sectionAt
    // keeps only its first line.
    std::map<std::string, int> seenAt;  // "section.key" -> line
    std::string section;
    std::map<std::string, int> sectionAt;
    int passwordLine = 0, keyLine = 0;
    int lineNo = 0;
    std::string raw;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = Trim(raw);
        // A comment must start the line; a # or ; after a value stays part of that value.
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']')
                return fail(lineNo, "a section header is [NAME]");
            // Blanks inside the brackets are trimmed, so "[ mqtt ]" works. "[]" yields an empty
            // name and fails as unknown.
            section = Trim(line.substr(1, line.size() - 2));
            if (!keys.count(section))
                return fail(lineNo, "unknown section [" + section + "] (known: [mqtt], [gateway])");
            sectionAt.emplace(section, lineNo);
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            return fail(lineNo, "KEY = VALUE, [SECTION] or a comment is expected");
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        // Lines before the first header are rejected rather than ignored.
        if (section.empty())
            return fail(lineNo, "\"" + key + "\" before any section");
        auto it = keys[section].find(key);
        if (it == keys[section].end())
            return fail(lineNo, "unknown key \"" + key + "\" in [" + section + "]");
        const std::string full = section + "." + key;
        // Setting a key twice is an error even when both values agree.
        if (seenAt.count(full))
            return fail(lineNo, "\"" + key + "\" is set twice (first on line " + std::to_string(seenAt[full]) + ")");
        seenAt[full] = lineNo;
        std::string why;
        if (!it->second(value, lineNo, why))
            return fail(lineNo, key + " = " + value + ": " + why);
        if (full == "mqtt.password_file")
            passwordLine = lineNo;
        if (full == "mqtt.tls_key")
            keyLine = lineNo;
    }
    // bad() separates a read error from the normal end of file that ends the loop.
    if (in.bad()) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (c.Controllers.empty()) {
        const std::string what = "controllers (the controller directory file) is missing in [gateway]";
        // The error points at the [gateway] header when there is one; otherwise the message
        // carries no line number.
        if (sectionAt.count("gateway"))
            return fail(sectionAt["gateway"], what);
        error = path + ": " + what;
        return false;
    }
    if (!c.PasswordFile.empty()) {
        if (c.Username.empty())
            return fail(passwordLine, "password_file without username");
        const std::string problem = SecretFileProblem(c.PasswordFile);
        if (!problem.empty())
            return fail(passwordLine, problem);
        // The password is the first line of the file, with a trailing CR removed. An empty file
        // gives an empty password.
        std::ifstream pw(c.PasswordFile);
        std::getline(pw, c.Password);
        if (!c.Password.empty() && c.Password.back() == '\r')
            c.Password.pop_back();
    }
    if (!c.TlsKey.empty()) {
        const std::string problem = SecretFileProblem(c.TlsKey);
        if (!problem.empty())
            return fail(keyLine, problem);
    }
    if (c.TlsCert.empty() != c.TlsKey.empty())
        return fail(c.TlsCert.empty() ? keyLine : seenAt["mqtt.tls_cert"], "tls_cert and tls_key go together");
    // The directory holds the controllers' authorization codes.
    const std::string problem = SecretFileProblem(c.Controllers);
    if (!problem.empty())
        return fail(c.ControllersLine, problem);
    if (!c.Cardholders.empty()) {
        // The cardholders file only has to exist; unlike the secret files, its permissions are not
        // checked.
        struct stat st {};
        if (::stat(c.Cardholders.c_str(), &st) != 0)
            return fail(c.CardholdersLine, c.Cardholders + ": " + std::strerror(errno));
    }
    return true;
}
