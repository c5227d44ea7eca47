// Screenshots of the controller operation dialogs. Those that connect when
// shown bind to loopback here, where the sample entry is.
#include "Ushots.h"

#include "Dmappdata.h"
#include "Faddcardopt.h"
#include "Fmain.h"
#include "Freadcards.h"
#include "Freadusb.h"
#include "Fsetcardread.h"
#include "Ureadcardsop.h"
#include "Frdrmode.h"
#include "Frestart.h"
#include "Fvartektime.h"
#include "Fvartekupgrade.h"

// The loopback address is set after construction and before the caller shows the dialog, as the
// following dialogs with a link also do.
QWidget* Shot_VartekTimeForm(TShotContext& ctx)
{
    auto* dlg = new TVartekTimeForm(ctx.Data, ctx.Controller, &ctx.MainForm);
    dlg->Op()->Conn().SetLocalAddress("127.0.0.1");
    return dlg;
}

QWidget* Shot_RdrModeForm(TShotContext& ctx)
{
    auto* dlg = new TRdrModeForm(ctx.Data, ctx.Controller, &ctx.MainForm);
    dlg->Op()->Conn().SetLocalAddress("127.0.0.1");
    return dlg;
}

QWidget* Shot_RestartForm(TShotContext& ctx)
{
    // Built as is, without touching its link.
    return new TRestartForm(ctx.Data, ctx.Controller, &ctx.MainForm);
}

QWidget* Shot_VartekUpgradeForm(TShotContext& ctx)
{
    auto* dlg = new TVartekUpgradeForm(ctx.Data, ctx.Controller, &ctx.MainForm);
    dlg->Op()->Conn().SetLocalAddress("127.0.0.1");
    return dlg;
}

QWidget* Shot_ReadCardsForm(TShotContext& ctx)
{
    auto* dlg = new TReadCardsForm(ctx.Data, ctx.Controller, &ctx.MainForm);
    dlg->Op()->Conn().SetLocalAddress("127.0.0.1");
    return dlg;
}

QWidget* Shot_SetCardReadForm(TShotContext& ctx)
{
    // Built with no data module and no controller.
    return new TSetCardReadForm(&ctx.MainForm);
}

QWidget* Shot_AddCardOptForm(TShotContext& ctx)
{
    auto* dlg = new TAddCardOptForm(&ctx.MainForm);
    // The options are filled from EnrolTemplate() instead of being left at the dialog's defaults.
    dlg->SetOptions(EnrolTemplate());
    return dlg;
}

QWidget* Shot_ReadUSBForm(TShotContext& ctx)
{
    return new TReadUSBForm(ctx.Data, &ctx.MainForm);
}
