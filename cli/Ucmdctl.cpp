// time, modes, restart, firmware, relay: the configurator's clock,
// reader-mode, restart, firmware and relay operations, bound to the
// terminal instead of a dialog.
#include "Ucli.h"
#include "Ucmds.h"

#include "Uctlvocab.h"
#include "Urdrmodeop.h"
#include "Urelayop.h"
#include "Urestartop.h"
#include "Uvartektimeop.h"
#include "Uvartekupgradeop.h"
#include "Varteklistitem.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <array>
#include <cstdio>
#include <unistd.h>

namespace {
// The operator's yes to a question on the terminal: "y" or "yes".
bool Confirmed(TCli& cli, const QString& question)
{
    // The question goes to stderr, which keeps stdout for the command's output. Any answer other
    // than y or yes, including an empty line, is a no.
    QByteArray q = (question + " [y/N] ").toUtf8();
    fwrite(q.constData(), 1, static_cast<size_t>(q.size()), stderr);
    fflush(stderr);
    char line[64] = {};
    if (!fgets(line, sizeof line, stdin))
        cli.Err(QString());  // end of input: the question's line ends all the same
    // fgets keeps the newline, and an answer longer than 63 bytes is cut; trimming and lowercasing
    // let "YES" count.
    const QString answer = QString::fromLocal8Bit(line).trimmed().toLower();
    return answer == "y" || answer == "yes";
}

QJsonArray ModesJson(const std::array<int, 4>& modes)
{
    QJsonArray a;
    for (int m : modes)
        a.append(QJsonObject{{"mode", m}, {"name", ReaderModeText(m)}});
    return a;
}
}  // namespace

int CmdTime(TCli& cli)
{
    QString sub = cli.Args.value(0);
    bool set = sub == "set";
    // "time get" takes no further word; "time set" takes at most one, the date and time.
    if ((sub != "get" && !set) || cli.Args.size() > (set ? 2 : 1))
        return cli.Fail(CliExit::BadInput, "usage: vartek time get | time set [DATETIME]");
    TDateTime fixed = 0;
    if (set && cli.Args.size() == 2 && !ParseCliTime(cli.Args[1], fixed))
        return cli.Fail(CliExit::BadInput,
                        QStringLiteral("'%1' is not a date and time (YYYY-MM-DD hh:mm:ss)").arg(cli.Args[1]));
    TVartekRec rec;
    if (!cli.ResolveController(rec))
        return CliExit::BadInput;
    TVartekTimeOp op(rec, cli.LinkSettings());
    // A clock is set only for an explicit date; without one, fixed stays 0 and the operation keeps
    // its own clock.
    if (fixed != 0)
        op.SetClock([fixed] { return fixed; });
    op.SetTask(set ? TVartekTimeOp::Set : TVartekTimeOp::Read);
    if (int code = cli.RunOperation(op); code != CliExit::Ok)
        return code;
    // Printed for both get and set, so a set also reports the time it wrote.
    const TDateTime result = op.LastTime();
    if (cli.Json)
        cli.PrintJson(QJsonObject{{"time", FormatCliTimeJson(result)}});
    else
        cli.Out(FormatCliTime(result));
    return CliExit::Ok;
}

int CmdModes(TCli& cli)
{
    QString sub = cli.Args.value(0);
    bool set = sub == "set";
    // "modes set" needs exactly four numbers, one per reader in order.
    if ((sub != "get" && !set) || cli.Args.size() != (set ? 5 : 1))
        return cli.Fail(CliExit::BadInput, "usage: vartek modes get | modes set R1 R2 R3 R4");
    std::array<int, 4> wanted{};
    for (int i = 0; set && i < 4; ++i) {
        bool ok = false;
        wanted[size_t(i)] = cli.Args[i + 1].toInt(&ok);
        if (!ok || wanted[size_t(i)] < 0 || wanted[size_t(i)] > 8)
            return cli.Fail(
                CliExit::BadInput,
                QStringLiteral("reader modes are numbers 0 (no change) to 8; '%1' is not one").arg(cli.Args[i + 1]));
    }
    // 0 means no change, so a set of four zeros would change nothing and is refused with the
    // configurator's translated message.
    if (set && wanted == std::array<int, 4>{})
        return cli.Fail(CliExit::BadInput, QCoreApplication::translate(
                                               "Ucmdctl", "Не указано изменение режима ни для одного считывателя!"));
    TVartekRec rec;
    if (!cli.ResolveController(rec))
        return CliExit::BadInput;
    TRdrModeOp op(rec, cli.LinkSettings());
    op.SetTask(set ? TRdrModeOp::Set : TRdrModeOp::Read, wanted);
    if (int code = cli.RunOperation(op); code != CliExit::Ok)
        return code;
    const std::array<int, 4> modes = op.LastModes();
    if (cli.Json) {
        cli.PrintJson(QJsonObject{{"readers", ModesJson(modes)}});
        return CliExit::Ok;
    }
    for (int i = 0; i < 4; ++i)
        cli.Out(
            QStringLiteral("reader %1: %2 %3").arg(i + 1).arg(modes[size_t(i)]).arg(ReaderModeText(modes[size_t(i)])));
    return CliExit::Ok;
}

int CmdRestart(TCli& cli)
{
    bool ok = false;
    int type = cli.Args.value(0).toInt(&ok);
    // Exactly one argument, a whole number from 0 to 3.
    if (cli.Args.size() != 1 || !ok || type < 0 || type > 3)
        return cli.Fail(CliExit::BadInput, "usage: vartek restart TYPE (0..3)");
    TVartekRec rec;
    if (!cli.ResolveController(rec))
        return CliExit::BadInput;
    TRestartOp op(rec, cli.LinkSettings());
    op.Execute(type);
    const int code = cli.RunOperation(op);
    if (code == CliExit::Ok)
        cli.Out(op.Result().Text);
    return code;
}

