// info: is the controller there, and what it says of itself (version, state,
// clock, network settings). Not an operation of the configurator's dialogs:
// it only reads, on the same controller link.
#include "Ucli.h"
#include "Ucmds.h"

#include "Dmappdata.h"
#include "Uvartekconnection.h"
#include "Vartekconv.h"
#include "Vartekrequest.h"

#include <QJsonArray>

#include <optional>

int CmdInfo(TCli& cli)
{
    TVartekRec rec;
    if (!cli.ResolveController(rec))
        return CliExit::BadInput;
    TVartekConnection conn(rec);
    conn.SetBasePort(cli.LocalPort());
    conn.SetTimerInterval(cli.TimerInterval());

    std::optional<TVartekState> state;
    std::optional<TVartekNetData> net;
    std::optional<TDateTime> time;
    long version = -1;
    bool versionDone = false, netDone = false;
    QString error;

    auto check = [&] {
        if (state && time && versionDone && netDone)
            cli.Finish(CliExit::Ok);
    };
    conn.Events.OnComm = [&](TVartekPoller*, int, int online) {
        if (online == 0) {
            error = QStringLiteral("Нет связи с контроллером.");
            cli.Finish(CliExit::NoLink);
        }
    };
    conn.Events.OnState = [&](TVartekPoller*, int, TVartekState s) { state = s, check(); };
    conn.Events.OnTime = [&](TVartekPoller*, int, TDateTime t) { time = t, check(); };
    conn.Events.OnVersion = [&](TVartekPoller*, int, long v) { version = v, versionDone = true, check(); };
    conn.Events.OnNetCfg = [&](TVartekPoller*, int, TVartekNetData n) { net = n, netDone = true, check(); };
    conn.Events.OnError = [&](TVartekPoller*, int, int code, TVartekRequest* r) {
        // An old controller refuses the version command: that is its answer.
        if (r && r->GetCode() == VartekCmd::GetVersion) {
            versionDone = true;
            check();
            return;
        }
        error = TAppData::ErrorText(code);
        cli.Finish(CliExit::ControllerError);
    };
    if (!conn.Open())
        return cli.Fail(CliExit::BadInput, conn.ErrorText());
    auto v = conn.NewRequest();
    v->GetVersion();
    conn.AddRequest(std::move(v));
    auto n = conn.NewRequest();
    n->GetNetCfg();
    conn.AddRequest(std::move(n));

    int code = cli.Wait();
    conn.Close();
    if (code != CliExit::Ok) {
        if (!error.isEmpty())
            cli.Err("vartek: " + error);
        // An error reply is an answer: the controller is there.
        bool online = code == CliExit::ControllerError;
        if (cli.Json)
            cli.PrintJson(QJsonObject{{"online", online}, {"error", error}});
        else
            cli.Out(online ? "online: yes" : "online: no");
        return code;
    }

    QJsonObject o{{"online", true}};
    o["version"] = version >= 0 ? QJsonValue(static_cast<int>(version)) : QJsonValue();
    o["kind"] = version >= 0 ? "new" : "old";
    o["time"] = FormatCliTime(*time);
    QJsonObject st{{"csw", state->CSW},
                   {"io", state->IOStat},
                   {"io_ex", state->IOStatEx},
                   {"reader_modes", QJsonArray{state->RdrMode1, state->RdrMode2, state->RdrMode3, state->RdrMode4}},
                   {"first_event", state->FirstEvent},
                   {"last_event", state->LastEvent}};
    o["state"] = st;
    QJsonObject nj{{"ip", QString::fromStdString(net->IPAddr)},
                   {"subnet", QString::fromStdString(net->SubNet)},
                   {"port", net->IPPort},
                   {"flags", net->Flags},
                   {"gateway", QString::fromStdString(net->Gateway)}};
    o["network"] = nj;
    if (cli.Json) {
        cli.PrintJson(o);
        return CliExit::Ok;
    }
    cli.Out("online: yes");
    cli.Out(version >= 0 ? QStringLiteral("version: 0x%1").arg(version, 4, 16, QChar('0'))
                         : QStringLiteral("version: none (old controller kind)"));
    cli.Out("time: " + o["time"].toString());
    cli.Out(QStringLiteral("state: csw=0x%1 io=0x%2 reader modes %3 %4 %5 %6, journal %7..%8")
                .arg(state->CSW, 2, 16, QChar('0'))
                .arg(state->IOStat, 4, 16, QChar('0'))
                .arg(state->RdrMode1)
                .arg(state->RdrMode2)
                .arg(state->RdrMode3)
                .arg(state->RdrMode4)
                .arg(state->FirstEvent)
                .arg(state->LastEvent));
    cli.Out(QStringLiteral("network: %1/%2 port %3 gateway %4")
                .arg(nj["ip"].toString(), nj["subnet"].toString())
                .arg(net->IPPort)
                .arg(nj["gateway"].toString().isEmpty() ? "-" : nj["gateway"].toString()));
    return CliExit::Ok;
}
