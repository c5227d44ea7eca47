// Screenshots of the editors of readers, controller parameters,
// authorization slots and network settings, docked in the main window.
#include "Ushots.h"

#include "Dmappdata.h"
#include "Fmain.h"
#include "Ueditorform.h"

#include <QAction>

namespace {
QWidget* Docked(TShotContext& ctx, QAction* action)
{
    action->trigger();
    return &ctx.MainForm;
}
}  // namespace

QWidget* Shot_ReadersForm(TShotContext& ctx)
{
    return Docked(ctx, ctx.MainForm.actEditReaders);
}

QWidget* Shot_VartekCfgForm(TShotContext& ctx)
{
    return Docked(ctx, ctx.MainForm.actEditCfg);
}

QWidget* Shot_AuthForm(TShotContext& ctx)
{
    return Docked(ctx, ctx.MainForm.actEditAuth);
}

QWidget* Shot_NetCfgForm(TShotContext& ctx)
{
    ctx.Data.IpList.Addr[0] = QStringLiteral("192.168.20.10");
    ctx.Data.IpList.Addr[1] = QStringLiteral("192.168.20.11");
    ctx.MainForm.NetCfgForm->ReloadEditor();
    return Docked(ctx, ctx.MainForm.actEditNetCfg);
}
