// vartek-frame: builds one request frame and prints it, as the poller would
// send it (packed) or as built (--unpacked). Handy for checking a controller
// or a capture by hand.
#include "Sysutils.h"
#include "Vartekconv.h"
#include "Vartekrequest.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Describes one command word. argc is the exact number of integer arguments that must follow the
// word, and main rejects any other count. build fills the request from those integers and returns
// false when the request could not be built.
struct Command {
    int argc;
    const char* usage;
    std::function<bool(TVartekRequest&, const std::vector<int>&)> build;
};

const std::map<std::string, Command>& Commands()
{
    // Built once, on the first call, and shared after that. Because std::map keeps its keys
    // sorted, Usage lists the commands alphabetically. settime takes no arguments: it reads Now()
    // at the moment the frame is built.
    static const std::map<std::string, Command> table = {
        {"poll", {0, "poll", [](TVartekRequest& r, auto&) { return r.Poll(); }}},
        {"gettime", {0, "gettime", [](TVartekRequest& r, auto&) { return r.GetTime(); }}},
        {"settime", {0, "settime (computer's time)", [](TVartekRequest& r, auto&) { return r.SetTime(Now()); }}},
        {"getevents", {2, "getevents SN COUNT", [](TVartekRequest& r, auto& a) { return r.GetEvents(a[0], a[1]); }}},
        {"getcells", {2, "getcells CELL COUNT", [](TVartekRequest& r, auto& a) { return r.GetCells(a[0], a[1]); }}},
        {"getholidays", {1, "getholidays N", [](TVartekRequest& r, auto& a) { return r.GetHolidays(a[0]); }}},
        {"gettimezone", {1, "gettimezone N", [](TVartekRequest& r, auto& a) { return r.GetTimeZone(a[0]); }}},
        {"getrdrcfg", {1, "getrdrcfg N", [](TVartekRequest& r, auto& a) { return r.GetRdrCfg(a[0]); }}},
        {"getcfg", {0, "getcfg", [](TVartekRequest& r, auto&) { return r.GetCfg(); }}},
        {"getnetcfg", {0, "getnetcfg", [](TVartekRequest& r, auto&) { return r.GetNetCfg(); }}},
        {"getlink", {1, "getlink N", [](TVartekRequest& r, auto& a) { return r.GetLink(a[0]); }}},
        {"getauth", {1, "getauth N", [](TVartekRequest& r, auto& a) { return r.GetAuth(a[0]); }}},
        {"getiplist", {0, "getiplist", [](TVartekRequest& r, auto&) { return r.GetIPList(); }}},
        {"getversion", {0, "getversion", [](TVartekRequest& r, auto&) { return r.GetVersion(); }}},
        {"getlocat", {1, "getlocat CELL", [](TVartekRequest& r, auto& a) { return r.GetLocat(a[0]); }}},
        {"relayctl",
         {3, "relayctl CMD RELAY PULSE", [](TVartekRequest& r, auto& a) { return r.RelayCtl(a[0], a[1], a[2]); }}},
        {"setrdrmodes",
         {4, "setrdrmodes M1 M2 M3 M4",
          [](TVartekRequest& r, auto& a) { return r.SetRdrModes(a[0], a[1], a[2], a[3]); }}},
        {"accesscontrol",
         {3, "accesscontrol CARD READER CODE",
          [](TVartekRequest& r, auto& a) { return r.AccessControl(a[0], a[1], a[2]); }}},
        {"restart", {1, "restart TYPE", [](TVartekRequest& r, auto& a) { return r.Restart(a[0]); }}},
        {"search", {0, "search", [](TVartekRequest& r, auto&) { return r.Search(); }}},
    };
    return table;
}

// With no arguments it writes to stderr and returns exit status 2, the form used for bad input.
// --help passes stdout and 0 instead.
int Usage(FILE* to = stderr, int rc = 2)
{
    std::fprintf(to, "usage: vartek-frame [--addr N] [--auth CODE] [--unpacked] [--seed N] COMMAND [ARGS]\n"
                     "       vartek-frame --help | --version\n"
                     "commands:\n");
    for (const auto& [name, cmd] : Commands())
        std::fprintf(to, "  %s\n", cmd.usage);
    return rc;
}

}  // namespace

int main(int argc, char** argv)
{
    int addr = 1;
    std::string auth;
    bool unpacked = false;
    // Seeding happens before the options are read, so a --seed given later replaces this
    // time-based seed.
    RandomSeed(static_cast<uint32_t>(std::time(nullptr)));
    int i = 1;
    try {
        // Options are recognised only before the command word. The first argument that does not
        // start with "--" ends the loop and is taken as the command. An option that needs a value
        // must not be the last argument: "--addr" alone at the end falls through to Usage.
        for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
            std::string opt = argv[i];
            if (opt == "--help") {
                return Usage(stdout, 0);
            } else if (opt == "--version") {
                std::puts("vartek-frame " VARTEK_VERSION);
                return 0;
            } else if (opt == "--unpacked") {
                unpacked = true;
            } else if (i + 1 < argc && opt == "--addr") {
                addr = StrToInt(argv[++i]);
            } else if (i + 1 < argc && opt == "--auth") {
                auth = argv[++i];
            } else if (i + 1 < argc && opt == "--seed") {
                RandomSeed(static_cast<uint32_t>(StrToInt(argv[++i])));
            } else {
                return Usage();
            }
        }
        // Only options were given, so there is no command word.
        if (i >= argc)
            return Usage();
        auto it = Commands().find(argv[i]);
        // An unknown word or a wrong argument count gives the usage text. For example, "getevents
        // 5" supplies 1 argument where 2 are required.
        if (it == Commands().end() || argc - i - 1 != it->second.argc)
            return Usage();
        std::vector<int> args;
        for (int k = i + 1; k < argc; ++k)
            args.push_back(StrToInt(argv[k]));
        TVartekRequest request(addr, auth);
        if (!it->second.build(request, args)) {
            std::fprintf(stderr, "vartek-frame: the request could not be built\n");
            return 1;
        }
        // By default the frame is packed, as the poller would send it. --unpacked prints it as
        // built.
        if (!unpacked)
            request.SetPacked(true);
        std::printf("%s\n", request.GetAsString().c_str());
        return 0;
    } catch (const Exception& e) {
        std::fprintf(stderr, "vartek-frame: %s\n", e.Message().c_str());
        return 1;
    }
}
