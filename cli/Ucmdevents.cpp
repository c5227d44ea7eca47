// events: the journal read by the configurator's journal operation, then
// narrowed by serial number, date, card and code, printed, as JSON or as the
// journal window's CSV file; with --follow the same operation goes on and
// every new event is printed as it comes.
#include "Ucli.h"
#include "Ucmds.h"

#include "Dmappdata.h"
#include "Ueventstable.h"
#include "Uvartekeventsop.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Printed by CmdEvents when any positional argument is given. The second form lists the options
// that only work with --follow, and CmdEvents checks those pairings.
const char* const Usage = "usage: vartek events [--from N] [--to N] [--since DATE] [--card N] [--code N] "
                          "[--csv FILE | --json]\n"
                          "       vartek events --follow [--from N | --since-sn N] [--count N] [--for SECONDS] "
                          "[--since DATE] [--card N] [--code N] [--json]";

// Narrowing by --since, --card and --code. Each field keeps its default (0, -1, -1) when its
// option is absent, and a field at its default lets every row through for that test.
struct TEventFilter {
    TDateTime Since = 0;
    int64_t Card = -1;
    int Code = -1;

    bool Accepts(const TEventRow& r) const
    {
        // A Since of 0 means no --since was given, so no row is dropped on date.
        if (Since != 0 && r.EV_DATETIME < Since)
            return false;
        // With a card filter, rows without a card number are dropped. Both sides compare as
        // uint32_t, so a card stored as -1 matches --card 4294967295.
        if (Card >= 0 && (!r.CARD_NUM || uint32_t(*r.CARD_NUM) != uint32_t(Card)))
            return false;
        // A negative Code means no --code was given; otherwise the event code must be equal.
        return Code < 0 || r.EV_CODE == Code;
    }
};

// Every object carries the same keys: device, card, data and holder become JSON null when the row
// lacks them. The card goes out through uint32_t, so it is never negative.
QJsonObject EventJson(const TEventRow& r)
{
    QJsonObject o{
        {"sn", r.SN}, {"time", FormatCliTimeJson(r.EV_DATETIME)}, {"code", r.EV_CODE}, {"message", r.EvMessage}};
    o["device"] = r.DEVICE ? QJsonValue(*r.DEVICE) : QJsonValue();
    o["card"] = r.CARD_NUM ? QJsonValue(qint64(uint32_t(*r.CARD_NUM))) : QJsonValue();
    o["data"] = r.EV_DATA ? QJsonValue(qint64(*r.EV_DATA)) : QJsonValue();
    o["holder"] = r.UserName.isEmpty() ? QJsonValue() : QJsonValue(r.UserName);
    return o;
}

// Tab-separated fields: serial number, time, code and message. The device name is added when there
// is one. Then comes the card text with the holder's name, or, only when there is no card, the
// event data.
QString EventLine(const TEventRow& r)
{
    QString line =
        QStringLiteral("%1\t%2\t%3\t%4").arg(r.SN).arg(FormatCliTime(r.EV_DATETIME)).arg(r.EV_CODE).arg(r.EvMessage);
    if (!r.DevName.isEmpty())
        line += "\t" + r.DevName;
    if (r.CARD_NUM)
        line += "\t" + r.CardNumber + (r.UserName.isEmpty() ? QString() : " " + r.UserName);
    else if (r.EV_DATA)
        line += QStringLiteral("\tdata %1").arg(*r.EV_DATA);
    return line;
}

// One event a line: text, or a JSON object (JSON Lines while following).
void PrintEvent(const TCli& cli, const TEventRow& r)
{
    // Compact JSON keeps each event on a single output line.
    if (cli.Json)
        cli.Out(QString::fromUtf8(QJsonDocument(EventJson(r)).toJson(QJsonDocument::Compact)));
    else
        cli.Out(EventLine(r));
}

