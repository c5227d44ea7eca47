// Screenshots of the configuration download and upload dialogs. Their
// links stay without a timer, so nothing is sent; the operation's signals
// put the dialogs into the state shown.
#include "Ushots.h"

#include "Dmappdata.h"
#include "Fmain.h"
#include "Fvartekdownload.h"
#include "Fvartekupload.h"
#include "Fvartekuploadtype.h"

namespace {
void Quiet(TVartekOperation& op)
{
    op.Conn().SetTimerInterval(0);
    op.Conn().SetLocalAddress("127.0.0.1");
}

void ShowRunning(TVartekOperation& op, const QString& status, int percent)
{
    emit op.StatusChanged(status, true);
    emit op.ProgressChanged(percent, true);
}
}  // namespace

QWidget* Shot_VartekDownloadForm(TShotContext& ctx)
{
    auto* form = new TVartekDownloadForm(ctx.Data, ctx.Controller, &ctx.MainForm);
    Quiet(form->Op());
    form->show();
    ShowRunning(form->Op(), TVartekDownloadOp::TextReading(), 42);
    return form;
}

QWidget* Shot_VartekUploadTypeForm(TShotContext& ctx)
{
    return new TVartekUploadTypeForm(ctx.Controller, true, &ctx.MainForm);
}

QWidget* Shot_VartekUploadForm(TShotContext& ctx)
{
    auto* form = new TVartekUploadForm(ctx.Data, ctx.Controller, &ctx.MainForm);
    Quiet(form->Op());
    ctx.Data.TablesToConfig(form->Image());
    form->show();
    ShowRunning(form->Op(), TVartekUploadOp::TextTransferring(), 67);
    return form;
}
