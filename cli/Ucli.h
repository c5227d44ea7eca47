// The command-line tool's frame: options, the chosen controller, output in
// text or JSON, progress on standard error, the wait for an operation with
// a time limit, and the exit codes.
#pragma once

#include "Ulinksettings.h"
#include "Uvrkconfig.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TAppData;
class TVartekOperation;
struct TOpResult;

namespace CliExit {
enum : int {
    Ok = 0,
    Failure = 1,          // a local failure (a file that cannot be written, ...)
    BadInput = 2,         // wrong arguments, unreadable input file
    ControllerError = 3,  // the controller answered with an error
    NoLink = 4,           // no answer, or no answer within --timeout
    VerifyFailed = 5,     // what was written does not read back equal
};
}

class TCli {
public:
    TCli();
    ~TCli();

    int Run(const QStringList& arguments);

    // ---- Options -----------------------------------------------------------
    QString Command;
    QStringList Args;               // the command's own arguments
    QMap<QString, QString> Values;  // --name value options
    QStringList Flags;              // --name options without a value
    bool Json = false;
    bool Quiet = false;
    int TimeoutMs = 10000;
    int ReplyWaitMs = 0;  // --reply-wait; 0: the configurator's setting

    bool Has(const QString& flag) const { return Flags.contains(flag); }
    QString Value(const QString& name, const QString& def = QString()) const { return Values.value(name, def); }
    // An integer option within lo..hi; false (with a message) otherwise.
    bool IntValue(const QString& name, int lo, int hi, int& out) const;

    // ---- The controller ----------------------------------------------------
    // The record from --udp, --serial/--addr or --controller, with the code
    // from --auth, --auth-file or $VARTEK_AUTH. False with a message.
    bool ResolveController(TVartekRec& rec);
    // Settings and side files of the configurator, read only.
    TAppData& Data();
    // How every command reaches its controller: the configurator's settings
    // with --local-port, --tick, --reply-wait, --timer-paced and --capture
    // over them.
    // Invalid options leave the setting (IntValue has said why).
    TLinkSettings LinkSettings();

    // ---- Output ------------------------------------------------------------
    void Out(const QString& line) const;
    // A remark on standard error.
    void Err(const QString& line) const;
    // A failure's message: on standard error, and the text of the JSON
    // error object when the command fails.
    void Error(const QString& line) const;
    // The command's JSON document. It goes out when the command ends: a
    // failure adds its "error" object to it, so that a failed command
    // prints exactly one document.
    void PrintJson(const QJsonObject& object);
    // A bar on standard error while it is a terminal and not --quiet.
    void Progress(int percent, const QString& what);
    void EndProgress();
    int Fail(int code, const QString& message) const;
    // The JSON error object of a failure with exit code code.
    QJsonObject ErrorJson(int code) const;

    // ---- Operations ----------------------------------------------------------
    // The exit code of an operation's end.
    static int ExitCode(const TOpResult& result);
    // Runs op to its end: progress on the terminal, the time limit (then the
    // operation is cancelled and the code is NoLink), and the message of an
    // end that is no success on standard error. Returns the exit code.
    int RunOperation(TVartekOperation& op);

    // ---- Waiting -------------------------------------------------------------
    // Runs the event loop until Finish is called or the time limit runs out
    // (then NoLink with "no answer within N s"). Touch restarts the limit:
    // long transfers call it on every step forward.
    int Wait();
    void Finish(int code);
    void Touch();
    // Ready for one more Wait after Finish (a second phase of a command).
    void Rearm() { FFinished = false; }
    bool Finished() const { return FFinished; }

private:
    bool Parse(const QStringList& arguments, QString& error);
    int RunCommand(const QStringList& arguments);
    int Dispatch();
    // Words for the shell's completion: commands, options, value-options,
    // controllers (the directory's names), one a line.
    int Complete(const QString& what);
    void FlushJson();

    std::unique_ptr<TAppData> FData;
    bool FFinished = false;
    int FCode = CliExit::Ok;
    bool FProgressShown = false;
    int FLastPercent = -1;
    bool FTouched = false;
    std::optional<QJsonObject> FJson;
    mutable QString FErrorText;
    std::optional<int> FControllerCode;  // the controller's error code of the last refusal
};

// One command: its name, its synopsis and help text, and what it runs.
struct TCliCommand {
    const char* Name;
    const char* Synopsis;
    const char* Help;
    std::function<int(TCli&)> Run;
};

const std::vector<TCliCommand>& CliCommands();
QString CliUsage();
// The options taking a value, and those without one (--complete and the
// completion script list them).
const QStringList& CliValueOptions();
const QStringList& CliFlagOptions();
// Ends a progress line still open on standard error (Ctrl-C in a transfer);
// safe in a signal handler.
void CliEndProgressLine();
