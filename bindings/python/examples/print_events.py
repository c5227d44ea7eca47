#!/usr/bin/env python3
"""Prints every event of one controller.

    print_events.py --udp 127.0.0.2:2048 [--auth CODE] [--seconds 10]

The server object is created by ProgID (register it with vartek-regsvr), or
from --module / $VARTEK_CONTROL_MODULE.
"""
import argparse
import sys

import vartek


def main() -> int:
    p = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    p.add_argument("--udp", required=True, help="controller IP:PORT")
    p.add_argument("--id", type=int, default=1)
    p.add_argument("--auth", default="", help="authorization code")
    p.add_argument("--seconds", type=float, default=10)
    p.add_argument("--module", help="path of libVartekControl.so (else by ProgID)")
    p.add_argument("--local-address", help="local address to bind (for example 127.0.0.1)")
    p.add_argument("--local-port", type=int, help="first local UDP port")
    a = p.parse_args()
    try:
        with vartek.Control(a.module) as ctl:
            ctl.configure(local_address=a.local_address, base_port=a.local_port,
                          port_range=1 if a.local_port else None)
            ctl.add(a.id, udp=a.udp, auth=a.auth)
            ctl.start()
            print(f"firmware version 0x{ctl.get_version(a.id):04X}", flush=True)
            for ev in ctl.events(timeout=a.seconds):
                print(ev, flush=True)
    except (vartek.VartekError, vartek.VartekControllerError, TimeoutError, ValueError) as e:
        print(f"error: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
