// Screenshots of the main window and its own dialogs.
#include "Ushots.h"

#include "Dmappdata.h"
#include "Fabout.h"
#include "Fappconfig.h"
#include "Fmain.h"

QWidget* Shot_MainForm(TShotContext& ctx)
{
    return &ctx.MainForm;
}

QWidget* Shot_AppConfigForm(TShotContext& ctx)
{
    return new TAppConfigForm(ctx.Data, &ctx.MainForm);
}

QWidget* Shot_AboutForm(TShotContext& ctx)
{
    return new TAboutForm(&ctx.MainForm);
}