int CmdFirmware(TCli& cli)
{
    if (cli.Args.size() != 1)
        return cli.Fail(CliExit::BadInput, "usage: vartek firmware FILE.bin");
    TVartekRec rec;
    if (!cli.ResolveController(rec))
        return CliExit::BadInput;
    // Checked after resolving, so that a --controller entry is also refused when it is not
    // Ethernet.
    if (rec.ConType != VartekConType::Udp)
        return cli.Fail(CliExit::BadInput, "firmware is written over Ethernet only (--udp or an Ethernet entry)");
    TVartekUpgradeOp op(rec, cli.LinkSettings());
    // The image is loaded before the question, so that the question can show its size in bytes.
    if (!op.LoadImage(cli.Args[0]))
        return cli.Fail(CliExit::BadInput, QStringLiteral("%1 (%2)").arg(op.LastMessage(), cli.Args[0]));
    // New firmware replaces the controller's program: asked on a terminal,
    // and a script says so with --yes.
    if (!cli.Has("yes")) {
        // Without a terminal on both stdin and stderr no question can be asked, so --yes is
        // required.
        if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO))
            return cli.Fail(CliExit::BadInput, "firmware is written only when confirmed: pass --yes");
        const QString where = QStringLiteral("%1:%2").arg(rec.Addr).arg(rec.Port);
        const QString controller = rec.Name == rec.Addr ? where : QStringLiteral("%1 (%2)").arg(rec.Name, where);
        if (!Confirmed(cli, QStringLiteral("vartek: write %1 (%2 bytes) into the controller %3 and restart it?")
                                .arg(cli.Args[0])
                                .arg(op.Image().size())
                                .arg(controller)))
            return cli.Fail(CliExit::Failure, "firmware not written");
    }
    // The writing starts as soon as the controller answers.
    QObject::connect(&op, &TVartekUpgradeOp::StateChanged, &op, [&op](int state) {
        // BeginTransfer is called only on entering the Connected state.
        if (state == TVartekUpgradeOp::Connected)
            op.BeginTransfer();
    });
    const int code = cli.RunOperation(op);
    if (code == CliExit::Ok)
        cli.Out(op.Result().Text);
    return code;
}

int CmdRelay(TCli& cli)
{
    // Indexed by the command value, with no entry for 0; the name loop and the output both depend
    // on this order.
    static const char* const names[] = {nullptr, "off", "on", "pulse"};
    const QString usage = QStringLiteral("usage: vartek relay N off|on|pulse [PULSE] (N 1..256, PULSE 1..255 tenths of a second)");
    if (cli.Args.size() < 2 || cli.Args.size() > 3)
        return cli.Fail(CliExit::BadInput, usage);
    bool ok = false;
    const int relay = cli.Args[0].toInt(&ok);
    if (!ok || relay < 1 || relay > 256)
        return cli.Fail(CliExit::BadInput, QStringLiteral("'%1' is not a relay number (1..256)").arg(cli.Args[0]));
    // A number is tried first; only when that fails does the loop compare the word against names,
    // without regard to case, so "2" and "ON" both give on.
    int command = cli.Args[1].toInt(&ok);
    for (int c = TRelayOp::Off; !ok && c <= TRelayOp::Pulse; ++c)
        if (cli.Args[1].compare(QLatin1String(names[c]), Qt::CaseInsensitive) == 0)
            command = c, ok = true;
    if (!ok || command < TRelayOp::Off || command > TRelayOp::Pulse)
        return cli.Fail(CliExit::BadInput,
                        QStringLiteral("'%1' is not a relay command (1 off, 2 on, 3 pulse)").arg(cli.Args[1]));
    int pulse = 0;
    // PULSE is checked whenever given, even with off or on, and is required for pulse.
    if (cli.Args.size() == 3) {
        pulse = cli.Args[2].toInt(&ok);
        if (!ok || pulse < 1 || pulse > 255)
            return cli.Fail(CliExit::BadInput,
                            QStringLiteral("a pulse lasts 1 to 255 tenths of a second, not '%1'").arg(cli.Args[2]));
    } else if (command == TRelayOp::Pulse) {
        return cli.Fail(CliExit::BadInput, QStringLiteral("pulse needs its duration (PULSE, tenths of a second)"));
    }
    TVartekRec rec;
    if (!cli.ResolveController(rec))
        return CliExit::BadInput;
    // The journal and the configurator number the outputs from 1; the
    // controller from 0.
    TRelayOp op(rec, cli.LinkSettings());
    // Example: relay 1 on the command line is output 0 on the controller.
    op.SetCommand(relay - 1, command, pulse);
    if (int code = cli.RunOperation(op); code != CliExit::Ok)
        return code;
    if (cli.Json) {
        cli.PrintJson(QJsonObject{{"relay", relay}, {"command", command}, {"name", names[command]}, {"pulse", pulse}});
    } else if (command == TRelayOp::Pulse) {
        // Example: a pulse of 15 tenths prints "pulse of 1.5 s".
        cli.Out(QStringLiteral("relay %1: pulse of %2 s").arg(relay).arg(pulse / 10.0));
    } else {
        cli.Out(QStringLiteral("relay %1: %2").arg(relay).arg(QLatin1String(names[command])));
    }
    return CliExit::Ok;
}
