#!/usr/bin/env python3
"""Downloads the cells (cards) of a controller into a CSV file.

    cells_to_csv.py --udp 127.0.0.2:2048 [--auth CODE] [--all] cells.csv

Only used cells (flags bit 0) are written unless --all is given.
"""
import argparse
import csv
import dataclasses
import sys

import vartek

FIELDS = [f.name for f in dataclasses.fields(vartek.CellEvent) if f.name != "id"]


def download(ctl: vartek.Control, cid: int, timeout: float) -> list[vartek.CellEvent]:
    """Reads cells 1..TotalCards (the reads go block by block)."""
    total = ctl.get_cfg(cid, timeout=timeout).total_cards
    return ctl.get_cells(cid, 1, total, timeout=timeout) if total else []


def main() -> int:
    p = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    p.add_argument("output", help="CSV file to write")
    p.add_argument("--udp", required=True, help="controller IP:PORT")
    p.add_argument("--id", type=int, default=1)
    p.add_argument("--auth", default="")
    p.add_argument("--all", action="store_true", help="write free cells too")
    p.add_argument("--timeout", type=float, default=10)
    p.add_argument("--module", help="path of libVartekControl.so (else by ProgID)")
    p.add_argument("--local-address")
    p.add_argument("--local-port", type=int)
    a = p.parse_args()
    try:
        with vartek.Control(a.module, tick_interval=0.01) as ctl:
            ctl.configure(local_address=a.local_address, base_port=a.local_port,
                          port_range=1 if a.local_port else None)
            ctl.add(a.id, udp=a.udp, auth=a.auth)
            ctl.start()
            cells = download(ctl, a.id, a.timeout)
    except (vartek.VartekError, vartek.VartekControllerError, TimeoutError, ValueError) as e:
        print(f"error: {e}", file=sys.stderr)
        return 1
    written = 0
    with open(a.output, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f)
        w.writerow(FIELDS)
        for c in cells:
            if a.all or c.flags & 1:
                w.writerow(["" if v is None else v.isoformat(sep=" ") if hasattr(v, "isoformat") else v
                            for v in (getattr(c, n) for n in FIELDS)])
                written += 1
    print(f"{written} cells of {len(cells)} written to {a.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
