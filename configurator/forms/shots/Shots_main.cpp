// Screenshots of the main window and its own dialogs.
#include "Ushots.h"

#include "Dmappdata.h"
#include "Fmain.h"

QWidget* Shot_MainForm(TShotContext& ctx)
{
    return &ctx.MainForm;
}