// --from and --to as places in the journal's order, oldest first, across
// the 16-bit wrap of serial numbers.
struct TJournalRange {
    // First is the serial number of the oldest event and Count is how many the journal holds. From
    // and To are positions, not serial numbers, and by default take in the whole journal.
    int First = 0, Count = 0;
    int From = INT_MIN, To = INT_MAX;

    bool Contains(int sn) const
    {
        // The serial number is turned into its place counted from First, so the comparison holds
        // across the wrap from 65535 to 0.
        const int at = TVartekEventsOp::JournalPosition(sn, First, Count);
        return at >= From && at <= To;
    }
};

// SIGINT and SIGTERM end following through the event loop, so that it ends
// with its exit code and what it printed complete.
int SignalPipe[2] = {-1, -1};

// Runs as a signal handler, so it only writes the signal number as one byte into the pipe; the
// event loop does the rest. The write end is non-blocking, so a full pipe drops the byte instead
// of blocking the handler.
void OnSignal(int sig)
{
    const char c = char(sig);
    const ssize_t n = write(SignalPipe[1], &c, 1);
    (void)n;
}

// Self-pipe watch: the handler writes into SignalPipe and a QSocketNotifier on the read end calls
// onSignal in the event loop. SignalPipe is shared by all instances, so only one watch may live at
// a time.
class TSignalWatch {
public:
    explicit TSignalWatch(std::function<void(int)> onSignal)
    {
        // If the pipe cannot be made, nothing is installed. Signals then keep their previous
        // actions and the destructor does nothing.
        if (pipe(SignalPipe) != 0)
            return;
        // Close-on-exec keeps child processes from inheriting the pipe.
        for (int fd : SignalPipe)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(SignalPipe[1], F_SETFL, O_NONBLOCK);
        FNotifier = std::make_unique<QSocketNotifier>(SignalPipe[0], QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [onSignal = std::move(onSignal)] {
            char c = 0;
            // The byte read back is the signal number OnSignal wrote.
            if (read(SignalPipe[0], &c, 1) == 1)
                onSignal(int(c));
        });
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        // The previous actions are kept so the destructor can put them back.
        sigaction(SIGINT, &sa, &FOldInt);
        sigaction(SIGTERM, &sa, &FOldTerm);
        FInstalled = true;
    }
    ~TSignalWatch()
    {
        if (!FInstalled)
            return;
        // The handlers are restored before the pipe is closed, so a late signal never writes into
        // a closed descriptor.
        sigaction(SIGINT, &FOldInt, nullptr);
        sigaction(SIGTERM, &FOldTerm, nullptr);
        FNotifier.reset();
        close(SignalPipe[0]);
        close(SignalPipe[1]);
        // Marks the pipe as gone for any later watch.
        SignalPipe[0] = SignalPipe[1] = -1;
    }

private:
    bool FInstalled = false;
    std::unique_ptr<QSocketNotifier> FNotifier;
    struct sigaction FOldInt = {};
    struct sigaction FOldTerm = {};
};

