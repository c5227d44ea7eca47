/*
 * Turns one command line into one controller command and reports how it ended. Run installs the
 * Ctrl-C handler, RunCommand parses options into Values and Flags and answers --version and help
 * itself, and Dispatch finds the command in CliCommands and calls it with this object. Commands
 * take their controller from ResolveController and their link from LinkSettings, then hand an
 * operation to RunOperation, which waits in Wait's event loop until Finish or the time limit ends
 * it. Touch restarts that limit on each step. Error keeps the last failure text, so Run can add an
 * error object to the single JSON document that FlushJson prints at the end.
 */
#include "Ucli.h"

#include "Dmappdata.h"
#include "Uvartekop.h"
#include "Vartekcapture.h"
#include "Varteklistitem.h"
#include "Xcommport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
// Options that take a value; everything else starting with "--" is a flag.
const QStringList ValueOptions = {
    "udp",  "serial",    "addr",   "auth",   "auth-file",   "controller", "timeout",    "local-port",
    "tick", "broadcast", "output", "from",   "to",          "since",      "card",       "code",
    "csv",  "reader",    "count",  "config", "search-port", "capture",    "reply-wait",
    "since-sn", "for",
};
// A flag is recorded by name in Flags and read back with Has; giving a flag a value, as --json=1,
// is a parse error.
const QStringList FlagOptions = {"json",        "quiet",      "help",         "changes-only",
                                 "without-net", "no-restart", "capture-auth", "timer-paced",
                                 "follow",      "yes",        "version"};

// The loop and timer of the Wait now running, and null outside one: Finish quits this loop and
// Touch restarts this timer from callbacks that were never handed them.
QEventLoop* CurrentLoop = nullptr;
QTimer* CurrentLimit = nullptr;

// A progress line on standard error without its end yet.
volatile std::sig_atomic_t ProgressOpen = 0;

// Ctrl-C: the progress line is ended, then the default action (the
// command dies of the signal: exit status 130, no file written).
void OnInterrupt(int sig)
{
    CliEndProgressLine();
    // Restoring the default handler before raising again makes the second delivery take the
    // default action instead of entering this handler again.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Each line is flushed as soon as it is written, so it is out before the next step, also when the
// stream is a pipe or a file.
void Write(FILE* f, const QString& line)
{
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f);
    fflush(f);
}
}  // namespace

// Uses write on the descriptor instead of stdio because it runs from the signal handler;
// ProgressOpen is cleared first, so the newline goes out once.
void CliEndProgressLine()
{
    if (ProgressOpen) {
        ProgressOpen = 0;
        [[maybe_unused]] ssize_t n = write(STDERR_FILENO, "\n", 1);
    }
}

const QStringList& CliValueOptions()
{
    return ValueOptions;
}

const QStringList& CliFlagOptions()
{
    return FlagOptions;
}

TCli::TCli() = default;
TCli::~TCli() = default;

