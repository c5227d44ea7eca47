/*
 * Helpers shared by the CLI commands: date-times are formatted for text and JSON output and parsed
 * from options such as --since. The command table holds each command word, its synopsis, its help
 * text and its handler. CliUsage builds the general usage text from that table, so a command
 * appears there only through its entry. The help strings describe what the handlers do: for
 * example, the exit codes 130 and 143 of events and the reader range 1..4 of enrol match the
 * checks in those commands, and the two must be changed together.
 */
#include "Ucmds.h"

#include "Ucli.h"

#include <QDateTime>

#include <cstdlib>

// The milliseconds are dropped. A value DecodeDateTime rejects with a std::exception prints as "?"
// instead of ending the command.
QString FormatCliTime(TDateTime value)
{
    int y, mo, d, h, mi, s, ms;
    try {
        DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    } catch (const std::exception&) {
        return QStringLiteral("?");
    }
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
}

// An empty result from FormatIsoLocal is shown as "?", so a JSON time field is never an empty
// string.
QString FormatCliTimeJson(TDateTime value)
{
    const std::string text = FormatIsoLocal(value);
    return text.empty() ? QStringLiteral("?") : QString::fromStdString(text);
}

// Accepts a date with hours, minutes and seconds, with hours and minutes, or alone. A 'T' between
// date and time is taken like a space, so YYYY-MM-DDThh:mm works too. out is changed only on
// success.
bool ParseCliTime(const QString& text, TDateTime& out)
{
    QString t = text.trimmed();
    t.replace('T', ' ');
    // The forms are tried longest first, and QDateTime::fromString matches only the whole string.
    // Missing seconds count as 0, and a date alone gives midnight.
    for (const char* form : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        QDateTime dt = QDateTime::fromString(t, QLatin1String(form));
        if (dt.isValid()) {
            QDate d = dt.date();
            QTime tm = dt.time();
            TDateTime day = 0;
            // A date Qt takes but TryEncodeDate refuses ends the parse with false; the shorter
            // forms are not tried.
            if (!TryEncodeDate(d.year(), d.month(), d.day(), day))
                return false;
            // The date's day value plus the time of day gives the TDateTime.
            out = day + EncodeTime(tm.hour(), tm.minute(), tm.second());
            return true;
        }
    }
    return false;
}