// Following: the journal (or nothing, with --since-sn) is printed once the
// operation has read it, within --timeout; then each new event until
// --count, --for or a signal. A silent controller is waited for.
int Follow(TCli& cli, TVartekEventsOp& op, const TEventFilter& f, int from, int count, int forMs)
{
    int printed = 0;
    bool following = false;
    QEventLoop loop;
    int code = CliExit::Ok;
    bool ended = false;
    // The first end counts; nothing is printed after it.
    auto end = [&](int c) {
        if (ended)
            return;
        ended = true;
        if (!following) {
            cli.Finish(c);
        } else {
            code = c;
            loop.exit();
        }
    };
    // Exit code 128 plus the signal number: 130 for SIGINT, 143 for SIGTERM.
    TSignalWatch watch([&](int sig) { end(128 + sig); });
    // The --for limit; it is started only once following begins.
    QTimer lasting;
    lasting.setSingleShot(true);
    QObject::connect(&lasting, &QTimer::timeout, [&] { end(CliExit::Ok); });
    // The handlers below go with this function's locals, before the operation.
    QObject scope;

    // Status and state reports are passed to cli.Touch while the journal is read.
    QObject::connect(&op, &TVartekOperation::StatusChanged, &scope, [&](const QString&, bool) { cli.Touch(); });
    QObject::connect(&op, &TVartekOperation::StateChanged, &scope, [&](int) { cli.Touch(); });
    QObject::connect(&op, &TVartekOperation::ProgressChanged, &scope, [&](int percent, bool) {
        cli.Progress(percent, QStringLiteral("%1 of %2 events").arg(op.Received()).arg(op.Expected()));
    });
    // The operation's own end, for example a failure, mapped to an exit code.
    QObject::connect(&op, &TVartekOperation::Finished, &scope,
                     [&](const TOpResult& result) { end(TCli::ExitCode(result)); });
    // Runs once the journal has been read; its rows are printed before any new event.
    QObject::connect(&op, &TVartekEventsOp::FollowingStarted, &scope, [&] {
        cli.EndProgress();
        // The journal read first, from --from on, in its order.
        TJournalRange range{op.JournalFirst(), TVartekEventsOp::ExpectedEvents(op.JournalFirst(), op.JournalLast())};
        if (from >= 0)
            range.From = TVartekEventsOp::JournalPosition(from, range.First, range.Count);
        std::vector<const TEventRow*> rows;
        const TEventsTable& all = op.Events();
        for (int i = 0; i < all.RecordCount(); ++i)
            if (range.Contains(all.Row(i).SN) && f.Accepts(all.Row(i)))
                rows.push_back(&all.Row(i));
        // The table's order is not the journal's. Sorting by position prints oldest first, and
        // being stable keeps rows of equal position in table order.
        std::stable_sort(rows.begin(), rows.end(), [&](const TEventRow* a, const TEventRow* b) {
            return TVartekEventsOp::JournalPosition(a->SN, range.First, range.Count) <
                   TVartekEventsOp::JournalPosition(b->SN, range.First, range.Count);
        });
        for (const TEventRow* r : rows)
            PrintEvent(cli, *r);
        // Set before cli.Finish, so that when cli.Wait returns Ok the local loop is entered
        // instead of returning.
        following = true;
        // --for is counted from the start of following, not from the start of the command.
        if (forMs > 0)
            lasting.start(forMs);
        // Ends cli.Wait with Ok while the operation goes on polling.
        cli.Finish(CliExit::Ok);
    });
    QObject::connect(&op, &TVartekEventsOp::NewEvent, &scope, [&](const TVartekEvent& event) {
        TEventRow row;
        try {
            // MakeRow throws on a date-time it cannot use. The fallback row then keeps only the
            // serial number and code.
            row = op.Events().MakeRow(event);
        } catch (...) {
            // A date-time that is none: the event is printed without it.
            row.SN = event.Sn;
            row.EV_CODE = int16_t(event.EvCode);
        }
        // The filter runs before counting, so --count counts only printed events. Nothing is
        // printed once the end has been reached.
        if (ended || !f.Accepts(row))
            return;
        PrintEvent(cli, row);
        // A count of 0 means no limit.
        if (count > 0 && ++printed >= count)
            end(CliExit::Ok);
    });
    // Reported only; the operation carries on from the serial number it gives.
    QObject::connect(&op, &TVartekEventsOp::EventsLost, &scope, [&](int lastSn, int nextSn) {
        cli.Err(QStringLiteral("vartek: the journal no longer holds the events after %1; going on from %2")
                    .arg(lastSn)
                    .arg(nextSn));
    });
    // Link changes are reported only while following. Before that, the operation's result and
    // --timeout decide.
    QObject::connect(&op.Conn(), &TVartekConnection::LinkChanged, &scope, [&](bool online) {
        if (following)
            cli.Err(online ? QStringLiteral("vartek: the controller answers again")
                           : QStringLiteral("vartek: no answer from the controller; waiting..."));
    });

    op.Start();
    // The operation can already be finished when Start returns; its result is then used instead of
    // waiting.
    const int first = op.IsFinished() ? TCli::ExitCode(op.Result()) : cli.Wait();
    // A failure, or an end before following began, gives that code. Otherwise the loop runs unless
    // an end already came while cli.Wait ran, in which case end has set code.
    if (first != CliExit::Ok || !following)
        code = first;
    else if (!ended)
        loop.exec();
    // Only a finished operation whose result is neither Ok nor Cancelled and carries text is
    // reported. This is worked out before Cancel is called.
    const bool failed = op.IsFinished() && op.Result().Kind != TOpResult::Ok &&
                        op.Result().Kind != TOpResult::Cancelled && !op.Result().Text.isEmpty();
    // Following ended by --count, --for or a signal leaves the operation running, so it is
    // cancelled here.
    if (!op.IsFinished())
        op.Cancel();
    cli.EndProgress();
    // Newlines are turned into spaces so the message stays on one line of standard error.
    if (failed)
        cli.Err("vartek: " + QString(op.Result().Text).replace('\n', ' '));
    return code;
}
}  // namespace

