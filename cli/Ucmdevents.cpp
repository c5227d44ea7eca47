// events: the journal read by the configurator's journal operation, then
// narrowed by serial number, date, card and code, printed, as JSON or as the
// journal window's CSV file.
#include "Ucli.h"
#include "Ucmds.h"

#include "Dmappdata.h"
#include "Ueventstable.h"
#include "Uvartekeventsop.h"

#include <QJsonArray>

namespace {
struct TEventFilter {
    int From = -1, To = -1;
    TDateTime Since = 0;
    int64_t Card = -1;
    int Code = -1;

    bool Accepts(const TEventRow& r) const
    {
        if (From >= 0 && r.SN < From)
            return false;
        if (To >= 0 && r.SN > To)
            return false;
        if (Since != 0 && r.EV_DATETIME < Since)
            return false;
        if (Card >= 0 && (!r.CARD_NUM || uint32_t(*r.CARD_NUM) != uint32_t(Card)))
            return false;
        return Code < 0 || r.EV_CODE == Code;
    }
};
}  // namespace

int CmdEvents(TCli& cli)
{
    if (!cli.Args.isEmpty())
        return cli.Fail(CliExit::BadInput, "usage: vartek events [--from N] [--to N] [--since DATE] [--card N] "
                                           "[--code N] [--csv FILE | --json]");
    TEventFilter f;
    if (!cli.IntValue("from", 0, 65535, f.From) || !cli.IntValue("to", 0, 65535, f.To) ||
        !cli.IntValue("code", 0, 255, f.Code))
        return CliExit::BadInput;
    if (cli.Values.contains("card")) {
        bool ok = false;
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
    op.SetReadOnce(true);
    op.Events().SetCardDisplayType(data.CardDisplayType());
    QHash<int32_t, QString> users;
    for (int i = 0; i < data.cdsUsers.RecordCount(); ++i)
        users.insert(data.cdsUsers.At(i).CARD_NUM, data.cdsUsers.At(i).FIO);
    op.Events().SetUsers(users);
    QObject::connect(&op, &TVartekOperation::ProgressChanged, &op, [&](int percent, bool) {
        cli.Progress(percent, QStringLiteral("%1 of %2 events").arg(op.Received()).arg(op.Expected()));
    });
    if (int code = cli.RunOperation(op); code != CliExit::Ok)
        return code;

    // The rows as the journal window orders them, narrowed.
    TEventsTable kept;
    const TEventsTable& all = op.Events();
    for (int i = 0; i < all.RecordCount(); ++i)
        if (f.Accepts(all.Row(i)))
            kept.AppendRow(all.Row(i));

    if (cli.Values.contains("csv")) {
        QString why;
        if (!ExportEventsCsv(kept, cli.Value("csv"), why))
            return cli.Fail(CliExit::Failure, QStringLiteral("cannot write %1: %2").arg(cli.Value("csv"), why));
        if (!cli.Quiet)
            cli.Err(QStringLiteral("vartek: %1 of %2 events written to %3")
                        .arg(kept.RecordCount())
                        .arg(all.RecordCount())
                        .arg(cli.Value("csv")));
        return CliExit::Ok;
    }
    if (cli.Json) {
        QJsonArray a;
        for (int i = 0; i < kept.RecordCount(); ++i) {
            const TEventRow& r = kept.Row(i);
            QJsonObject o{
                {"sn", r.SN}, {"time", FormatCliTime(r.EV_DATETIME)}, {"code", r.EV_CODE}, {"message", r.EvMessage}};
            o["device"] = r.DEVICE ? QJsonValue(*r.DEVICE) : QJsonValue();
            o["card"] = r.CARD_NUM ? QJsonValue(qint64(uint32_t(*r.CARD_NUM))) : QJsonValue();
            o["data"] = r.EV_DATA ? QJsonValue(qint64(*r.EV_DATA)) : QJsonValue();
            o["holder"] = r.UserName.isEmpty() ? QJsonValue() : QJsonValue(r.UserName);
            a.append(o);
        }
        cli.PrintJson(QJsonObject{{"count", kept.RecordCount()}, {"read", all.RecordCount()}, {"events", a}});
        return CliExit::Ok;
    }
    for (int i = 0; i < kept.RecordCount(); ++i) {
        const TEventRow& r = kept.Row(i);
        QString line = QStringLiteral("%1\t%2\t%3\t%4")
                           .arg(r.SN)
                           .arg(FormatCliTime(r.EV_DATETIME))
                           .arg(r.EV_CODE)
                           .arg(r.EvMessage);
        if (!r.DevName.isEmpty())
            line += "\t" + r.DevName;
        if (r.CARD_NUM)
            line += "\t" + r.CardNumber + (r.UserName.isEmpty() ? QString() : " " + r.UserName);
        else if (r.EV_DATA)
            line += QStringLiteral("\tdata %1").arg(*r.EV_DATA);
        cli.Out(line);
    }
    return CliExit::Ok;
}
