"""Python access to the VARTEK automation server.

    import vartek

    with vartek.Control() as ctl:
        ctl.add(id=1, udp="127.0.0.2", auth="1234")   # port 2048
        ctl.start()
        print(ctl.get_time(1))
        for ev in ctl.follow_events(1):
            print(ev.sn, ev.ev_code.name, ev.card)

The package calls the server's own module (libVartekControl.so) through the
COM layer (libvartekcom.so) with ctypes; it speaks no protocol of its own.
"""
from .control import ALL, ConType, Control, Online, VartekControllerError, VartekError, VartekTimeout
from .enums import AccessDecision, ErrorCode, EventCode, ReaderMode, RelayCommand
from .events import (EVENT_TYPES, AccessAckEvent, AuthEvent, CellEvent, CfgEvent, CommEvent, ErrorEvent, Event,
                     HolidayEvent, IPListEvent, JournalEvent, LinkEvent, LocatEvent, NetCfgEvent, OkEvent,
                     RdrCfgEvent, StateEvent, TimeEvent, TimeZoneEvent, TimeZoneInterval, VersionEvent,
                     from_ole_date, to_ole_date)

__version__ = "0.1.0"

# The values reads return.
Cell = CellEvent
JournalRecord = JournalEvent
Status = StateEvent

__all__ = [
    "Control", "VartekError", "VartekTimeout", "VartekControllerError", "Online", "ConType", "ALL",
    "ReaderMode", "RelayCommand", "AccessDecision", "EventCode", "ErrorCode", "Cell", "JournalRecord", "Status", "Event", "EVENT_TYPES", "TimeZoneInterval",
    "CommEvent", "StateEvent", "JournalEvent", "AccessAckEvent", "CellEvent", "TimeEvent", "HolidayEvent",
    "TimeZoneEvent", "RdrCfgEvent", "CfgEvent", "LinkEvent", "LocatEvent", "AuthEvent", "IPListEvent",
    "NetCfgEvent", "OkEvent", "ErrorEvent", "VersionEvent", "from_ole_date", "to_ole_date",
]
