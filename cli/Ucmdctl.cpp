// time, modes, restart, firmware: the configurator's clock, reader-mode,
// restart and firmware operations, bound to the terminal instead of a dialog.
#include "Ucli.h"
#include "Ucmds.h"

#include "Dmappdata.h"
#include "Urdrmodeop.h"
#include "Urestartop.h"
#include "Uvartektimeop.h"
#include "Uvartekupgradeop.h"
#include "Varteklistitem.h"
#include "Vartekrequest.h"

#include <QJsonArray>

#include <array>
#include <memory>
#include <vector>

namespace {
// Runs after the operation's own handler of the same event.
template <class Slot, class Extra>
void After(Slot& slot, Extra extra)
{
    Slot previous = slot;
    slot = [previous, extra](auto... args) {
        if (previous)
            previous(args...);
        extra(args...);
    };
}

// What every operation tells through its signals: errors end the command.
void BindCommon(TCli& cli, TCtlOperation& op, QString& error)
{
    QObject::connect(&op, &TCtlOperation::Status, &op, [&cli, &error](const QString& text, bool) {
        if (text.startsWith(QStringLiteral("Нет связи с контроллером"))) {
            error = text;
            cli.Finish(CliExit::NoLink);
        }
    });
    QObject::connect(&op, &TCtlOperation::Message, &op, [&cli, &error](const QString& text, TOpIcon icon) {
        if (icon == TOpIcon::Error || icon == TOpIcon::Warning) {
            error = text;
            cli.Finish(text.startsWith(QStringLiteral("Нет связи")) ? CliExit::NoLink : CliExit::ControllerError);
        }
    });
}

int End(TCli& cli, TCtlOperation& op, const QString& error)
{
    int code = cli.Wait();
    op.Close();
    if (code != CliExit::Ok && !error.isEmpty())
        cli.Err("vartek: " + error);
    return code;
}

bool Prepare(TCli& cli, TVartekRec& rec)
{
    return cli.ResolveController(rec);
}

QJsonArray ModesJson(const std::array<int, 4>& modes)
{
    QJsonArray a;
    for (int m : modes)
        a.append(QJsonObject{{"mode", m}, {"name", TAppData::ReaderModeName(m)}});
    return a;
}
}  // namespace

int CmdTime(TCli& cli)
{
    QString sub = cli.Args.value(0);
    bool set = sub == "set";
    if ((sub != "get" && !set) || cli.Args.size() > (set ? 2 : 1))
        return cli.Fail(CliExit::BadInput, "usage: vartek time get | time set [DATETIME]");
    TDateTime fixed = 0;
    if (set && cli.Args.size() == 2 && !ParseCliTime(cli.Args[1], fixed))
        return cli.Fail(CliExit::BadInput,
                        QStringLiteral("'%1' is not a date and time (YYYY-MM-DD hh:mm:ss)").arg(cli.Args[1]));
    TVartekRec rec;
    if (!Prepare(cli, rec))
        return CliExit::BadInput;
    TVartekTimeOp op(rec, cli.LocalPort(), cli.TimerInterval());
    if (fixed != 0)
        op.SetClock([fixed] { return fixed; });
    QString error;
    BindCommon(cli, op, error);
    bool queued = false, sent = false;
    TDateTime result = 0;
    op.Start();
    if (cli.Finished())
        return End(cli, op, error);
    QObject::connect(&op, &TVartekTimeOp::SyncEnabledChanged, &op, [&](bool on) {
        if (set && on && !queued)
            queued = op.Sync();
    });
    After(op.Conn().Events.OnRequest,
          [&](TVartekPoller*, int, TVartekRequest* r) { sent = sent || (r && r->GetCode() == VartekCmd::SetTime); });
    After(op.Conn().Events.OnTime, [&](TVartekPoller*, int, TDateTime t) {
        // Setting: the time reply that answers the setting.
        if (!set || sent) {
            result = t;
            cli.Finish(CliExit::Ok);
        }
    });
    int code = End(cli, op, error);
    if (code != CliExit::Ok)
        return code;
    if (cli.Json)
        cli.PrintJson(QJsonObject{{"time", FormatCliTime(result)}});
    else
        cli.Out(FormatCliTime(result));
    return CliExit::Ok;
}