bool TCli::Parse(const QStringList& arguments, QString& error)
{
    // A wrong option is reported as JSON too when --json was asked for.
    Json = arguments.contains(QStringLiteral("--json"));
    for (int i = 0; i < arguments.size(); ++i) {
        QString a = arguments[i];
        if (a == "-o")
            a = "--output";
        else if (a == "-q")
            a = "--quiet";
        else if (a == "-h")
            a = "--help";
        if (!a.startsWith("--") || a == "--") {
            if (Command.isEmpty())
                Command = a;
            else
                Args << a;
            continue;
        }
        QString name = a.mid(2), value;
        bool hasValue = false;
        int eq = name.indexOf('=');
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            hasValue = true;
        }
        if (ValueOptions.contains(name)) {
            if (!hasValue) {
                if (i + 1 >= arguments.size()) {
                    error = QStringLiteral("option --%1 needs a value").arg(name);
                    return false;
                }
                // The next argument is taken as the value even when it starts with --, so --output
                // --json stores "--json" as the file name.
                value = arguments[++i];
            }
            Values[name] = value;
        } else if (FlagOptions.contains(name)) {
            if (hasValue) {
                error = QStringLiteral("option --%1 takes no value").arg(name);
                return false;
            }
            Flags << name;
        } else {
            error = QStringLiteral("unknown option --%1").arg(name);
            return false;
        }
    }
    // Set again from the parsed flags, so a "--json" that was only the value of another option no
    // longer counts.
    Json = Has("json");
    Quiet = Has("quiet");
    if (Values.contains("timeout")) {
        bool ok = false;
        double s = Values["timeout"].toDouble(&ok);
        if (!ok || s <= 0 || s > 86400) {
            error = QStringLiteral("--timeout takes seconds, more than 0 and at most 86400");
            return false;
        }
        // Seconds may be fractional: --timeout 2.5 gives 2500 ms. The 86400 cap keeps the product
        // inside int (86400000 ms).
        TimeoutMs = static_cast<int>(s * 1000);
    }
    if (Values.contains("reply-wait")) {
        bool ok = false;
        int ms = Values["reply-wait"].toInt(&ok);
        if (!ok || ms < TLinkSettings::MinReplyWait || ms > TLinkSettings::MaxReplyWait) {
            error = QStringLiteral("--reply-wait takes milliseconds, from %1 to %2")
                        .arg(TLinkSettings::MinReplyWait)
                        .arg(TLinkSettings::MaxReplyWait);
            return false;
        }
        ReplyWaitMs = ms;
    }
    return true;
}

// An absent option returns true and leaves out untouched, so callers load out with the default
// first. Base 0 lets the value be written as hex (0x10) or octal as well as decimal.
bool TCli::IntValue(const QString& name, int lo, int hi, int& out) const
{
    if (!Values.contains(name))
        return true;
    bool ok = false;
    int v = Values[name].toInt(&ok, 0);
    if (!ok || v < lo || v > hi) {
        Error(QStringLiteral("vartek: --%1 takes a number from %2 to %3").arg(name).arg(lo).arg(hi));
        return false;
    }
    out = v;
    return true;
}

int TCli::Run(const QStringList& arguments)
{
    // --complete counts only as the first argument and is answered before the handler is installed
    // and before any JSON is prepared.
    if (arguments.value(0) == QLatin1String("--complete"))
        return Complete(arguments.value(1));
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);

    const int code = RunCommand(arguments);
    // Ended by a signal (128 + its number) is the operator's end, no failure.
    if (Json && code != CliExit::Ok && code < 128) {
        // A command that already stored its JSON document gets the error object added to it;
        // otherwise the document holds only the error.
        QJsonObject o = FJson.value_or(QJsonObject{});
        o["error"] = ErrorJson(code);
        FJson = o;
    }
    // Runs on every path, success included, so a document stored by PrintJson is printed here if
    // no later PrintJson printed it first.
    FlushJson();
    return code;
}

int TCli::RunCommand(const QStringList& arguments)
{
    QString error;
    if (!Parse(arguments, error))
        return Fail(CliExit::BadInput, error + "\n" + QStringLiteral("Try 'vartek --help'."));
    if (Has("version")) {
        Out(QStringLiteral("vartek " VARTEK_VERSION));
        return CliExit::Ok;
    }
    // "help CMD" becomes "CMD --help", so Dispatch prints that command's usage. Bare "help" or
    // --help prints the general usage to stdout and succeeds, while no command at all prints it to
    // stderr and fails with BadInput.
    if (Command.isEmpty() || Command == "help") {
        if (Command == "help" && !Args.isEmpty()) {
            Command = Args.takeFirst();
            Flags << "help";
        } else if (Command.isEmpty() && !Has("help")) {
            Err(CliUsage());
            return Fail(CliExit::BadInput, QStringLiteral("no command given"));
        } else {
            Out(CliUsage());
            return CliExit::Ok;
        }
    }
    return Dispatch();
}

