"""Failures carry the server's description and HRESULT."""
from __future__ import annotations

import pytest

import vartek
from conftest import make_control


@pytest.fixture
def idle(registry: str):  # an object that is not polling
    with make_control() as c:
        yield c


@pytest.mark.parametrize("call,message", [
    (lambda c: c.get_cfg(1), "Must be active!"),
    (lambda c: c.flush(1), "Must be active!"),
    (lambda c: c.set_cell(1, 1, 1, 5), "Must be active!"),
])
def test_inactive_members_fail_with_the_server_text(idle: vartek.Control, call, message: str) -> None:
    with pytest.raises(vartek.VartekError) as err:
        call(idle)
    assert err.value.description == message
    assert err.value.hresult == 0x80020009
    assert err.value.source == "VartekControl.VartekEasyInterface"
    assert message in str(err.value) and "0x80020009" in str(err.value)


def test_errors_of_a_running_object(ctl: vartek.Control) -> None:
    cases = [
        (lambda: ctl.get_cfg(42), "VARTEK not found!"),
        (lambda: ctl.add(3, udp="127.0.0.4:2048"), "Must be inactive!"),
        (lambda: ctl.set_cell(1, 0, 1, 5), "Invalid cell number!"),
        (lambda: ctl.create_pollers(), "Must be inactive!"),
    ]
    for call, message in cases:
        with pytest.raises(vartek.VartekError) as err:
            call()
        assert err.value.description == message
        assert err.value.hresult == 0x80020009


def test_duplicate_id(idle: vartek.Control) -> None:
    idle.add(1, udp="127.0.0.2:2048")
    with pytest.raises(vartek.VartekError, match="Can't create VARTEK!"):
        idle.add(1, udp="127.0.0.3:2048")


@pytest.mark.parametrize("kwargs", [dict(udp="127.0.0.2", auth="123456789"), dict(udp="localhost:2048"), dict(udp="127.0.0.2:0"),
                                    dict(), dict(udp="127.0.0.2:1", serial=1)])
def test_bad_arguments_are_refused_before_the_server(idle: vartek.Control, kwargs: dict) -> None:
    with pytest.raises(ValueError):
        idle.add(1, **kwargs)
    assert idle.is_online(1) is vartek.Online.NOT_REGISTERED


def test_type_and_range_errors(idle: vartek.Control) -> None:
    with pytest.raises(TypeError):
        idle.get_cfg("1")  # type: ignore[arg-type]
    with pytest.raises(OverflowError):
        idle.get_cfg(1 << 40)
    with pytest.raises(ValueError):
        idle.set_ip_list(1, ["1.1.1.1"] * 9)


def test_closed_object(registry: str) -> None:
    c = make_control()
    c.close()
    c.close()
    with pytest.raises(vartek.VartekError, match="closed"):
        c.get_cfg(1)