int CmdModes(TCli& cli)
{
    QString sub = cli.Args.value(0);
    bool set = sub == "set";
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
    if (set && wanted == std::array<int, 4>{})
        return cli.Fail(CliExit::BadInput, QStringLiteral("Не указано изменение режима ни для одного считывателя!"));
    TVartekRec rec;
    if (!Prepare(cli, rec))
        return CliExit::BadInput;
    TRdrModeOp op(rec, cli.LocalPort(), cli.TimerInterval());
    QString error;
    BindCommon(cli, op, error);
    bool queued = false, sent = false;
    std::array<int, 4> modes{};
    op.Start();
    if (cli.Finished())
        return End(cli, op, error);
    QObject::connect(&op, &TRdrModeOp::ControlsEnabledChanged, &op, [&](bool on) {
        if (set && on && !queued)
            queued = op.SetModes(wanted);
    });
    After(op.Conn().Events.OnRequest, [&](TVartekPoller*, int, TVartekRequest* r) {
        sent = sent || (r && r->GetCode() == VartekCmd::SetRdrModes);
    });
    After(op.Conn().Events.OnState, [&](TVartekPoller*, int, TVartekState s) {
        if (!set || sent) {
            modes = {s.RdrMode1, s.RdrMode2, s.RdrMode3, s.RdrMode4};
            cli.Finish(CliExit::Ok);
        }
    });
    int code = End(cli, op, error);
    if (code != CliExit::Ok)
        return code;
    if (cli.Json) {
        cli.PrintJson(QJsonObject{{"readers", ModesJson(modes)}});
        return CliExit::Ok;
    }
    for (int i = 0; i < 4; ++i)
        cli.Out(QStringLiteral("reader %1: %2 %3")
                    .arg(i + 1)
                    .arg(modes[size_t(i)])
                    .arg(TAppData::ReaderModeName(modes[size_t(i)])));
    return CliExit::Ok;
}

int CmdRestart(TCli& cli)
{
    bool ok = false;
    int type = cli.Args.value(0).toInt(&ok);
    if (cli.Args.size() != 1 || !ok || type < 0 || type > 3)
        return cli.Fail(CliExit::BadInput, "usage: vartek restart TYPE (0..3)");
    TVartekRec rec;
    if (!Prepare(cli, rec))
        return CliExit::BadInput;
    TRestartOp op(rec, cli.LocalPort(), cli.TimerInterval());
    QString error, result;
    QObject::connect(&op, &TCtlOperation::Message, &op, [&](const QString& text, TOpIcon) { result = text; });
    QObject::connect(&op, &TCtlOperation::Finished, &op, [&](bool done) {
        if (done)
            cli.Finish(CliExit::Ok);
        else
            cli.Finish(result.startsWith(QStringLiteral("Нет связи")) ? CliExit::NoLink : CliExit::ControllerError);
    });
    op.Execute(type);
    int code = cli.Wait();
    op.Close();
    if (code == CliExit::Ok)
        cli.Out(result);
    else if (!result.isEmpty())
        cli.Err("vartek: " + result);
    return code;
}

int CmdFirmware(TCli& cli)
{
    if (cli.Args.size() != 1)
        return cli.Fail(CliExit::BadInput, "usage: vartek firmware FILE.bin");
    TVartekRec rec;
    if (!Prepare(cli, rec))
        return CliExit::BadInput;
    if (rec.ConType != VartekConType::Udp)
        return cli.Fail(CliExit::BadInput, "firmware is written over Ethernet only (--udp or an Ethernet entry)");
    TVartekUpgradeOp op(rec, cli.LocalPort(), cli.TimerInterval());
    op.Conn().SetReplyPaced(cli.ReplyPaced());
    QString error, result;
    bool transferStarted = false;
    QObject::connect(&op, &TCtlOperation::Message, &op, [&](const QString& text, TOpIcon) { result = text; });
    QObject::connect(&op, &TCtlOperation::Finished, &op, [&](bool done) {
        if (done)
            cli.Finish(CliExit::Ok);
        else if (result.contains(QStringLiteral("верификации")))
            cli.Finish(CliExit::VerifyFailed);
        else if (result.startsWith(QStringLiteral("Нет связи")))
            cli.Finish(CliExit::NoLink);
        else
            cli.Finish(CliExit::ControllerError);
    });
    QObject::connect(&op, &TVartekUpgradeOp::Progress, &op,
                     [&](int percent) { cli.Progress(percent, TVartekUpgradeOp::StateText(op.CurrentState())); });
    QObject::connect(&op, &TVartekUpgradeOp::StateChanged, &op, [&](int state) {
        cli.Touch();
        if (state == TVartekUpgradeOp::Connected && !transferStarted) {
            transferStarted = true;
            op.BeginTransfer();
        }
    });
    if (!op.LoadImage(cli.Args[0]))
        return cli.Fail(CliExit::BadInput, QStringLiteral("%1 (%2)").arg(result, cli.Args[0]));
    op.Start();
    int code = cli.Wait();
    op.Close();
    if (code == CliExit::Ok)
        cli.Out(result);
    else if (!result.isEmpty())
        cli.Err("vartek: " + result);
    return code;
}
