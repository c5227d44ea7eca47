// info: is the controller there, and what it says of itself (version, state,
// clock, network settings), by the status operation.
#include "Ucli.h"
#include "Ucmds.h"

#include "Uvartekinfoop.h"

#include <QJsonArray>

int CmdInfo(TCli& cli)
{
    TVartekRec rec;
    if (!cli.ResolveController(rec))
        return CliExit::BadInput;
    TVartekInfoOp op(rec, cli.LinkSettings());
    const int code = cli.RunOperation(op);
    // Even on failure, whether the controller is online is printed before the failure code is
    // returned.
    if (code != CliExit::Ok) {
        // An error reply is an answer: the controller is there.
        const bool online = op.Result().Kind == TOpResult::ControllerError;
        if (cli.Json)
            cli.PrintJson(QJsonObject{{"online", online}});
        else
            cli.Out(online ? "online: yes" : "online: no");
        return code;
    }
    const TControllerInfo& info = op.Info();
    // A negative version marks the old controller kind, which reports none.
    const long version = info.Version;

    QJsonObject o{{"online", true}};
    // The old kind gets a null version and kind "old"; every other field is filled in either way.
    o["version"] = version >= 0 ? QJsonValue(static_cast<int>(version)) : QJsonValue();
    o["kind"] = version >= 0 ? "new" : "old";
    o["time"] = FormatCliTimeJson(info.Time);
    // Four reader modes are read, one per reader 1..4.
    const auto& m = info.ReaderModes;
    QJsonObject st{{"csw", info.Csw},
                   {"io", info.Io},
                   {"io_ex", info.IoEx},
                   {"reader_modes", QJsonArray{m[0], m[1], m[2], m[3]}},
                   {"first_event", info.FirstEvent},
                   {"last_event", info.LastEvent}};
    o["state"] = st;
    QJsonObject nj{{"ip", info.Ip},
                   {"subnet", info.Subnet},
                   {"port", info.Port},
                   {"flags", info.NetFlags},
                   {"gateway", info.Gateway}};
    o["network"] = nj;
    if (cli.Json) {
        cli.PrintJson(o);
        return CliExit::Ok;
    }
    cli.Out("online: yes");
    // Hexadecimal padded to four digits: version 259 prints as 0x0103.
    cli.Out(version >= 0 ? QStringLiteral("version: 0x%1").arg(version, 4, 16, QChar('0'))
                         : QStringLiteral("version: none (old controller kind)"));
    cli.Out("time: " + FormatCliTime(info.Time));
    // csw is padded to two hex digits and io to four; the journal range is printed as first..last
    // serial number.
    cli.Out(QStringLiteral("state: csw=0x%1 io=0x%2 reader modes %3 %4 %5 %6, journal %7..%8")
                .arg(info.Csw, 2, 16, QChar('0'))
                .arg(info.Io, 4, 16, QChar('0'))
                .arg(m[0])
                .arg(m[1])
                .arg(m[2])
                .arg(m[3])
                .arg(info.FirstEvent)
                .arg(info.LastEvent));
    // The network strings are taken from the JSON object built above. An empty gateway prints as
    // "-".
    cli.Out(QStringLiteral("network: %1/%2 port %3 gateway %4")
                .arg(nj["ip"].toString(), nj["subnet"].toString())
                .arg(info.Port)
                .arg(nj["gateway"].toString().isEmpty() ? "-" : nj["gateway"].toString()));
    return CliExit::Ok;
}
