// download and upload: the configurator's download and upload operations,
// with the configuration in a .vrk file.
#include "Ucli.h"
#include "Ucmds.h"

#include "Dmappdata.h"
#include "Uvartekdownloadop.h"
#include "Uvartekuploadop.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// Each element that read back different: on standard output one line each
// (section, index, written, read), or one JSON object.
void PrintDifferences(TCli& cli, const TOpResult& result)
{
    if (cli.Json) {
        QJsonArray list;
        for (const TOpResult::TDifference& d : result.Differences)
            list.append(QJsonObject{
                {"section", d.Section}, {"index", d.Index}, {"written", d.Written}, {"read", d.Read}});
        cli.PrintJson(QJsonObject{{"result", TOpResult::KindName(result.Kind)},
                                  {"mismatches", result.Mismatches},
                                  {"differences", list}});
        return;
    }
    for (const TOpResult::TDifference& d : result.Differences)
        cli.Out(QStringLiteral("%1 %2: written %3; read %4").arg(d.Section).arg(d.Index).arg(d.Written, d.Read));
    const int more = result.Mismatches - static_cast<int>(result.Differences.size());
    if (more > 0)
        cli.Out(QStringLiteral("... and %1 more").arg(more));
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
    // A lost link is waited for (what was outstanding goes again) until
    // the controller has been silent for --timeout.
    TVartekDownloadOp op(rec, cli.LinkSettings());
    if (int code = cli.RunOperation(op); code != CliExit::Ok)
        return code;
    // As the main window does with a configuration read from a controller.
    auto image = op.TakeImage();
    // The controller's own count: the cell table has rows for every cell
    // a controller can have.
    const int cells = image->CellCount;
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
                    .arg(cells));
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
    TVartekUploadOp op(rec, cli.LinkSettings());
    try {
        data.TablesToConfig(op.Image());
    } catch (const std::exception& e) {
        return cli.Fail(CliExit::BadInput, QString::fromUtf8(e.what()));
    }
    bool changesOnly = cli.Has("changes-only");
    if (changesOnly && !TAppData::ConfigHasChanges(op.Image())) {
        cli.Out(TVartekUploadOp::TextNothing());
        return CliExit::Ok;
    }
    op.SetFull(!changesOnly);
    op.SetWithoutNetSettings(cli.Has("without-net"));
    op.SetRestartAllowed(!cli.Has("no-restart"));
    const int code = cli.RunOperation(op);
    // Only what was left out carries marks: the file keeps them.
    if (op.NothingToSend()) {
        cli.Out(op.Result().Text);
        return CliExit::Ok;
    }
    if (op.Result().Kind == TOpResult::VerifyMismatch)
        PrintDifferences(cli, op.Result());
    if (code != CliExit::Ok)
        return code;
    cli.Out(op.Result().Text);
    // The file's change marks are cleared, as the configurator does after an
    // error-free upload.
    if (changesOnly) {
        data.ClearChanges();
        if (!data.SaveToFile(cli.Args[0]))
            return CliExit::Failure;
    }
    return CliExit::Ok;
}