const std::vector<TCliCommand>& CliCommands()
{
    // Built once, on the first call, and shared by every later call. The order of the entries is
    // the order of the command list in CliUsage. Each help string is the text of that command's
    // --help.
    static const std::vector<TCliCommand> commands = {
        {"search", "search [--broadcast ADDR] [--search-port N]",
         "Searches the network for VARTEK controllers for --timeout seconds (3 by\n"
         "default) and prints each once: MAC address, IP address, UDP port. The\n"
         "broadcast address and the search port are the configurator's settings\n"
         "(255.255.255.255 and 23101) unless given. Exit code 4 when none answered.\n"
         "Needs no controller option.",
         CmdSearch},
        {"download", "download -o FILE.vrk",
         "Reads the whole configuration of the controller (parameters, readers,\n"
         "holidays, time zones, links, authorization, network settings, IP list and\n"
         "every cell) and writes it to FILE.vrk.",
         CmdDownload},
        {"upload", "upload FILE.vrk [--changes-only] [--without-net] [--no-restart]",
         "Writes the configuration of FILE.vrk into the controller and verifies it,\n"
         "then restarts the controller (restart type 4) unless --no-restart.\n"
         "--changes-only writes only what is marked changed in the file and clears\n"
         "the marks in the file after an upload without differences.\n"
         "--without-net leaves the controller's network settings and IP list alone.\n"
         "Exit code 5 when the read-back differs (the count is printed).",
         CmdUpload},
        {"info", "info",
         "Reads what the controller says of itself: whether it answers, its version\n"
         "(none for the old controller kind), clock, state (reader modes, journal\n"
         "range) and network settings. --json prints them as one object.",
         CmdInfo},
        {"time", "time get | time set [DATETIME]",
         "get: prints the controller's clock (YYYY-MM-DD hh:mm:ss).\n"
         "set: sets it to DATETIME (YYYY-MM-DD hh:mm:ss), or to this computer's\n"
         "local time, and prints the time the controller then reports.",
         CmdTime},
        {"modes", "modes get | modes set R1 R2 R3 R4",
         "get: prints the modes of readers 1..4.\n"
         "set: changes them; each Rn is 0 (no change) or a mode: 1 card, 2 common\n"
         "code, 3 card or PIN, 4 card and PIN, 5 PIN, 6 unlocked, 7 locked, 8 card\n"
         "reading. Prints the modes the controller then reports.",
         CmdModes},
        {"restart", "restart TYPE",
         "Restarts the controller and waits until it falls silent. TYPE says what\n"
         "the controller resets as it restarts:\n"
         "  0  nothing: the configuration is kept\n"
         "  1  the configuration (parameters, readers, holidays, time zones, links,\n"
         "     cells)\n"
         "  2  the configuration and the authorization settings\n"
         "  3  the configuration, the authorization settings and the network settings\n"
         "     (address, port, IP list): the controller may then answer elsewhere\n"
         "The restart request goes out once: the controller does not answer one it\n"
         "carries out.",
         CmdRestart},
        {"firmware", "firmware FILE.bin [--yes]",
         "Writes FILE.bin into the controller (Ethernet only) in 128-byte blocks,\n"
         "reads every block back, compares, and restarts the controller (type 3:\n"
         "its configuration, authorization and network settings are reset); done\n"
         "once the controller answers again (its version is printed).\n"
         "On a terminal the tool asks first, naming the controller and the file;\n"
         "\"y\" or \"yes\" goes on, any other answer ends with exit code 1 and\n"
         "nothing written. Without a terminal (standard input and standard error)\n"
         "--yes is needed: without it, exit code 2 and nothing written. Exit code 5 when\n"
         "a block reads back different (no restart then); 4 when the controller\n"
         "does not answer again in time (30 s, or --timeout when shorter); 2 for\n"
         "an empty file or one larger than the firmware area (262144 bytes),\n"
         "refused before anything is written.",
         CmdFirmware},
        {"events",
         "events [--from N] [--to N] [--since DATE] [--card N] [--code N] [--csv FILE | --json]\n"
         "         [--follow [--since-sn N] [--count N] [--for SECONDS]]",
         "Reads the whole event journal and prints the events (serial number, time,\n"
         "code, text, device, card and holder or data) in the journal's order,\n"
         "oldest first, narrowed to serial numbers from..to, events since DATE, one\n"
         "card, one event code. --csv FILE writes them as the configurator's journal\n"
         "window exports them. --json prints one object (times in ISO 8601 with this\n"
         "computer's UTC offset: the controller's clock is local time).\n"
         "\n"
         "Serial numbers run modulo 65536: --from and --to follow the journal from\n"
         "its oldest to its newest event across the wrap (a journal 65400..163 with\n"
         "--from 65500 --to 20 gives 65500..65535, 0..20). A range whose --from\n"
         "comes after --to in that order is refused (exit code 2). A number outside\n"
         "the journal counts as older than its oldest event when it lies in the half\n"
         "of the missing numbers just before it, else as newer than its newest: a\n"
         "--from newer than the newest gives nothing, a --to older than the oldest\n"
         "gives nothing.\n"
         "\n"
         "--follow prints the journal (from --from when given), then keeps polling\n"
         "and prints each new event as it comes, one line each; with --json one\n"
         "object a line (JSON Lines). --since-sn N prints no journal first but every\n"
         "event newer than N, then follows. Following ends after --count N events\n"
         "(the journal printed first does not count) or --for SECONDS (counted from\n"
         "the start of following), both with exit code 0, or on Ctrl-C (130) or\n"
         "SIGTERM (143). --timeout applies until following begins; afterwards a\n"
         "silent controller is reported on standard error and waited for, and\n"
         "following goes on after the last event printed: none is lost or printed\n"
         "twice. Events overwritten meanwhile, or a cleared journal, are reported\n"
         "and following goes on from the journal's oldest event.",
         CmdEvents},
        {"enrol", "enrol --reader N [--count N] [--config IN.vrk] [-o OUT.vrk]",
         "Enrols cards presented at reader N (1..4): the reader is switched to card\n"
         "reading unless a reader already reads cards, each card read from the\n"
         "journal goes into the first free cell of the configuration (IN.vrk, or a\n"
         "new one), and the readers' modes are put back at the end. Ends after\n"
         "--count cards (1); without a card within --timeout, exit code 4.\n"
         "-o OUT.vrk saves the configuration with the new cards.",
         CmdEnrol},
        {"relay", "relay N CMD [PULSE]",
         "Switches output relay N of the controller (1 is the first, as the journal\n"
         "and the configurator number them) with the controller's relay command.\n"
         "CMD is 1 or off (switch off), 2 or on (switch on), 3 or pulse (switch on,\n"
         "and off again after PULSE tenths of a second, 1..255; needed with pulse).\n"
         "Exit code 0 when the controller acknowledges; 3 when it refuses (a relay\n"
         "it does not have, a code without the rights for relays).",
         CmdRelay},
    };
    return commands;
}