int CmdEvents(TCli& cli)
{
    if (!cli.Args.isEmpty())
        return cli.Fail(CliExit::BadInput, Usage);
    TEventFilter f;
    // -1 means the option is absent. A count or forMs of 0 means no limit.
    int from = -1, to = -1, sinceSn = -1, count = 0, forMs = 0;
    if (!cli.IntValue("from", 0, 65535, from) || !cli.IntValue("to", 0, 65535, to) ||
        !cli.IntValue("code", 0, 255, f.Code) || !cli.IntValue("since-sn", 0, 65535, sinceSn) ||
        !cli.IntValue("count", 1, INT_MAX, count))
        return CliExit::BadInput;
    if (cli.Values.contains("for")) {
        bool ok = false;
        const double s = cli.Value("for").toDouble(&ok);
        if (!ok || s <= 0 || s > 86400 * 366)
            return cli.Fail(CliExit::BadInput, "--for takes seconds, more than 0");
        // Any positive value gives at least 1 ms: 0.0004 s gives int(0.4) = 0, raised to 1.
        forMs = std::max(1, int(s * 1000));
    }
    const bool follow = cli.Has("follow");
    // The follow-only options are refused in one-shot mode, and --to and --csv are refused while
    // following.
    if (!follow && (sinceSn >= 0 || count > 0 || forMs > 0))
        return cli.Fail(CliExit::BadInput, "--since-sn, --count and --for go with --follow");
    if (follow && (to >= 0 || cli.Values.contains("csv")))
        return cli.Fail(CliExit::BadInput, "--follow goes with neither --to nor --csv");
    if (sinceSn >= 0 && from >= 0)
        return cli.Fail(CliExit::BadInput, "--from and --since-sn exclude each other");
    if (cli.Values.contains("card")) {
        bool ok = false;
        // Base 0 accepts hexadecimal and octal prefixes, so --card 0x10 is card 16.
        qint64 card = cli.Value("card").toLongLong(&ok, 0);
        if (!ok || card < 0 || card > 0xFFFFFFFFLL)
            return cli.Fail(CliExit::BadInput, "--card takes a card number from 0 to 4294967295");
        f.Card = card;
    }
    if (cli.Values.contains("since") && !ParseCliTime(cli.Value("since"), f.Since))
        return cli.Fail(CliExit::BadInput,
                        QStringLiteral("'%1' is not a date and time (YYYY-MM-DD [hh:mm:ss])").arg(cli.Value("since")));
    if (cli.Values.contains("csv") && cli.Json)
        return cli.Fail(CliExit::BadInput, "--csv and --json exclude each other");
    TVartekRec rec;
    if (!cli.ResolveController(rec))
        return CliExit::BadInput;

    TAppData& data = cli.Data();
    TVartekEventsOp op(rec, cli.LinkSettings());
    // Card display type and holder names come from the loaded configuration, so card text and
    // holders match it.
    op.Events().SetCardDisplayType(data.CardDisplayType());
    QHash<int32_t, QString> users;
    for (int i = 0; i < data.cdsUsers.RecordCount(); ++i)
        users.insert(data.cdsUsers.At(i).CARD_NUM, data.cdsUsers.At(i).FIO);
    op.Events().SetUsers(users);
    if (follow) {
        // sinceSn stays -1 when --since-sn is absent.
        op.SetFollow(sinceSn);
        return Follow(cli, op, f, from, count, forMs);
    }
    // A single read of the journal, after which the operation ends.
    op.SetReadOnce(true);
    QObject::connect(&op, &TVartekOperation::ProgressChanged, &op, [&](int percent, bool) {
        cli.Progress(percent, QStringLiteral("%1 of %2 events").arg(op.Received()).arg(op.Expected()));
    });
    if (int code = cli.RunOperation(op); code != CliExit::Ok)
        return code;

    // --from and --to in the journal's order; a range running backwards in
    // it is refused.
    TJournalRange range{op.JournalFirst(), TVartekEventsOp::ExpectedEvents(op.JournalFirst(), op.JournalLast())};
    if (from >= 0)
        range.From = TVartekEventsOp::JournalPosition(from, range.First, range.Count);
    if (to >= 0)
        range.To = TVartekEventsOp::JournalPosition(to, range.First, range.Count);
    // Positions, not serial numbers, are compared. With a journal 65400..163, --from 20 --to 65500
    // is refused because 20 comes after 65500 there.
    if (range.From > range.To)
        return cli.Fail(CliExit::BadInput,
                        QStringLiteral("--from %1 is not at or before --to %2 in the journal (oldest %3, newest %4)")
                            .arg(from)
                            .arg(to)
                            .arg(op.JournalFirst())
                            .arg(op.JournalLast()));

    // The rows narrowed; printed in the journal's order, written to the CSV
    // file as the journal window orders them.
    TEventsTable kept;
    std::vector<const TEventRow*> rows;
    const TEventsTable& all = op.Events();
    for (int i = 0; i < all.RecordCount(); ++i)
        if (range.Contains(all.Row(i).SN) && f.Accepts(all.Row(i))) {
            // kept holds copies in table order for the CSV writer, which orders them itself. rows
            // holds pointers that are sorted below for printing.
            kept.AppendRow(all.Row(i));
            rows.push_back(&all.Row(i));
        }
    std::stable_sort(rows.begin(), rows.end(), [&](const TEventRow* a, const TEventRow* b) {
        return TVartekEventsOp::JournalPosition(a->SN, range.First, range.Count) <
               TVartekEventsOp::JournalPosition(b->SN, range.First, range.Count);
    });

    if (cli.Values.contains("csv")) {
        QString why;
        if (!ExportEventsCsv(kept, cli.Value("csv"), why))
            return cli.Fail(CliExit::Failure, QStringLiteral("cannot write %1: %2").arg(cli.Value("csv"), why));
        // The summary goes to standard error, so standard output holds only events.
        if (!cli.Quiet)
            cli.Err(QStringLiteral("vartek: %1 of %2 events written to %3")
                        .arg(kept.RecordCount())
                        .arg(all.RecordCount())
                        .arg(cli.Value("csv")));
        return CliExit::Ok;
    }
    if (cli.Json) {
        QJsonArray a;
        for (const TEventRow* r : rows)
            a.append(EventJson(*r));
        // count is the number of events after narrowing; read is how many the journal gave.
        cli.PrintJson(QJsonObject{{"count", int(rows.size())}, {"read", all.RecordCount()}, {"events", a}});
        return CliExit::Ok;
    }
    for (const TEventRow* r : rows)
        cli.Out(EventLine(*r));
    return CliExit::Ok;
}
