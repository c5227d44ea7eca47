"""Every member reaches the simulator with the right values, and every read
comes back as its typed event with the values the simulator holds."""
from __future__ import annotations

import datetime as dt
from typing import Any, Callable

import pytest

import vartek
from conftest import Simulator

OK_TIMEOUT = 10


def ok_after(ctl: vartek.Control, call: Callable[[], None], answer: type = vartek.OkEvent,
             check: Callable[[Any], bool] = lambda e: True) -> Any:
    """Runs call and waits for controller 1's answer: OkEvent, or the stored
    record for a table write; an ErrorEvent fails the test."""
    call()
    ev = ctl.wait_for(None, lambda e: e.id == 1 and (isinstance(e, vartek.ErrorEvent) or
                                                      (isinstance(e, (vartek.OkEvent, answer)) and check(e))),
                      timeout=OK_TIMEOUT)
    assert not isinstance(ev, vartek.ErrorEvent), ev
    return ev


def collect(ctl: vartek.Control, kind: type, count: int) -> list[Any]:
    got = []
    for ev in ctl.events(timeout=OK_TIMEOUT, kind=kind):
        if ev.id == 1:
            got.append(ev)
            if len(got) == count:
                break
    assert len(got) == count, f"{kind.__name__}: {got}"
    return got


LOCATIONS = [{"CellNum": 5, "AreaNum": 7}]

# (name, write, simulator check, read, expected event fields)
ROUNDTRIPS: list[tuple[str, Callable[[vartek.Control], None], Callable[[Simulator], Any], Any,
                       Callable[[vartek.Control], None], type, dict]] = [
    ("cell",
     lambda c: c.set_cell(1, 5, 1, 500123, dt.date(2024, 1, 15), dt.datetime(2025, 2, 1), 4321, 1, 2, 3, 4, 7),
     lambda s: s.json("get a cells 5 1"),
     [{"CellNum": 5, "Flags": 1, "CardNum": 500123, "Activate": "2024-01-15", "Deactivate": "2025-02-01",
       "PIN": 4321, "TzRdr": [1, 2, 3, 4], "UseLimit": 7}],
     lambda c: c.get_cells(1, 5, 1), vartek.CellEvent,
     dict(cell_num=5, flags=1, card_num=500123, activate=dt.datetime(2024, 1, 15).astimezone(),
          deactivate=dt.datetime(2025, 2, 1).astimezone(), pin=4321, tz_rdr1=1, tz_rdr2=2, tz_rdr3=3, tz_rdr4=4, use_limit=7)),
    ("holiday",
     lambda c: c.set_holiday(1, 3, 1, dt.date(2024, 5, 9)),
     lambda s: s.json("get a holidays")[3], {"HNum": 3, "Flags": 1, "HDate": "2024-05-09"},
     lambda c: c.get_holidays(1, 3), vartek.HolidayEvent,
     dict(h_num=3, flags=1, h_date=dt.datetime(2024, 5, 9).astimezone())),
    ("time zone",
     lambda c: c.set_time_zone(1, 2, [(8, 0, 17, 30, 0x3E, 0), vartek.TimeZoneInterval(18, 15, 20, 45, 0x41, 1)]),
     lambda s: s.json("get a timezones")[2],
     {"TzNum": 2, "Intervals": [[8, 0, 17, 30, 0x3E, 0], [18, 15, 20, 45, 0x41, 1], [0] * 6, [0] * 6]},
     lambda c: c.get_time_zone(1, 2), vartek.TimeZoneEvent,
     dict(tz_num=2, intervals=(vartek.TimeZoneInterval(8, 0, 17, 30, 0x3E, 0),
                               vartek.TimeZoneInterval(18, 15, 20, 45, 0x41, 1),
                               vartek.TimeZoneInterval(), vartek.TimeZoneInterval()))),
    ("reader",
     lambda c: c.set_rdr_cfg(1, 1, 2, 3, 0x0102, 15, 6, 2, 1, 2),
     lambda s: s.json("get a readers")[1],
     {"RdrNum": 1, "Type": 2, "Prog": 3, "Flags": 0x0102, "HOTime": 15, "LockerTime": 6, "LockerDelay": 2,
      "AreaEnter": 1, "AreaExit": 2},
     lambda c: c.get_rdr_cfg(1, 1), vartek.RdrCfgEvent,
     dict(rdr_num=1, type=2, prog=3, flags=0x0102, ho_time=15, locker_time=6, locker_delay=2, area_enter=1,
          area_exit=2)),
    ("parameters",
     lambda c: c.set_cfg(1, 77, 5, 1, 3, 2, 1, 4, 16, 8, 0, 16, 200, 900),
     lambda s: s.json("get a params"),
     {"FacilityCode": 77, "PinDigits": 5, "DuressOffs": 1, "ReaderPres": 3, "InputPres": 2, "InputTypes": 1,
      "BroadcastRepeatCount": 4, "FCFirst": 16, "FCCount": 8, "CNFirst": 0, "CNCount": 16, "TotalCards": 200,
      "TotalEvents": 900},
     lambda c: c.get_cfg(1), vartek.CfgEvent,
     dict(facility_code=77, pin_digits=5, duress_offs=1, reader_pres=3, input_pres=2, input_types=1,
          broadcast_repeat_count=4, fc_first=16, fc_count=8, cn_first=0, cn_count=16, total_cards=200,
          total_events=900)),
    ("network",
     lambda c: c.set_net_cfg(1, "127.0.0.9", "255.255.255.0", 3000, 2, 0),
     lambda s: {k: v for k, v in s.json("get a network").items() if k != "Gateway"},
     {"IPAddr": "127.0.0.9", "SubNet": "255.255.255.0", "IPPort": 3000, "Reserved": 2, "Flags": 0},
     lambda c: c.get_net_cfg(1), vartek.NetCfgEvent,
     dict(ip_addr="127.0.0.9", sub_net="255.255.255.0", ip_port=3000, reserved=2, flags=0)),
    ("link",
     lambda c: c.set_link(1, 4, 10, 1, 2, 3, 4, 5),
     lambda s: s.json("get a links")[4],
     {"LinkNum": 4, "EvCode": 10, "EvSource": 1, "Action": 2, "Object": 3, "Data": 4, "Filter": 5},
     lambda c: c.get_link(1, 4), vartek.LinkEvent,
     dict(link_num=4, ev_code=10, ev_source=1, action=2, object=3, data=4, filter=5)),
    ("location",
     lambda c: c.set_locat(1, 5, 7),
     lambda s: s.json("get a locations"), LOCATIONS,
     lambda c: c.get_locat(1, 5), vartek.LocatEvent, dict(cell_num=5, area_num=7)),
    ("authorization",
     lambda c: c.set_auth(1, 1, 1, "abcd1234"),
     lambda s: s.json("get a auth")[1], {"AuthNum": 1, "Level": 1, "AuthStr": "abcd1234"},
     lambda c: c.get_auth(1, 1), vartek.AuthEvent, dict(auth_num=1, level=1, auth_str="abcd1234")),
    ("IP list",
     lambda c: c.set_ip_list(1, ["127.0.0.1", b"10.0.0.2"]),
     lambda s: s.json("get a iplist"), ["127.0.0.1", "10.0.0.2"] + ["0.0.0.0"] * 6,
     lambda c: c.get_ip_list(1), vartek.IPListEvent,
     dict(ips=("127.0.0.1", "10.0.0.2") + ("0.0.0.0",) * 6)),
]


