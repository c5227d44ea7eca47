// Screenshots of the holiday, time-zone and event-link views and their dialogs.
#include "Ushots.h"

#include "Datetime.h"
#include "Dmappdata.h"
#include "Faddholidays.h"
#include "Fholidayedit.h"
#include "Flinkedit.h"
#include "Fmain.h"
#include "Fmultiholidays.h"
#include "Ftzedit.h"

#include <QAction>

namespace {
// Fills holiday rows 1 to 3, time zones 0 and 1 and link rows 0 to 3 with samples. The static flag
// makes this happen once per run, so later docked shots do not post the rows again.
void SampleTables(TAppData& data)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const struct {
        int Flags, Y, M, D;
    } holidays[] = {{1, 2009, 1, 7}, {5, 2009, 3, 8}, {3, 2027, 5, 4}};
    for (int i = 0; i < 3; ++i) {
        THolidayRow h = data.cdsHolidays.At(i + 1);
        h.H_FLAGS = int16_t(holidays[i].Flags);
        h.H_DATE = EncodeDate(holidays[i].Y, holidays[i].M, holidays[i].D);
        h.IS_CHANGED = i == 1;
        data.cdsHolidays.PostAt(i + 1, h);
    }
    TTimeZoneRow tz = data.cdsTimeZones.At(0);
    // The interval texts are posted as they stand, in the table's comma-separated form; zone 0 is
    // marked changed and zone 1 is marked checked.
    tz.INT1 = QStringLiteral("8,0,17,30,31,0");
    tz.INT2 = QStringLiteral("10,0,16,0,32,1");
    tz.IS_CHANGED = true;
    data.cdsTimeZones.PostAt(0, tz);
    tz = data.cdsTimeZones.At(1);
    tz.INT1 = QStringLiteral("0,0,23,59,127,3");
    tz.IS_CHECKED = true;
    data.cdsTimeZones.PostAt(1, tz);
    const struct {
        int Code, Source, Action, Device, Data;
    } links[] = {{0, 0, 3, 1, 5}, {11, 2, 2, 0, 0}, {33, 3, 4, 1, 6}, {17, 0, 5, 0, 255}};
    for (int i = 0; i < 4; ++i) {
        TLinkRow l = data.cdsLinks.At(i);
        l.EV_CODE = int16_t(links[i].Code);
        l.EV_SOURCE = int16_t(links[i].Source);
        l.ACTION = int16_t(links[i].Action);
        l.DEVICE = int16_t(links[i].Device);
        l.L_DATA = int16_t(links[i].Data);
        l.IS_CHANGED = i == 2;
        data.cdsLinks.PostAt(i, l);
    }
}

QWidget* Docked(TShotContext& ctx, QAction* action)
{
    // The samples are in place before the action docks the view, so the view opens on them.
    SampleTables(ctx.Data);
    action->trigger();
    return &ctx.MainForm;
}
}  // namespace

QWidget* Shot_HolidaysForm(TShotContext& ctx)
{
    return Docked(ctx, ctx.MainForm.actEditHolidays);
}

QWidget* Shot_HolidayEditForm(TShotContext& ctx)
{
    auto* dlg = new THolidayEditForm(&ctx.MainForm);
    // The same values as holiday row 2 in SampleTables: flags 5 and its date.
    dlg->SetValues(2, 5, EncodeDate(2009, 3, 8));
    return dlg;
}

QWidget* Shot_AddHolidaysForm(TShotContext& ctx)
{
    return new TAddHolidaysForm(&ctx.MainForm);
}

QWidget* Shot_MultiHolidaysForm(TShotContext& ctx)
{
    return new TMultiHolidaysForm(&ctx.MainForm);
}

QWidget* Shot_TimeZonesForm(TShotContext& ctx)
{
    return Docked(ctx, ctx.MainForm.actEditTimeZones);
}

QWidget* Shot_TzEditForm(TShotContext& ctx)
{
    auto* dlg = new TTzEditForm(&ctx.MainForm);
    // The two intervals of time zone 0 from SampleTables, with the last two slots empty.
    dlg->SetValues(0, {QStringLiteral("8,0,17,30,31,0"), QStringLiteral("10,0,16,0,32,1"), QString(), QString()});
    return dlg;
}

QWidget* Shot_LinksForm(TShotContext& ctx)
{
    return Docked(ctx, ctx.MainForm.actEditLinks);
}

QWidget* Shot_LinkEditForm(TShotContext& ctx)
{
    auto* dlg = new TLinkEditForm(&ctx.MainForm);
    // The values of link row 0 in SampleTables, followed by a final 1.
    dlg->SetValues(1, TLinkValues{0, 0, 3, 1, 5, 1});
    return dlg;
}
