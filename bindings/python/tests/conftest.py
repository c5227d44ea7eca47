"""Fixtures: a vartek-sim child process with its control channel, a fresh
registry folder, and an automation object polling the simulator.

CTest passes the built files in the environment: VARTEK_CONTROL_MODULE,
VARTEK_COM_LIBRARY, VARTEK_SIM, VARTEK_REGSVR.
"""
from __future__ import annotations

import json
import os
import select
import socket
import subprocess
import sys
import time
from typing import Any, Iterator

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import vartek  # noqa: E402


def need(name: str) -> str:
    value = os.environ.get(name)
    if not value or not os.path.exists(value):
        pytest.fail(f"{name} must name the built file (run the tests through CTest)")
    return value


def free_udp_port() -> int:
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Simulator:
    """vartek-sim with controllers a (127.0.0.2) and b (127.0.0.3, auth=secret)."""

    def __init__(self, extra_a: str = ""):
        exe = need("VARTEK_SIM")
        self.proc = subprocess.Popen(
            [exe, "-c", "udp=127.0.0.2:0,name=a,cells=200" + extra_a, "-c", "udp=127.0.0.3:0,name=b,auth=secret",
             "--control", "tcp:127.0.0.1:0", "--search-port", "off"],
            stdout=subprocess.PIPE)
        self.lines: list[str] = []
        assert self.proc.stdout is not None
        fd = self.proc.stdout.fileno()
        buf = b""
        ready = False
        end = time.monotonic() + 10
        while not ready and time.monotonic() < end:
            r, _, _ = select.select([fd], [], [], 0.2)
            if not r:
                continue
            chunk = os.read(fd, 4096)
            if not chunk:
                break
            buf += chunk
            while b"\n" in buf and not ready:
                line, buf = buf.split(b"\n", 1)
                text = line.decode().strip()
                ready = text == "ready"
                if not ready:
                    self.lines.append(text)
        if not ready:
            self.stop()
            pytest.fail(f"vartek-sim did not start: {self.lines}")
        self.port_a = self._port("controller a")
        self.port_b = self._port("controller b")
        self.sock = socket.create_connection(("127.0.0.1", self._port("control ")), timeout=5)
        self.file = self.sock.makefile("rw", encoding="utf-8")

    def _port(self, prefix: str) -> int:
        for l in self.lines:
            if l.startswith(prefix):
                return int(l.rsplit(":", 1)[1])
        raise AssertionError(f"no '{prefix}' line in {self.lines}")

    def command(self, cmd: str) -> str:
        self.file.write(cmd + "\n")
        self.file.flush()
        answer = self.file.readline().strip()
        return answer

    def json(self, cmd: str) -> Any:
        answer = self.command(cmd)
        assert answer.startswith("ok "), f"{cmd}: {answer}"
        return json.loads(answer[3:])

    def stop(self) -> None:
        if not hasattr(self, "file"):
            self.proc.kill()
            self.proc.wait()
            return
        try:
            self.command("shutdown")
        except Exception:
            pass
        try:
            self.proc.wait(timeout=3)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        if self.proc.stdout:
            self.proc.stdout.close()


@pytest.fixture
def registry(tmp_path: Any, monkeypatch: pytest.MonkeyPatch) -> str:
    path = tmp_path / "registry"
    path.mkdir()
    monkeypatch.setenv("VARTEK_REGISTRY_DIR", str(path))
    return str(path)


@pytest.fixture
def sim() -> Iterator[Simulator]:
    s = Simulator()
    yield s
    s.stop()


def make_control(**kw: Any) -> vartek.Control:
    return vartek.Control(need("VARTEK_CONTROL_MODULE"), com_library=need("VARTEK_COM_LIBRARY"), **kw)


@pytest.fixture
def ctl(registry: str, sim: Simulator) -> Iterator[vartek.Control]:
    """Controller a as Id 1, b (wrong code) as Id 2; polling, online."""
    with make_control(tick_interval=0.002) as c:
        c.configure(local_address="127.0.0.1", base_port=free_udp_port(), port_range=1)
        c.add(1, udp=f"127.0.0.2:{sim.port_a}")
        c.add(2, udp=f"127.0.0.3:{sim.port_b}", auth="wrong")
        # Generous limits: the loop ticks every few milliseconds.
        c.max_tick = 100
        c.max_connect = 100
        c.start()
        c.wait_for(vartek.CommEvent, lambda e: e.id == 1 and e.online, timeout=10)
        yield c
