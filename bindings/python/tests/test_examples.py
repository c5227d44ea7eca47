"""The examples run against the simulator."""
from __future__ import annotations

import csv
import os
import subprocess
import sys
from pathlib import Path

import vartek
from conftest import Simulator, free_udp_port

EXAMPLES = Path(__file__).resolve().parent.parent / "examples"


def run(script: str, *args: str, timeout: float = 60) -> subprocess.CompletedProcess:
    env = dict(os.environ, PYTHONPATH=str(EXAMPLES.parent))
    return subprocess.run([sys.executable, str(EXAMPLES / script), "--local-address", "127.0.0.1",
                           "--local-port", str(free_udp_port()), *args],
                          capture_output=True, text=True, timeout=timeout, env=env)


def test_cells_to_csv(ctl: vartek.Control, sim: Simulator, tmp_path: Path) -> None:
    for n, card in ((1, 500001), (2, 500002), (150, 500150)):
        ctl.set_cell(1, n, 1, card, pin=n)
    ctl.flush(1)  # two batches: 1-2 and 150
    for _ in range(2):
        ctl.wait_for(vartek.OkEvent, lambda e: e.id == 1, timeout=10)
    assert len(sim.json("get a cells")) == 3
    out = tmp_path / "cells.csv"
    r = run("cells_to_csv.py", "--udp", f"127.0.0.2:{sim.port_a}", str(out))
    assert r.returncode == 0, r.stdout + r.stderr
    assert "3 cells of 200 written" in r.stdout
    rows = list(csv.DictReader(out.open(encoding="utf-8")))
    assert [(r["cell_num"], r["card_num"], r["pin"]) for r in rows] == [
        ("1", "500001", "1"), ("2", "500002", "2"), ("150", "500150", "150")]


def test_open_door(registry: str, sim: Simulator) -> None:
    assert sim.command("card a 3 500123") == "ok"
    r = run("open_door.py", "--udp", f"127.0.0.2:{sim.port_a}", "--once", "--pulse", "5", "--seconds", "30")
    assert r.returncode == 0, r.stdout + r.stderr
    assert "card 500123 at reader 3: door opened" in r.stdout
    assert sim.json("get a state")["Pending"] == []
    codes = [(e["EvCode"], e["Device"], e["EvData"]) for e in sim.json("get a journal")["Events"]]
    assert (0, 2, 500123) in codes, codes
    assert any(c[0] == 13 for c in codes), codes  # the relay went on


def test_print_events(registry: str, sim: Simulator) -> None:
    r = run("print_events.py", "--udp", f"127.0.0.2:{sim.port_a}", "--seconds", "2")
    assert r.returncode == 0, r.stdout + r.stderr
    assert "CommEvent(id=1, status=1)" in r.stdout
    assert "VersionEvent(id=1, version=2063)" in r.stdout


def test_examples_report_errors(registry: str) -> None:
    r = run("print_events.py", "--udp", "127.0.0.2", "--auth", "123456789", "--seconds", "1")
    assert r.returncode == 1
    assert r.stderr.startswith("error: an authorization code has at most 8 characters"), r.stderr