@pytest.mark.parametrize("name,write,stored,expected,read,kind,fields", ROUNDTRIPS, ids=[r[0] for r in ROUNDTRIPS])
def test_write_reaches_simulator_and_reads_back(ctl: vartek.Control, sim: Simulator, name: str, write: Any,
                                                stored: Any, expected: Any, read: Any, kind: type,
                                                fields: dict) -> None:
    def call() -> None:
        write(ctl)
        ctl.flush(1)  # sends a batch; a no-op after immediate writes

    ok_after(ctl, call, kind)
    got = stored(sim)
    assert got == expected
    read(ctl)
    (ev,) = collect(ctl, kind, 1)
    assert isinstance(ev, kind)
    for field, value in fields.items():
        assert getattr(ev, field) == value, field
    if kind is vartek.AuthEvent:
        assert "abcd1234" not in repr(ev) and "abcd1234" not in str(ev)


def test_batched_cells_go_out_together(ctl: vartek.Control, sim: Simulator) -> None:
    sim.command("resetcounts a")
    for n in range(10, 20):
        ctl.set_cell(1, n, 1, 600000 + n, pin=n)
    ctl.flush(1)
    ctl.wait_for(vartek.OkEvent, lambda e: e.id == 1, timeout=OK_TIMEOUT)
    cells = sim.json("get a cells 10 10")
    assert [(c["CellNum"], c["CardNum"], c["PIN"]) for c in cells] == [(n, 600000 + n, n) for n in range(10, 20)]
    ctl.get_cells(1, 10, 10)
    evs = collect(ctl, vartek.CellEvent, 10)
    assert [(e.cell_num, e.card_num, e.activate) for e in evs] == [(n, 600000 + n, None) for n in range(10, 20)]