int TCli::Complete(const QString& what)
{
    QStringList words;
    if (what == "commands") {
        for (const TCliCommand& c : CliCommands())
            words << QLatin1String(c.Name);
        words << QStringLiteral("help");
    } else if (what == "options" || what == "value-options") {
        for (const QString& o : ValueOptions)
            words << "--" + o;
        if (what == "options")
            for (const QString& o : FlagOptions)
                words << "--" + o;
    } else if (what == "controllers") {
        // Clearing the handler after Data() has built the settings keeps errors from later reads
        // of the directory off the terminal while the shell completes.
        Data().OnErrorMessage = nullptr;
        for (int i = 0; i < Data().cdsVartek.RecordCount(); ++i)
            words << Data().VartekRec(i).Name;
    } else {
        // An unknown kind prints nothing and only sets the exit code.
        return CliExit::BadInput;
    }
    for (const QString& w : words)
        Out(w);
    return CliExit::Ok;
}

// Looks up the command by exact name. With --help it prints that command's synopsis and help
// instead of running it; otherwise the command's own return value is the exit code.
int TCli::Dispatch()
{
    for (const TCliCommand& c : CliCommands()) {
        if (Command != QLatin1String(c.Name))
            continue;
        if (Has("help")) {
            Out(QStringLiteral("usage: vartek [controller options] %1\n\n%2").arg(c.Synopsis, c.Help));
            return CliExit::Ok;
        }
        return c.Run(*this);
    }
    return Fail(CliExit::BadInput, QStringLiteral("unknown command '%1'\nTry 'vartek --help'.").arg(Command));
}

// The settings are built on first use only. DefaultInfoMessage is static and is set only around
// the constructor, so messages from that first load go to stderr and no later TAppData inherits
// the handler. OnErrorMessage goes through Error, so a load error also becomes the text of the
// JSON error.
TAppData& TCli::Data()
{
    if (!FData) {
        // Side files moved at the first start are told on stderr.
        TAppData::DefaultInfoMessage = [this](const QString&, const QString& text) { Err("vartek: " + text); };
        FData = std::make_unique<TAppData>(nullptr);
        TAppData::DefaultInfoMessage = nullptr;
        FData->SaveOnDestroy = false;
        FData->OnErrorMessage = [this](const QString&, const QString& text) { Error("vartek: " + text); };
    }
    return *FData;
}

// Every override starts from the configurator's value. --timer-paced can only turn reply pacing
// off, never on, and SilenceLimitMs always takes TimeoutMs, which is 10000 ms unless --timeout was
// given.
TLinkSettings TCli::LinkSettings()
{
    TLinkSettings link = Data().LinkSettings();
    IntValue("local-port", 1, 65535, link.BasePort);
    IntValue("tick", 1, 1100, link.Period);
    if (ReplyWaitMs > 0)
        link.ReplyWaitMs = ReplyWaitMs;
    link.ReplyPaced = link.ReplyPaced && !Has("timer-paced");
    link.SilenceLimitMs = TimeoutMs;
    if (Values.contains("capture")) {
        // Over the configurator's capture; a file that cannot be written is
        // reported once and the command goes on.
        const QString path = Values["capture"];
        link.Capture = TVartekCapture::Open(
            QFile::encodeName(path).toStdString(), Has("capture-auth"), [this, path](const std::string& why) {
                Err(QStringLiteral("vartek: capture %1: %2").arg(path, QString::fromStdString(why)));
            });
    }
    return link;
}

// A cancelled end maps to Failure, not NoLink. A kind the switch does not name falls through to
// Failure.
int TCli::ExitCode(const TOpResult& result)
{
    switch (result.Kind) {
    case TOpResult::Ok: return CliExit::Ok;
    case TOpResult::Cancelled: return CliExit::Failure;
    case TOpResult::NoLink:
    case TOpResult::LinkLost: return CliExit::NoLink;
    case TOpResult::ControllerError: return CliExit::ControllerError;
    case TOpResult::VerifyMismatch: return CliExit::VerifyFailed;
    case TOpResult::LocalError: return CliExit::BadInput;
    case TOpResult::ChannelFailure: return CliExit::Failure;
    }
    return CliExit::Failure;
}

