"""A card at the simulator's reader: the access request arrives and the loop grants it."""
from __future__ import annotations

import vartek
from conftest import Simulator


def test_card_is_granted_from_the_event_loop(ctl: vartek.Control, sim: Simulator) -> None:
    assert sim.command("card a 1 500005") == "ok"
    granted = None
    for ev in ctl.events(timeout=15):
        if isinstance(ev, vartek.AccessAckEvent) and ev.id == 1 and granted is None:
            ctl.access_control(ev.id, ev.card_num, ev.rdr_num, 0)
            granted = ev
        elif isinstance(ev, vartek.OkEvent) and granted is not None:
            break
    assert granted is not None and (granted.card_num, granted.rdr_num) == (500005, 0)
    assert sim.json("get a state")["Pending"] == []
    last = sim.json("get a journal")["Events"][-1]
    assert (last["EvCode"], last["Device"], last["EvData"]) == (0, 0, 500005)


def test_card_is_granted_from_a_callback(ctl: vartek.Control, sim: Simulator) -> None:
    asked: list[vartek.AccessAckEvent] = []

    @ctl.on(vartek.AccessAckEvent)
    def open_door(ev: vartek.AccessAckEvent) -> None:
        asked.append(ev)
        ctl.access_control(ev.id, ev.card_num, ev.rdr_num, 0)
        ctl.relay_control(ev.id, 3, ev.rdr_num, 5)

    assert sim.command("card a 2 700007") == "ok"
    ctl.wait_for(vartek.AccessAckEvent, timeout=15)
    oks = [ctl.wait_for(vartek.OkEvent, timeout=15) for _ in range(2)]
    assert len(asked) == 1 and asked[0].card_num == 700007
    assert len(oks) == 2
    journal = sim.json("get a journal")["Events"]
    assert any((e["EvCode"], e["Device"], e["EvData"]) == (0, 1, 700007) for e in journal)
    # Answered: polls no longer carry the request.
    for _ in ctl.events(timeout=0.5):
        pass
    assert len(asked) == 1
