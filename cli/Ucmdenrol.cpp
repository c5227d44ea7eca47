// enrol: cards presented at a controller reader go into a configuration, by
// the configurator's enrolment operation; the readers' modes are put back
// at the end as the enrolment window does when it closes.
#include "Ucli.h"
#include "Ucmds.h"

#include "Dmappdata.h"
#include "Ureadcardsop.h"

#include <QJsonArray>

int CmdEnrol(TCli& cli)
{
    int reader = 0, count = 1;
    if (!cli.Args.isEmpty() || !cli.Values.contains("reader"))
        return cli.Fail(CliExit::BadInput, "usage: vartek enrol --reader N [--count N] [--config IN.vrk] [-o OUT.vrk]");
    if (!cli.IntValue("reader", 1, 4, reader) || !cli.IntValue("count", 1, VRK_MAX_CELLS, count))
        return CliExit::BadInput;
    TVartekRec rec;
    if (!cli.ResolveController(rec))
        return CliExit::BadInput;
    TAppData& data = cli.Data();
    if (cli.Values.contains("config") && !data.LoadFromFile(cli.Value("config")))
        return CliExit::BadInput;

    TReadCardsOp op(data, rec, cli.LinkSettings());
    op.SetStopOnLinkLoss(true);
    QJsonArray enrolled;
    QObject::connect(&op, &TReadCardsOp::ReaderQuestion, &op, [&] { op.AnswerReader(reader - 1); });
    QObject::connect(&op, &TReadCardsOp::CardPresented, &op, [&](int, int, const QString& text) {
        if (!cli.Json)
            cli.Out(text.trimmed());
        cli.Touch();
    });
    QObject::connect(&op, &TReadCardsOp::CardEnrolled, &op, [&](int card) {
        enrolled.append(qint64(uint32_t(card)));
        if (enrolled.size() >= count)
            cli.Finish(CliExit::Ok);
    });
    if (!cli.Quiet)
        cli.Err(QStringLiteral("vartek: present %1 card(s) at reader %2").arg(count).arg(reader));
    // The end cancels the run, which puts the readers' modes back first.
    const int code = cli.RunOperation(op);
    if (code == CliExit::NoLink && op.Result().Kind == TOpResult::Cancelled)
        cli.Error(QStringLiteral("vartek: no card within %1 s").arg(cli.TimeoutMs / 1000.0));

    if (cli.Values.contains("output") && enrolled.size() > 0 && !data.SaveToFile(cli.Value("output")))
        return CliExit::Failure;
    if (cli.Json)
        cli.PrintJson(QJsonObject{{"enrolled", enrolled}});
    return code;
}
