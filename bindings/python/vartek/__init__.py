"""Python access to the VARTEK automation server.

    import vartek

    with vartek.Control() as ctl:
        ctl.add(id=1, udp="127.0.0.2:2048", auth="1234")
        ctl.start()
        for ev in ctl.events(timeout=5):
            print(ev)

The package calls the server's own module (libVartekControl.so) through the
COM layer (libvartekcom.so) with ctypes; it speaks no protocol of its own.
"""
from .control import ConType, Control, Online, VartekError
from .events import (EVENT_TYPES, AccessAckEvent, AuthEvent, CellEvent, CfgEvent, CommEvent, ErrorEvent, Event,
                     HolidayEvent, IPListEvent, JournalEvent, LinkEvent, LocatEvent, NetCfgEvent, OkEvent,
                     RdrCfgEvent, StateEvent, TimeEvent, TimeZoneEvent, TimeZoneInterval, VersionEvent,
                     from_ole_date, to_ole_date)

__version__ = "0.1.0"

__all__ = [
    "Control", "VartekError", "Online", "ConType", "Event", "EVENT_TYPES", "TimeZoneInterval",
    "CommEvent", "StateEvent", "JournalEvent", "AccessAckEvent", "CellEvent", "TimeEvent", "HolidayEvent",
    "TimeZoneEvent", "RdrCfgEvent", "CfgEvent", "LinkEvent", "LocatEvent", "AuthEvent", "IPListEvent",
    "NetCfgEvent", "OkEvent", "ErrorEvent", "VersionEvent", "from_ole_date", "to_ole_date",
]