// The fixed options text comes first. Then comes one line per command, taken from its synopsis in
// table order, and finally the exit codes and the JSON error form. Those exit codes must match the
// CliExit values the commands return.
QString CliUsage()
{
    QString s = QStringLiteral("usage: vartek [options] COMMAND [arguments]\n"
                               "\n"
                               "Controller (exactly one):\n"
                               "  --udp IP[:PORT]          an Ethernet controller (port 2048 by default)\n"
                               "  --serial DEVICE|COMn     a controller on a serial line, with --addr N (0..32)\n"
                               "  --controller NAME|ID     an entry of the configurator's controller directory\n"
                               "Authorization code (at most 8 characters; never printed):\n"
                               "  --auth-file FILE         first line of FILE\n"
                               "  VARTEK_AUTH              environment variable\n"
                               "  --auth CODE              on the command line (visible to other users in the\n"
                               "                           process list: prefer the file or the environment)\n"
                               "Other options:\n"
                               "  --timeout SECONDS        give up when the controller is silent this long (10)\n"
                               "  --json                   machine-readable output of reading commands, and of\n"
                               "                           every failure: {\"error\": {\"kind\", \"code\", \"text\"}}\n"
                               "  --quiet, -q              no progress bar\n"
                               "  --local-port N           first local UDP port (the configurator's setting)\n"
                               "  --tick MS                polling period (the configurator's setting, 55)\n"
                               "  --reply-wait MS          how long a request waits for its reply before it is\n"
                               "                           sent again (the configurator's setting, 550); give\n"
                               "                           a slow or distant controller more\n"
                               "  --timer-paced            transfers wait for the polling period between\n"
                               "                           exchanges instead of going on at each reply\n"
                               "  --capture FILE           append every frame to FILE (pcapng, for Wireshark;\n"
                               "                           see tools/wireshark); authorization bytes masked\n"
                               "  --capture-auth           keep the authorization bytes in the capture\n"
                               "  --yes                    confirm what is otherwise asked on the terminal\n"
                               "                           (firmware)\n"
                               "  --version                the tool's version\n"
                               "\n"
                               "Commands:\n");
    // Each synopsis is indented by two spaces. A synopsis with an embedded newline, as for events,
    // brings its own indented continuation line.
    for (const TCliCommand& c : CliCommands())
        s += QStringLiteral("  %1\n").arg(QLatin1String(c.Synopsis));
    s += QStringLiteral("\n'vartek COMMAND --help' tells more of one command.\n"
                        "\n"
                        "Exit codes: 0 success, 1 local failure, 2 bad input, 3 controller error,\n"
                        "4 no link (or no answer within --timeout), 5 verification failed.\n"
                        "With --json a failure prints {\"error\": {\"kind\": KIND, \"code\": EXIT CODE,\n"
                        "\"text\": MESSAGE}} on standard output, KIND one of local, bad_input, controller\n"
                        "(with \"controller_code\", the controller's error code), no_link, verification.");
    return s;
}
