#!/usr/bin/env python3
"""Opens the door when a card is presented: grants access and pulses the relay.

    open_door.py --udp 127.0.0.2:2048 [--cards 500005,500006] [--pulse 30] [--once]

Without --cards every card is let in. The relay pulsed is the reader's own
(reader n, relay n); --pulse is in tenths of a second.
"""
import argparse
import sys

import vartek



def main() -> int:
    p = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    p.add_argument("--udp", required=True, help="controller IP:PORT")
    p.add_argument("--id", type=int, default=1)
    p.add_argument("--auth", default="")
    p.add_argument("--cards", help="comma-separated card numbers let in (default: every card)")
    p.add_argument("--pulse", type=int, default=30, help="relay pulse in tenths of a second")
    p.add_argument("--once", action="store_true", help="stop after the first card")
    p.add_argument("--seconds", type=float, default=None, help="run this long (default: until Ctrl+C)")
    p.add_argument("--module", help="path of libVartekControl.so (else by ProgID)")
    p.add_argument("--local-address")
    p.add_argument("--local-port", type=int)
    a = p.parse_args()
    allowed = {int(c) for c in a.cards.split(",")} if a.cards else None
    try:
        with vartek.Control(a.module) as ctl:
            ctl.configure(local_address=a.local_address, base_port=a.local_port,
                          port_range=1 if a.local_port else None)
            ctl.add(a.id, udp=a.udp, auth=a.auth)
            ctl.start()
            for ev in ctl.events(timeout=a.seconds, kind=vartek.AccessAckEvent):
                if not isinstance(ev, vartek.AccessAckEvent):
                    continue
                if allowed is None or ev.card_num in allowed:
                    ctl.access_control(ev.id, ev.card_num, ev.rdr_num, vartek.AccessDecision.GRANT)
                    ctl.relay_control(ev.id, vartek.RelayCommand.PULSE, ev.rdr_num, a.pulse)
                    print(f"card {ev.card_num} at reader {ev.rdr_num + 1}: door opened", flush=True)
                else:
                    ctl.access_control(ev.id, ev.card_num, ev.rdr_num, vartek.AccessDecision.DENY_CARD_NUMBER)
                    print(f"card {ev.card_num} at reader {ev.rdr_num + 1}: refused", flush=True)
                if a.once:
                    # Let the decision and the relay command go out before closing.
                    for _ in range(2):
                        ctl.wait_for(vartek.OkEvent, lambda e: bool(e.id == a.id), timeout=10)
                    break
    except KeyboardInterrupt:
        pass
    except (vartek.VartekError, TimeoutError, ValueError) as e:
        print(f"error: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