def test_commands_reach_simulator(ctl: vartek.Control, sim: Simulator) -> None:
    ok_after(ctl, lambda: ctl.set_rdr_modes(1, 2, 3, 0, 8))
    assert sim.command("modes a") == "ok 2 3 1 8"

    ok_after(ctl, lambda: ctl.mask_inputs(1, 1, 2, 3, 4))
    assert sim.json("get a state")["InputMasks"] == [1, 2, 3, 4]

    ok_after(ctl, lambda: ctl.relay_control(1, 2, 1))
    assert sim.json("get a state")["IOStat"] & 0xF00 == 1 << 9
    ok_after(ctl, lambda: ctl.relay_control(1, 1, 1))
    assert sim.json("get a state")["IOStat"] & 0xF00 == 0

    ok_after(ctl, lambda: ctl.access_control(1, 777, 2, 5))
    last = sim.json("get a journal")["Events"][-1]
    assert (last["EvCode"], last["Device"], last["EvData"]) == (5, 2, 777)

    when = dt.datetime(2030, 6, 1, 12, 0, 0).astimezone()
    ok_after(ctl, lambda: ctl.set_time(1, when), vartek.TimeEvent, lambda e: e.value >= when)
    clock = dt.datetime.fromisoformat(sim.command("clock a")[3:]).astimezone()
    assert dt.timedelta(0) <= clock - when < dt.timedelta(seconds=30)
    ctl.get_time(1)
    ev = ctl.wait_for(vartek.TimeEvent, lambda e: e.id == 1 and e.value >= when, timeout=OK_TIMEOUT)
    assert ev.value - when < dt.timedelta(seconds=30)


def test_journal_and_version(ctl: vartek.Control, sim: Simulator) -> None:
    sn = int(sim.command("event a 5 1 1234")[3:])
    ctl.get_events(1, sn, 1)
    (ev,) = collect(ctl, vartek.JournalEvent, 1)
    assert (ev.sn, ev.ev_code, ev.device, ev.ev_data) == (sn, 5, 1, 1234)
    journal_time = dt.datetime.fromisoformat(sim.json("get a journal")["Events"][-1]["Time"]).astimezone()
    assert ev.ev_date_time == journal_time

    ctl.get_version(1)
    (ver,) = collect(ctl, vartek.VersionEvent, 1)
    assert ver.version == sim.json("get a version")["Version"]


def test_restart_reaches_simulator(registry: str) -> None:
    s = Simulator(",silence=100")
    try:
        from conftest import free_udp_port, make_control
        with make_control(tick_interval=0.002) as c:
            c.configure(local_address="127.0.0.1", base_port=free_udp_port(), port_range=1)
            c.add(1, udp=f"127.0.0.2:{s.port_a}")
            c.max_tick = 100
            c.start()
            c.wait_for(vartek.CommEvent, lambda e: e.id == 1 and e.online, timeout=10)
            c.restart(1, 4)
            # The controller journals the restart (38) with its type once it is back.
            for _ in c.events(timeout=10):
                events = s.json("get a journal")["Events"]
                if any(e["EvCode"] == 38 for e in events):
                    break
            assert [e["EvData"] for e in s.json("get a journal")["Events"] if e["EvCode"] == 38] == [4]
    finally:
        s.stop()


def test_is_online_and_properties(ctl: vartek.Control) -> None:
    assert ctl.is_online(1) is vartek.Online.ONLINE
    assert ctl.is_online(99) is vartek.Online.NOT_REGISTERED
    ctl.interval = 10
    assert ctl.interval == 55
    ctl.max_error = 0
    assert ctl.max_error == 1
    ctl.max_tick = 500
    assert ctl.max_tick == 100
    assert ctl.active and not ctl.own_timer
    ctl.active = False
    assert ctl.is_online(1) is vartek.Online.NOT_REGISTERED


def test_clear_forgets_controllers(ctl: vartek.Control, sim: Simulator) -> None:
    ctl.set_cell(1, 30, 1, 530030)  # pending, never sent
    ctl.clear()
    assert not ctl.active
    assert ctl.is_online(1) is vartek.Online.NOT_REGISTERED
    with pytest.raises(vartek.VartekError, match="Must be active!"):
        ctl.flush(1)
    ctl.add(1, udp=f"127.0.0.2:{sim.port_a}")  # the Id is free again
    ctl.start()
    ctl.wait_for(vartek.CommEvent, lambda e: e.id == 1 and e.online, timeout=10)
    ctl.flush(1)
    for _ in ctl.events(timeout=0.3):
        pass
    assert sim.json("get a cells 30 1") == []


def test_other_threads_are_refused(ctl: vartek.Control) -> None:
    import threading
    errors: list[BaseException] = []

    def other() -> None:
        try:
            ctl.get_cfg(1)
        except BaseException as e:
            errors.append(e)

    t = threading.Thread(target=other)
    t.start()
    t.join(10)
    assert len(errors) == 1 and isinstance(errors[0], RuntimeError)
