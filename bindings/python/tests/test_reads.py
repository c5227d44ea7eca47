"""Reads return their values; no answer raises VartekTimeout, a refusal
VartekControllerError; the journal follower hands every record over once,
across the serial-number wrap and a lost link."""
from __future__ import annotations

import asyncio
import datetime as dt
from typing import Any, Callable

import pytest

import vartek
import vartek.aio
from conftest import Simulator

# (name, read, the simulator's value of it, the read's value in the same shape)
READS: list[tuple[str, Callable[[vartek.Control], Any], Callable[[Simulator], Any], Callable[[Any], Any]]] = [
    ("version", lambda c: c.get_version(1), lambda s: s.json("get a version")["Version"], lambda v: v),
    ("parameters", lambda c: c.get_cfg(1), lambda s: s.json("get a params")["TotalCards"], lambda v: v.total_cards),
    ("reader modes", lambda c: c.get_reader_modes(1), lambda s: tuple(int(m) for m in s.command("modes a")[3:].split()),
     lambda v: tuple(v)),
    ("network", lambda c: c.get_net_cfg(1), lambda s: s.json("get a network")["IPPort"], lambda v: v.ip_port),
    ("ip list", lambda c: c.get_ip_list(1), lambda s: tuple(s.json("get a iplist")), lambda v: v),
    ("holidays", lambda c: c.get_holidays(1), lambda s: len(s.json("get a holidays")), lambda v: len(v)),
    ("readers", lambda c: c.get_rdr_cfg(1), lambda s: len(s.json("get a readers")), lambda v: len(v)),
    ("cells", lambda c: c.get_cells(1, 1, 200), lambda s: 200, lambda v: len(v)),
]


@pytest.mark.parametrize("name,read,expected,shape", READS, ids=[r[0] for r in READS])
def test_reads_return_values(ctl: vartek.Control, sim: Simulator, name: str, read: Any, expected: Any,
                             shape: Any) -> None:
    assert shape(read(ctl)) == expected(sim)


def test_time_cells_journal_and_enums(ctl: vartek.Control, sim: Simulator) -> None:
    when = ctl.get_time(1)
    clock = dt.datetime.fromisoformat(sim.command("clock a")[3:]).astimezone()
    assert when.tzinfo is not None and abs(when - clock) < dt.timedelta(seconds=30)
    ctl.set_cell(1, 7, 1, 500007)
    ctl.flush(1)
    ctl.wait_for(vartek.OkEvent, lambda e: e.id == 1, timeout=10)
    (cell,) = ctl.get_cells(1, 7, 1)
    assert isinstance(cell, vartek.Cell) and (cell.cell_num, cell.card_num) == (7, 500007)
    sn = int(sim.command("event a 0 2 500007")[3:])
    (rec,) = ctl.get_events(1, sn, 1)
    assert rec.ev_code is vartek.EventCode.ACCESS_GRANTED and rec.card == 500007 and rec.device == 2
    ctl.set_rdr_modes(1, vartek.ReaderMode.LOCKED)
    ctl.wait_for(vartek.OkEvent, lambda e: e.id == 1, timeout=10)
    modes = ctl.get_reader_modes(1)
    assert modes[0] is vartek.ReaderMode.LOCKED


def test_refusal_raises_controller_error(ctl: vartek.Control) -> None:
    with pytest.raises(vartek.VartekControllerError) as err:
        ctl.get_version(2)  # wrong authorization code
    assert err.value.code is vartek.ErrorCode.INVALID_AUTH and err.value.text


@pytest.mark.parametrize("name,read,expected,shape", READS, ids=[r[0] for r in READS])
def test_reads_time_out(ctl: vartek.Control, sim: Simulator, name: str, read: Any, expected: Any,
                        shape: Any) -> None:
    ctl.read_timeout = 0.5
    assert sim.command("fault a drop 1") == "ok"  # controller 1 stops answering
    with pytest.raises(vartek.VartekTimeout):
        read(ctl)


@pytest.mark.parametrize("kwargs", [dict(udp="127.0.0.2", auth="123456789"), dict(udp="127.0.0.2:70000")])
def test_cli_strict_arguments(registry: str, kwargs: dict[str, Any]) -> None:
    from conftest import make_control
    with make_control() as c:
        with pytest.raises(ValueError):
            c.add(1, **kwargs)


def test_argument_ranges(ctl: vartek.Control) -> None:
    for call in (lambda: ctl.get_cells(1, 0, 1), lambda: ctl.get_cells(1, 1, 0), lambda: ctl.set_rdr_modes(1, 9),
                 lambda: ctl.relay_control(1, 4, 0), lambda: ctl.relay_control(1, vartek.RelayCommand.PULSE, 0, 0),
                 lambda: ctl.get_events(1, 65536, 1)):
        with pytest.raises(ValueError):
            call()


def follow(ctl: vartek.Control, since: int, want: int) -> list[int]:
    got: list[int] = []
    for ev in ctl.follow_events(1, since, timeout=20):
        got.append(ev.sn)
        if len(got) == want:
            break
    return got


def test_follower_across_the_wrap_and_a_lost_link(ctl: vartek.Control, sim: Simulator) -> None:
    assert sim.command("journal a 65530 3") == "ok"  # 65530..65532
    sns = [int(sim.command("event a 26 0 0")[3:]) for _ in range(6)]  # 65533..65535, 0..2
    assert sns[-1] < sns[0]
    got = follow(ctl, 65530, 8)
    assert got == [65531, 65532] + sns
    # The link goes down with records still to come; they arrive once it is back.
    gen = ctl.follow_events(1, sns[-1], timeout=30)
    ctl.max_tick, ctl.max_error = 10, 2  # a silent controller counts as offline soon
    assert sim.command("fault a drop 1") == "ok"
    more = [int(sim.command("event a 26 0 0")[3:]) for _ in range(3)]
    ctl.wait_for(vartek.CommEvent, lambda e: e.id == 1 and not e.online, timeout=20)
    assert sim.command("fault a drop 0") == "ok"
    seen = []
    for ev in gen:
        seen.append(ev.sn)
        if len(seen) == 3:
            break
    assert seen == more


def test_asyncio_reads_and_follower(ctl: vartek.Control, sim: Simulator) -> None:
    async def main() -> tuple[int, list[int]]:
        actl = vartek.aio.AsyncControl(ctl)
        version = await actl.get_version(1)
        sn = int(sim.command("event a 26 0 0")[3:])
        got = []
        async for ev in actl.follow_events(1, (sn - 1) % 65536, timeout=10):
            got.append(ev.sn)
            break
        return version, got

    version, got = asyncio.run(main())
    assert version == sim.json("get a version")["Version"] and len(got) == 1