int TCli::RunOperation(TVartekOperation& op)
{
    // Every step forward restarts the time limit.
    QObject::connect(&op, &TVartekOperation::StatusChanged, &op, [this](const QString&, bool) { Touch(); });
    QObject::connect(&op, &TVartekOperation::StateChanged, &op, [this](int) { Touch(); });
    // Progress also calls Touch, so each percent reported restarts the limit as well.
    QObject::connect(&op, &TVartekOperation::ProgressChanged, &op,
                     [this, &op](int percent, bool) { Progress(percent, op.StatusText()); });
    // A Finished that arrives while Wait runs quits its loop through Finish; one that arrives
    // before Wait sets FFinished, and Wait then returns at once.
    QObject::connect(&op, &TVartekOperation::Finished, &op,
                     [this](const TOpResult& result) { Finish(ExitCode(result)); });
    // An operation the command has already started, or that has already finished, is not started
    // again.
    if (!op.IsFinished() && !op.Running())
        op.Start();
    // An operation that waits for a lost link ends itself after --timeout of
    // silence, with its own account of what was done; this limit is only
    // the net under it.
    const int limit = TimeoutMs;
    // Example: with the default 10000 ms, an operation that survives link loss gets 25000 ms, so
    // its own 10000 ms silence limit ends it first.
    if (op.SurvivesLinkLoss())
        TimeoutMs = limit * 2 + 5000;
    // An operation that finished during Start is read directly, without entering the event loop.
    const int code = op.IsFinished() ? ExitCode(op.Result()) : Wait();
    TimeoutMs = limit;
    // Ended by the command or out of time: nothing further goes to the
    // controller, but what the operation puts back on cancel.
    if (!op.IsFinished()) {
        op.Cancel();
        if (!op.IsFinished()) {
            // Rearm clears the FFinished left by the first Wait, so a second Wait runs until the
            // cancelled end arrives or the limit passes again; the first Wait's code is still the
            // one returned.
            Rearm();
            Wait();
        }
    }
    EndProgress();
    // Kept for ErrorJson, which adds it as controller_code.
    if (op.Result().Kind == TOpResult::ControllerError)
        FControllerCode = op.Result().Code;
    // A cancelled end prints no text of its own. Newlines are replaced so that the message stays
    // one line on stderr.
    if (code != CliExit::Ok && op.Result().Kind != TOpResult::Cancelled && !op.Result().Text.isEmpty())
        Error("vartek: " + QString(op.Result().Text).replace('\n', ' '));
    return code;
}

