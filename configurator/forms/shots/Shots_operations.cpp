// Screenshots of the controller operation dialogs (each connects to the
// sample entry on loopback when shown, as it does in the program).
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

QWidget* Shot_VartekTimeForm(TShotContext& ctx)
{
    return new TVartekTimeForm(ctx.Data, ctx.Controller, &ctx.MainForm);
}

QWidget* Shot_RdrModeForm(TShotContext& ctx)
{
    return new TRdrModeForm(ctx.Data, ctx.Controller, &ctx.MainForm);
}

QWidget* Shot_RestartForm(TShotContext& ctx)
{
    return new TRestartForm(ctx.Data, ctx.Controller, &ctx.MainForm);
}

QWidget* Shot_VartekUpgradeForm(TShotContext& ctx)
{
    return new TVartekUpgradeForm(ctx.Data, ctx.Controller, &ctx.MainForm);
}

QWidget* Shot_ReadCardsForm(TShotContext& ctx)
{
    return new TReadCardsForm(ctx.Data, ctx.Controller, &ctx.MainForm);
}

QWidget* Shot_SetCardReadForm(TShotContext& ctx)
{
    return new TSetCardReadForm(&ctx.MainForm);
}

QWidget* Shot_AddCardOptForm(TShotContext& ctx)
{
    auto* dlg = new TAddCardOptForm(&ctx.MainForm);
    dlg->SetOptions(EnrolTemplate());
    return dlg;
}

QWidget* Shot_ReadUSBForm(TShotContext& ctx)
{
    return new TReadUSBForm(ctx.Data, &ctx.MainForm);
}
