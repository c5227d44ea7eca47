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

    TReadCardsOp op(data, rec, cli.LocalPort(), cli.TimerInterval());
    op.Conn().SetReplyPaced(cli.ReplyPaced());
    QString error;
    int code = CliExit::Ok;
    QJsonArray enrolled;
    QObject::connect(&op, &TReadCardsOp::ReaderQuestion, &op, [&] { op.AnswerReader(reader - 1); });
    QObject::connect(&op, &TCtlOperation::Status, &op, [&](const QString& text, bool) {
        if (text.startsWith(QStringLiteral("Нет связи"))) {
            error = text;
            code = CliExit::NoLink;
            cli.Finish(code);
        } else if (text.startsWith(' ') || text.contains(QStringLiteral("чужим"))) {
            // The result of one card (the texts start with a blank).
            if (!cli.Json)
                cli.Out(text.trimmed());
            cli.Touch();
        }
    });
    QObject::connect(&op, &TCtlOperation::Message, &op, [&](const QString& text, TOpIcon) { error = text; });
    bool closing = false;
    QObject::connect(&op, &TCtlOperation::Finished, &op, [&](bool) {
        // Before the close: the run ended by itself (an error reply).
        if (!closing && !cli.Finished())
            code = error.isEmpty() ? CliExit::Ok : CliExit::ControllerError;
        cli.Finish(code);
    });
    QObject::connect(&op, &TReadCardsOp::CardEnrolled, &op, [&](int card) {
        enrolled.append(qint64(uint32_t(card)));
        if (enrolled.size() >= count)
            cli.Finish(CliExit::Ok);
    });
    if (!cli.Quiet)
        cli.Err(QStringLiteral("vartek: present %1 card(s) at reader %2").arg(count).arg(reader));
    op.Start();
    code = cli.Wait();
    if (code == CliExit::NoLink && error.isEmpty())
        error = QStringLiteral("no card within %1 s").arg(cli.TimeoutMs / 1000.0);
    // Put the readers' modes back before leaving.
    closing = true;
    if (!op.CloseQuery()) {
        cli.Rearm();
        cli.Wait();
    }
    op.Close();

    if (cli.Values.contains("output") && enrolled.size() > 0 && !data.SaveToFile(cli.Value("output")))
        return CliExit::Failure;
    if (cli.Json)
        cli.PrintJson(QJsonObject{{"enrolled", enrolled}});
    if (code != CliExit::Ok)
        return cli.Fail(code, error);
    return CliExit::Ok;
}