bool TCli::ResolveController(TVartekRec& rec)
{
    // Counts the sources given: --udp together with --controller gives 2 and is refused, and none
    // at all gives 0.
    int given = Values.contains("udp") + Values.contains("serial") + Values.contains("controller");
    if (given != 1) {
        Error(QStringLiteral("vartek: choose the controller with exactly one of --udp, --serial or --controller"));
        return false;
    }
    rec = TVartekRec{};
    if (Values.contains("udp")) {
        QString text = Values["udp"];
        QString ip = text.section(':', 0, 0);
        // The port used when --udp has no :PORT part.
        int port = 2048;
        if (text.contains(':')) {
            bool ok = false;
            port = text.section(':', 1).toInt(&ok);
            if (!ok || port < 1 || port > 65535) {
                Error(QStringLiteral("vartek: --udp takes IP[:PORT] with a port from 1 to 65535"));
                return false;
            }
        }
        rec = TVartekRec{1, ip, VartekConType::Udp, ip, port, QString()};
        try {
            // The record is built first so that MakeListItem can check it; any exception it throws
            // is reported as a bad IPv4 address.
            TAppData::MakeListItem(rec);
        } catch (const std::exception&) {
            Error(QStringLiteral("vartek: '%1' is not an IPv4 address").arg(ip));
            return false;
        }
    } else if (Values.contains("serial")) {
        QString dev = Values["serial"];
        int port = 0;
        // Loading the settings hands the configurator's port map over.
        Data();
        if (dev.startsWith("COM", Qt::CaseInsensitive)) {
            bool ok = false;
            // COM3 gives port 3; COM0 or COMx is refused. The COM prefix is matched without regard
            // to case.
            port = dev.mid(3).toInt(&ok);
            if (!ok || port < 1 || port > VRK_COM_PORTS) {
                Error(QStringLiteral("vartek: --serial takes a device path or COM1..COM16"));
                return false;
            }
        } else {
            // A device path: the port the map gives it, else COM 16 of this
            // process mapped to it.
            auto map = TXCommPort::PortMap();
            // When several numbers map to the path, the last match in the map's order wins.
            for (const auto& [n, path] : map)
                if (QString::fromStdString(path) == dev)
                    port = n;
            if (port == 0) {
                port = VRK_COM_PORTS;
                // This overwrites whatever device the map held for that number, for this process.
                map[port] = dev.toStdString();
                TXCommPort::SetPortMap(map);
            }
        }
        // The device as given; a COM number also by the device it stands for
        // (the port this process maps a path to is its own affair).
        if (!Quiet)
            Err(dev.startsWith("COM", Qt::CaseInsensitive)
                    ? QStringLiteral("vartek: COM%1 is %2").arg(port).arg(TAppData::PortDeviceName(port))
                    : QStringLiteral("vartek: serial line %1").arg(dev));
        int addr = -1;
        // --addr is demanded here because IntValue accepts an absent option.
        if (!Values.contains("addr")) {
            Error(QStringLiteral("vartek: --serial needs --addr N (the bus address, 0..32)"));
            return false;
        }
        if (!IntValue("addr", 0, 32, addr))
            return false;
        // For a serial record, the bus address goes into Addr as text and the COM number into
        // Port.
        rec = TVartekRec{1, dev, VartekConType::Serial, QString::number(addr), port, QString()};
    } else {
        QString name = Values["controller"];
        TVartekTable& t = Data().cdsVartek;
        bool found = false;
        for (int i = 0; i < t.RecordCount() && !found; ++i) {
            TVartekRec r = Data().VartekRec(i);
            // Matches the name or the Id written as a number. The first matching record wins, so a
            // name that equals another record's Id is resolved by record order.
            if (r.Name == name || QString::number(r.Id) == name) {
                rec = r;
                found = true;
            }
        }
        if (!found) {
            Error(QStringLiteral("vartek: no controller '%1' in the directory %2")
                    .arg(name, Data().ControllersFile(Data().ControllersPath())));
            return false;
        }
    }

    // The code never appears on the command line when it comes from a file
    // or the environment; it is never printed.
    if (Values.contains("auth-file")) {
        QFile f(Values["auth-file"]);
        if (!f.open(QIODevice::ReadOnly)) {
            Error(QStringLiteral("vartek: cannot read %1: %2").arg(f.fileName(), f.errorString()));
            return false;
        }
        // Only a bounded first line is read, and trimming drops its trailing newline.
        rec.AuthCode = QString::fromUtf8(f.readLine(64)).trimmed();
    } else if (Values.contains("auth")) {
        rec.AuthCode = Values["auth"];
    } else if (qEnvironmentVariableIsSet("VARTEK_AUTH")) {
        rec.AuthCode = qEnvironmentVariable("VARTEK_AUTH");
    }
    // Applies to every source, the environment included. When several are given, --auth-file is
    // used before --auth, and --auth before VARTEK_AUTH.
    if (rec.AuthCode.size() > 8) {
        Error(QStringLiteral("vartek: an authorization code has at most 8 characters"));
        return false;
    }
    return true;
}

void TCli::Out(const QString& line) const
{
    Write(stdout, line);
}

void TCli::Err(const QString& line) const
{
    Write(stderr, line);
}

void TCli::Error(const QString& line) const
{
    Write(stderr, line);
    // Strips the prefix so that the JSON text is the bare message. FErrorText is mutable so that
    // const callers such as Fail and IntValue can record it; only the last Error is kept.
    FErrorText = line.startsWith(QLatin1String("vartek: ")) ? line.mid(8) : line;
}

void TCli::PrintJson(const QJsonObject& object)
{
    // A second PrintJson prints the first document at once, so each stored document is printed
    // once.
    FlushJson();
    FJson = object;
}

