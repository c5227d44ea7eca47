// Screenshots of the journal window and its filter dialog. The journal is
// handed to the window as the controller's interface would deliver it, with
// the link on loopback and no timer, so nothing leaves the machine.
#include "Ushots.h"

#include "Dmappdata.h"
#include "Feventfilter.h"
#include "Fmain.h"
#include "Fvartekevents.h"

QWidget* Shot_VartekEventsForm(TShotContext& ctx)
{
    TVartekRec rec = ctx.Controller;
    rec.ConType = 2;  // Ethernet (UDP), as the directory stores it
    rec.Addr = QStringLiteral("127.0.0.1");
    auto* form = new TVartekEventsForm(ctx.Data, rec, &ctx.MainForm);
    form->resize(1080, 560);
    TVartekConnection& conn = form->Op()->Conn();
    conn.SetTimerInterval(0);
    conn.SetLocalAddress("127.0.0.1");
    form->show();
    TVartekEvents& ev = conn.Int().Events;
    if (!ev.OnComm || !ev.OnState || !ev.OnEvent)
        return form;
    const int id = rec.Id;
    const int count = 40;
    ev.OnComm(nullptr, id, 1);
    TVartekState state;
    state.FirstEvent = 1;
    state.LastEvent = count;
    ev.OnState(nullptr, id, state);
    const int codes[] = {0, 3, 26, 13, 14, 20, 21, 38, 0, 11, 12, 27, 33, 34, 40, 19, 22, 23, 17, 18};
    const int card = ctx.Data.cdsCards.RecordCount() > 0 ? ctx.Data.cdsCards.At(0).CARD_NUM : 1001;
    const TDateTime start = Date() - 1 + EncodeTime(8, 0, 0);
    for (int i = 0; i < count; ++i) {
        TVartekEvent e;
        e.Sn = i + 1;
        e.EvDateTime = start + i * 17 / 1440.0;
        e.EvCode = codes[i % 20];
        e.Device = i % 4;
        e.EvData = (e.EvCode == 0 || e.EvCode == 3 || e.EvCode == 40) ? uint32_t(card + i % 3) : uint32_t(i % 5);
        ev.OnEvent(nullptr, id, e);
    }
    return form;
}

QWidget* Shot_EventFilterForm(TShotContext& ctx)
{
    TEventFilterData filter = TEventFilterData::Default();
    filter.Period = 5;
    filter.BeginUsed = true;
    filter.Begin = Date() - 7 + EncodeTime(8, 0, 0);
    filter.End = Date() + EncodeTime(18, 0, 0);
    filter.Device = 1;
    filter.Events[13] = false;
    filter.Events[14] = false;
    return new TEventFilterForm(filter, ctx.Data.CardDisplayType(), &ctx.MainForm);
}
