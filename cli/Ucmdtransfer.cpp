// download and upload: the configurator's download and upload operations,
// with the configuration in a .vrk file.
#include "Ucli.h"
#include "Ucmds.h"

#include "Dmappdata.h"
#include "Uvartekdownloadop.h"
#include "Uvartekuploadop.h"

#include <QFileInfo>

namespace {
// Binds what both operations tell: progress, the no-link status, the end.
void Bind(TCli& cli, TTransferOp& op, QString& message, int& failure)
{
    QObject::connect(&op, &TTransferOp::ProgressChanged, &op,
                     [&cli, &op](int percent) { cli.Progress(percent, op.StatusText()); });
    QObject::connect(&op, &TTransferOp::StatusChanged, &op, [&cli](const QString& text, bool) {
        cli.Touch();
        if (text == TTransferOp::TextNoLink)
            cli.Finish(CliExit::NoLink);
    });
    QObject::connect(&op, &TTransferOp::Message, &op, [&message](int, const QString& text) { message = text; });
    QObject::connect(&op, &TTransferOp::Done, &op,
                     [&cli, &failure](bool ok) { cli.Finish(ok ? CliExit::Ok : failure); });
}
}  // namespace

int CmdDownload(TCli& cli)
{
    if (!cli.Args.isEmpty() || !cli.Values.contains("output"))
        return cli.Fail(CliExit::BadInput, "usage: vartek download -o FILE.vrk");
    TVartekRec rec;
    if (!cli.ResolveController(rec))
        return CliExit::BadInput;
    TAppData& data = cli.Data();
    TVartekDownloadOp op(rec);
    op.Connection().SetBasePort(cli.LocalPort());
    op.Connection().SetTimerInterval(cli.TimerInterval());
    op.Connection().SetReplyPaced(cli.ReplyPaced());
    QString message;
    int failure = CliExit::ControllerError;
    Bind(cli, op, message, failure);
    if (!op.Start())
        return cli.Fail(CliExit::BadInput, op.LastMessage());
    int code = cli.Wait();
    op.Cancel();
    if (code == CliExit::NoLink && message.isEmpty())
        message = TTransferOp::TextNoLink;
    if (code != CliExit::Ok)
        return cli.Fail(code, message);
    // As the main window does with a configuration read from a controller.
    auto image = op.TakeImage();
    try {
        data.LoadConfig(*image);
    } catch (const std::exception& e) {
        return cli.Fail(CliExit::ControllerError, QString::fromUtf8(e.what()));
    }
    if (!data.SaveToFile(cli.Value("output")))
        return CliExit::Failure;
    if (!cli.Quiet)
        cli.Err(QStringLiteral("vartek: configuration written to %1 (%2 cells)")
                    .arg(cli.Value("output"))
                    .arg(data.cdsCards.RecordCount()));
    return CliExit::Ok;
}

int CmdUpload(TCli& cli)
{
    if (cli.Args.size() != 1)
        return cli.Fail(CliExit::BadInput,
                        "usage: vartek upload FILE.vrk [--changes-only] [--without-net] [--no-restart]");
    if (!QFileInfo(cli.Args[0]).isFile())
        return cli.Fail(CliExit::BadInput, QStringLiteral("no file %1").arg(cli.Args[0]));
    TVartekRec rec;
    if (!cli.ResolveController(rec))
        return CliExit::BadInput;
    TAppData& data = cli.Data();
    if (!data.LoadFromFile(cli.Args[0]))
        return CliExit::BadInput;
    TVartekUploadOp op(rec);
    op.Connection().SetBasePort(cli.LocalPort());
    op.Connection().SetTimerInterval(cli.TimerInterval());
    op.Connection().SetReplyPaced(cli.ReplyPaced());
    try {
        data.TablesToConfig(op.Image());
    } catch (const std::exception& e) {
        return cli.Fail(CliExit::BadInput, QString::fromUtf8(e.what()));
    }
    bool changesOnly = cli.Has("changes-only");
    if (changesOnly && !TAppData::ConfigHasChanges(op.Image())) {
        cli.Out(TVartekUploadOp::TextNothing);
        return CliExit::Ok;
    }
    op.SetFull(!changesOnly);
    op.SetWithoutNetSettings(cli.Has("without-net"));
    op.SetRestartAllowed(!cli.Has("no-restart"));
    QString message;
    int failure = CliExit::ControllerError;
    Bind(cli, op, message, failure);
    // Verification errors are their own outcome.
    QObject::connect(&op, &TTransferOp::Message, &op, [&](int, const QString& text) {
        if (text.startsWith(TVartekUploadOp::TextErrors))
            failure = CliExit::VerifyFailed;
    });
    if (!op.Start())
        return cli.Fail(CliExit::BadInput, op.LastMessage());
    int code = cli.Wait();
    op.Cancel();
    if (code == CliExit::NoLink && message.isEmpty())
        message = TTransferOp::TextNoLink;
    if (code != CliExit::Ok) {
        // Nothing written was confirmed as a whole: the file keeps its marks.
        if (message == TVartekUploadOp::TextNothing) {
            cli.Out(message);
            return CliExit::Ok;
        }
        return cli.Fail(code, message.replace('\n', ' '));
    }
    cli.Out(message.isEmpty() ? TVartekUploadOp::TextSuccess : message);
    // The file's change marks are cleared, as the configurator does after an
    // error-free upload.
    if (changesOnly) {
        data.ClearChanges();
        if (!data.SaveToFile(cli.Args[0]))
            return CliExit::Failure;
    }
    return CliExit::Ok;
}