void TCli::FlushJson()
{
    if (!FJson)
        return;
    QByteArray bytes = QJsonDocument(*FJson).toJson(QJsonDocument::Indented);
    FJson.reset();
    fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    fflush(stdout);
}

QJsonObject TCli::ErrorJson(int code) const
{
    // Failure, and any code not named in the switch, keep the kind local. Example: exit 3 after a
    // refusal that carried controller code 7 gives {kind: controller, code: 3, text,
    // controller_code: 7}.
    const char* kind = "local";
    QString text = FErrorText;
    switch (code) {
    case CliExit::BadInput: kind = "bad_input"; break;
    case CliExit::ControllerError: kind = "controller"; break;
    case CliExit::NoLink: kind = "no_link"; break;
    case CliExit::VerifyFailed: kind = "verification"; break;
    default: break;
    }
    QJsonObject e{{"kind", kind}, {"code", code}, {"text", text}};
    if (code == CliExit::ControllerError && FControllerCode)
        e["controller_code"] = *FControllerCode;
    return e;
}

void TCli::Progress(int percent, const QString& what)
{
    // Touch comes before the quiet and terminal test, so progress restarts the limit even when no
    // bar is drawn.
    Touch();
    if (Quiet || !isatty(STDERR_FILENO) || percent == FLastPercent)
        return;
    // Holds the value before clamping, so a repeated percent is skipped before any clamping takes
    // place.
    FLastPercent = percent;
    percent = std::clamp(percent, 0, 100);
    // Example: 47% fills 47 * 30 / 100 = 14 of the 30 cells.
    int filled = percent * 30 / 100;
    QString bar = QString(filled, '#') + QString(30 - filled, ' ');
    QByteArray line = QStringLiteral("\r[%1] %2% %3").arg(bar).arg(percent, 3).arg(what).toUtf8();
    // Open before the first byte: a Ctrl-C from here on ends the line.
    ProgressOpen = 1;
    fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    // The ANSI erase-to-end-of-line sequence removes what remains of a longer status from an
    // earlier draw.
    fputs("\x1b[K", stderr);
    fflush(stderr);
    FProgressShown = true;
}

// A newline is written only if a bar was drawn. FLastPercent goes back to -1, so the first percent
// of the next operation is drawn even if it is 0.
void TCli::EndProgress()
{
    if (FProgressShown) {
        fputs("\n", stderr);
        fflush(stderr);
    }
    ProgressOpen = 0;
    FProgressShown = false;
    FLastPercent = -1;
}

int TCli::Fail(int code, const QString& message) const
{
    // The prefix is added unless the message already starts with "vartek". An empty message leaves
    // the previous error text in place.
    if (!message.isEmpty())
        Error(message.startsWith("vartek") ? message : "vartek: " + message);
    return code;
}

int TCli::Wait()
{
    if (FFinished)
        return FCode;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setInterval(TimeoutMs);
    // On timeout FFinished is set here, so a Finish that comes later is ignored and the code stays
    // NoLink.
    QObject::connect(&limit, &QTimer::timeout, &loop, [this, &loop] {
        EndProgress();
        Error(QStringLiteral("vartek: no answer from the controller within %1 s").arg(TimeoutMs / 1000.0));
        FFinished = true;
        FCode = CliExit::NoLink;
        loop.quit();
    });
    CurrentLoop = &loop;
    CurrentLimit = &limit;
    limit.start();
    loop.exec();
    // The loop and timer live on this stack frame, so the globals are cleared before returning.
    CurrentLoop = nullptr;
    CurrentLimit = nullptr;
    EndProgress();
    return FCode;
}

void TCli::Finish(int code)
{
    // The first call wins; later codes are dropped.
    if (FFinished)
        return;
    FFinished = true;
    FCode = code;
    if (CurrentLoop)
        CurrentLoop->quit();
}

void TCli::Touch()
{
    // start on a running timer starts the full interval again.
    if (CurrentLimit)
        CurrentLimit->start();
}
