"""Every event kind arrives typed; callbacks, the iterator, the own timer and asyncio."""
from __future__ import annotations

import asyncio
import dataclasses
import datetime as dt
import subprocess
import typing

import pytest

import vartek
from conftest import Simulator, free_udp_port, make_control, need


def conforms(value: object, hint: object) -> bool:
    origin = typing.get_origin(hint)
    if origin is typing.Union:
        return any(conforms(value, a) for a in typing.get_args(hint))
    if hint is type(None):
        return value is None
    if origin is tuple:
        return isinstance(value, tuple) and all(conforms(v, typing.get_args(hint)[0]) for v in value)
    return isinstance(value, hint)  # type: ignore[arg-type]


def test_every_event_kind_arrives_typed(ctl: vartek.Control, sim: Simulator) -> None:
    seen: dict[type, vartek.Event] = {}
    ctl.on(None, lambda e: seen.setdefault(type(e), e))
    # CommEvent came with the fixture; everything else is asked for here.
    seen[vartek.CommEvent] = vartek.CommEvent(1, 1)
    sn = int(sim.command("event a 5 1 1234")[3:])
    ctl.set_cell(1, 1, 1, 500001)
    ctl.flush(1)  # OkEvent
    for call in (lambda: ctl.get_events(1, sn, 1), lambda: ctl.get_cells(1, 1, 1), lambda: ctl.get_time(1),
                 lambda: ctl.get_holidays(1, 0), lambda: ctl.get_time_zone(1, 0), lambda: ctl.get_rdr_cfg(1, 0),
                 lambda: ctl.get_cfg(1), lambda: ctl.get_link(1, 0), lambda: ctl.get_locat(1, 1),
                 lambda: ctl.get_auth(1, 0), lambda: ctl.get_ip_list(1), lambda: ctl.get_net_cfg(1),
                 lambda: ctl.get_version(1)):
        call()
    with pytest.raises(vartek.VartekControllerError) as refused:  # 2 has the wrong code: ErrorEvent
        ctl.get_cfg(2)
    assert refused.value.code is vartek.ErrorCode.INVALID_AUTH
    assert sim.command("state a csw 5") == "ok"  # StateEvent
    state = ctl.wait_for(vartek.StateEvent, lambda e: e.id == 1 and e.csw == 5, timeout=10)
    assert state.rdr_modes == (1, 1, 1, 1)
    # A waiting card replaces the state in poll answers: last.
    for _ in ctl.events(timeout=15):
        if len(seen) == len(vartek.EVENT_TYPES) - 1:
            break
    assert sim.command("card a 2 500002") == "ok"  # AccessAckEvent
    ctl.wait_for(vartek.AccessAckEvent, timeout=10)
    assert set(seen) == set(vartek.EVENT_TYPES)
    for kind, ev in seen.items():
        hints = typing.get_type_hints(kind)
        for f in dataclasses.fields(ev):
            value = getattr(ev, f.name)
            assert conforms(value, hints[f.name]), (kind, f.name, value)
    assert isinstance(seen[vartek.TimeEvent].value, dt.datetime)
    assert isinstance(seen[vartek.AuthEvent].auth_str, str)
    err = seen[vartek.ErrorEvent]
    assert (err.id, err.err_code) == (2, 2), "refused for the wrong authorization code"
    ack = seen[vartek.AccessAckEvent]
    assert (ack.card_num, ack.rdr_num) == (500002, 1)


def test_callbacks_filter_by_kind_and_errors_surface(ctl: vartek.Control) -> None:
    versions: list[vartek.VersionEvent] = []
    ctl.on("OnVersion", versions.append)

    @ctl.on(vartek.CfgEvent)
    def boom(ev: vartek.CfgEvent) -> None:
        raise RuntimeError("handler failed")

    ctl.get_version(1)
    ctl.wait_for(vartek.VersionEvent, timeout=10)
    assert len(versions) == 1 and versions[0].version > 0
    with pytest.raises(RuntimeError, match="handler failed"):  # from the tick the read ran
        ctl.get_cfg(1)
    ctl.off(boom)
    assert ctl.get_cfg(1).total_cards == 200


def test_own_timer_and_progid(registry: str, sim: Simulator) -> None:
    module = need("VARTEK_CONTROL_MODULE")
    out = subprocess.run([need("VARTEK_REGSVR"), module], capture_output=True, text=True, timeout=30)
    assert out.returncode == 0, out.stdout + out.stderr
    import os
    os.environ.setdefault("VARTEK_COM_LIBRARY", need("VARTEK_COM_LIBRARY"))
    with vartek.Control(own_timer=True) as c:  # by ProgID through the registry
        assert c.own_timer
        c.configure(local_address="127.0.0.1", base_port=free_udp_port(), port_range=1)
        c.add(1, udp=f"127.0.0.2:{sim.port_a}")
        c.max_tick = 100
        c.start()
        assert c.wait_for(vartek.CommEvent, timeout=10).online
        c.get_version(1)
        assert c.wait_for(vartek.VersionEvent, timeout=10).version == sim.json("get a version")["Version"]


def test_asyncio_ticker(ctl: vartek.Control, sim: Simulator) -> None:
    async def main() -> vartek.CfgEvent:
        ctl.get_cfg(1)
        return await vartek.aio.wait_for(ctl, vartek.CfgEvent, timeout=10)

    import vartek.aio
    ev = asyncio.run(main())
    assert ev.total_cards == sim.json("get a params")["TotalCards"]


def test_asyncio_with_the_own_timer(registry: str, sim: Simulator) -> None:
    import vartek.aio

    async def main(c: vartek.Control) -> list[vartek.Event]:
        seen: list[vartek.Event] = []
        c.on(vartek.VersionEvent, seen.append)
        async with vartek.aio.Ticker(c):  # watches the timer descriptor
            await vartek.aio.wait_for(c, vartek.CommEvent, timeout=10)
            c.get_version(1)
            for _ in range(200):
                if seen:
                    break
                await asyncio.sleep(0.05)
        return seen

    with make_control(own_timer=True) as c:
        c.configure(local_address="127.0.0.1", base_port=free_udp_port(), port_range=1)
        c.add(1, udp=f"127.0.0.2:{sim.port_a}")
        c.max_tick = 100
        c.start()
        seen = asyncio.run(main(c))
    assert len(seen) == 1 and seen[0].version == 2063


@pytest.mark.parametrize("when,ole", [
    (dt.datetime(1899, 12, 30), None),
    (dt.datetime(1900, 1, 1, 6), 2.25),
    (dt.datetime(2024, 1, 15), 45306.0),
    (dt.datetime(2024, 1, 15, 18, 0, 0), 45306.75),
    (dt.datetime(1899, 12, 29, 6), -1.25),
])
def test_automation_dates(when: dt.datetime, ole: float) -> None:
    if ole is None:
        assert vartek.to_ole_date(when) == 0.0 and vartek.from_ole_date(0.0) is None
        return
    assert vartek.to_ole_date(when) == pytest.approx(ole)
    assert vartek.from_ole_date(ole) == when.astimezone()
    assert vartek.to_ole_date(when.astimezone()) == pytest.approx(ole)
    assert vartek.to_ole_date(when.date()) == pytest.approx(float(int(ole)))
