"""Typed events of the automation server.

Every event the server fires becomes one frozen dataclass. Field names are
the server's parameter names in snake_case; ``id`` is always the controller
Id given to :meth:`vartek.Control.add`. Dates are aware
:class:`datetime.datetime` in this computer's time zone (``None`` where the
server sends 0, "no date"): the controller keeps local time, so its clock is
read as this computer's local time. Texts are ``str``; codes are the IntEnums
of :mod:`vartek.enums` (a plain ``int`` for a code they do not name).
"""
from __future__ import annotations

import datetime as _dt
from dataclasses import dataclass, field, fields
from typing import Any, ClassVar, Dict, NamedTuple, Optional, Type, Union

from .enums import CARD_EVENTS, ErrorCode, EventCode, ReaderMode, as_enum

_EPOCH = _dt.datetime(1899, 12, 30)


def from_ole_date(value: float) -> Optional[_dt.datetime]:
    """An automation date (days since 30 December 1899, local time) as an
    aware datetime in this computer's time zone, to the second; 0 is None."""
    if value == 0:
        return None
    if value < 0:
        # The fraction of a negative automation date counts forward from its day.
        day = -int(-value)
        frac = -value - (-day)
        seconds = day * 86400 + round(frac * 86400)
    else:
        seconds = round(value * 86400)
    naive = _EPOCH + _dt.timedelta(seconds=seconds)
    try:
        return naive.astimezone()
    except (OverflowError, OSError, ValueError):
        # Outside what the C library converts: the local offset of today.
        return naive.replace(tzinfo=_dt.datetime.now().astimezone().tzinfo)


def to_ole_date(value: Optional[_dt.date | _dt.datetime | float | int]) -> float:
    """A date, datetime, number (already an automation date) or None (0) as an automation date.

    An aware datetime is converted to local time first; a naive one is taken
    as local time already."""
    if value is None:
        return 0.0
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return float(value)
    if isinstance(value, _dt.datetime):
        if value.tzinfo is not None:
            value = value.astimezone().replace(tzinfo=None)
        d = value
    elif isinstance(value, _dt.date):
        d = _dt.datetime(value.year, value.month, value.day)
    else:
        raise TypeError(f"expected a date or datetime, not {type(value).__name__}")
    delta = d - _EPOCH
    days = delta.days
    frac = (delta.seconds + delta.microseconds / 1e6) / 86400
    # Before the epoch the fraction still counts forward from the day.
    return days - frac if days < 0 else days + frac


class TimeZoneInterval(NamedTuple):
    """One interval of a time zone: start and end time, week-day and holiday masks."""
    start_hour: int = 0
    start_minute: int = 0
    end_hour: int = 0
    end_minute: int = 0
    week_mask: int = 0
    holiday_mask: int = 0


@dataclass(frozen=True)
class Event:
    """Base of every event: the controller Id."""
    NAME: ClassVar[str] = ""
    DISPID: ClassVar[int] = 0
    ENUMS: ClassVar[Dict[str, Type[Any]]] = {}
    id: int

    @classmethod
    def from_args(cls, args: list[Any]) -> "Event":
        """The event from the server's arguments in parameter order."""
        values: list[Any] = []
        for f, a in zip(fields(cls), args):
            if str(f.type) == "Optional[_dt.datetime]":
                values.append(from_ole_date(float(a)) if a is not None else None)
            elif f.name in cls.ENUMS:
                values.append(as_enum(cls.ENUMS[f.name], int(a)))
            else:
                values.append(a)
        return cls(*values)


@dataclass(frozen=True)
class CommEvent(Event):
    """The link to a controller came up (status 1) or went down (0)."""
    NAME: ClassVar[str] = "OnComm"
    DISPID: ClassVar[int] = 1
    status: int

    @property
    def online(self) -> bool:
        return self.status == 1


@dataclass(frozen=True)
class StateEvent(Event):
    """A poll answer: status byte, input/output bits, reader modes, journal bounds."""
    NAME: ClassVar[str] = "OnState"
    DISPID: ClassVar[int] = 2
    ENUMS: ClassVar[Dict[str, Type[Any]]] = {f"rdr_mode{i}": ReaderMode for i in range(1, 5)}
    csw: int
    io_stat: int
    rdr_mode1: Union[ReaderMode, int]
    rdr_mode2: Union[ReaderMode, int]
    rdr_mode3: Union[ReaderMode, int]
    rdr_mode4: Union[ReaderMode, int]
    first_event: int
    last_event: int

    @property
    def rdr_modes(self) -> tuple[Union[ReaderMode, int], ...]:
        return (self.rdr_mode1, self.rdr_mode2, self.rdr_mode3, self.rdr_mode4)


@dataclass(frozen=True)
class JournalEvent(Event):
    """One record of the controller's journal (answer to get_events)."""
    NAME: ClassVar[str] = "OnEvent"
    DISPID: ClassVar[int] = 3
    ENUMS: ClassVar[Dict[str, Type[Any]]] = {"ev_code": EventCode}
    sn: int
    ev_date_time: Optional[_dt.datetime]
    ev_code: Union[EventCode, int]
    device: int
    ev_data: int

    @property
    def card(self) -> Optional[int]:
        """The card number the record is about, or None for a record without a card."""
        return self.ev_data & 0xFFFFFFFF if self.ev_data and int(self.ev_code) in CARD_EVENTS else None


@dataclass(frozen=True)
class AccessAckEvent(Event):
    """A card at a reader waits for the host's decision (answer with access_control)."""
    NAME: ClassVar[str] = "OnAccessAck"
    DISPID: ClassVar[int] = 4
    ENUMS: ClassVar[Dict[str, Type[Any]]] = {"ev_code": EventCode}
    card_num: int
    rdr_num: int
    ev_code: Union[EventCode, int]


@dataclass(frozen=True)
class CellEvent(Event):
    """One cell of the card table."""
    NAME: ClassVar[str] = "OnCell"
    DISPID: ClassVar[int] = 5
    cell_num: int
    flags: int
    card_num: int
    activate: Optional[_dt.datetime]
    deactivate: Optional[_dt.datetime]
    pin: int
    tz_rdr1: int
    tz_rdr2: int
    tz_rdr3: int
    tz_rdr4: int
    use_limit: int


@dataclass(frozen=True)
class TimeEvent(Event):
    """The controller's clock."""
    NAME: ClassVar[str] = "OnTime"
    DISPID: ClassVar[int] = 6
    value: Optional[_dt.datetime]


@dataclass(frozen=True)
class HolidayEvent(Event):
    """One holiday."""
    NAME: ClassVar[str] = "OnHoliday"
    DISPID: ClassVar[int] = 7
    h_num: int
    flags: int
    h_date: Optional[_dt.datetime]


@dataclass(frozen=True)
class TimeZoneEvent(Event):
    """One time zone: four intervals."""
    NAME: ClassVar[str] = "OnTimeZone"
    DISPID: ClassVar[int] = 8
    tz_num: int
    intervals: tuple[TimeZoneInterval, ...]

    @classmethod
    def from_args(cls, args: list[Any]) -> "TimeZoneEvent":
        values = args[2:26]
        return cls(args[0], args[1], tuple(TimeZoneInterval(*values[i:i + 6]) for i in range(0, 24, 6)))


@dataclass(frozen=True)
class RdrCfgEvent(Event):
    """The settings of one reader."""
    NAME: ClassVar[str] = "OnRdrCfg"
    DISPID: ClassVar[int] = 9
    rdr_num: int
    type: int
    prog: int
    flags: int
    ho_time: int
    locker_time: int
    locker_delay: int
    area_enter: int
    area_exit: int


@dataclass(frozen=True)
class CfgEvent(Event):
    """The controller's parameters."""
    NAME: ClassVar[str] = "OnCfg"
    DISPID: ClassVar[int] = 10
    facility_code: int
    pin_digits: int
    duress_offs: int
    reader_pres: int
    input_pres: int
    input_types: int
    broadcast_repeat_count: int
    fc_first: int
    fc_count: int
    cn_first: int
    cn_count: int
    total_cards: int
    total_events: int


@dataclass(frozen=True)
class LinkEvent(Event):
    """One event link."""
    NAME: ClassVar[str] = "OnLink"
    DISPID: ClassVar[int] = 11
    link_num: int
    ev_code: int
    ev_source: int
    action: int
    object: int
    data: int
    filter: int


@dataclass(frozen=True)
class LocatEvent(Event):
    """The area a cell's holder is in."""
    NAME: ClassVar[str] = "OnLocat"
    DISPID: ClassVar[int] = 12
    cell_num: int
    area_num: int


@dataclass(frozen=True)
class AuthEvent(Event):
    """One authorization code slot."""
    NAME: ClassVar[str] = "OnAuth"
    DISPID: ClassVar[int] = 13
    auth_num: int
    level: int
    # Kept out of repr: printing events must not show the codes.
    auth_str: str = field(repr=False)

    @property
    def auth_bytes(self) -> bytes:
        """The code as the controller holds it (8-bit text)."""
        return self.auth_str.encode("cp1251", errors="replace")


@dataclass(frozen=True)
class IPListEvent(Event):
    """The eight addresses of the IP list."""
    NAME: ClassVar[str] = "OnIPList"
    DISPID: ClassVar[int] = 14
    ips: tuple[str, ...]

    @classmethod
    def from_args(cls, args: list[Any]) -> "IPListEvent":
        return cls(args[0], tuple(args[1:9]))


@dataclass(frozen=True)
class NetCfgEvent(Event):
    """The controller's network settings."""
    NAME: ClassVar[str] = "OnNetCfg"
    DISPID: ClassVar[int] = 15
    ip_addr: str
    sub_net: str
    ip_port: int
    reserved: int
    flags: int


@dataclass(frozen=True)
class OkEvent(Event):
    """A write or command was acknowledged; request_code is its command code."""
    NAME: ClassVar[str] = "OnOk"
    DISPID: ClassVar[int] = 16
    request_code: int


@dataclass(frozen=True)
class ErrorEvent(Event):
    """The controller refused a request (err_code) or it got no answer."""
    NAME: ClassVar[str] = "OnError"
    DISPID: ClassVar[int] = 17
    ENUMS: ClassVar[Dict[str, Type[Any]]] = {"err_code": ErrorCode}
    err_code: Union[ErrorCode, int]
    request_code: int


@dataclass(frozen=True)
class VersionEvent(Event):
    """The controller's firmware version word."""
    NAME: ClassVar[str] = "OnVersion"
    DISPID: ClassVar[int] = 18
    version: int


EVENT_TYPES: tuple[type[Event], ...] = (
    CommEvent, StateEvent, JournalEvent, AccessAckEvent, CellEvent, TimeEvent, HolidayEvent, TimeZoneEvent,
    RdrCfgEvent, CfgEvent, LinkEvent, LocatEvent, AuthEvent, IPListEvent, NetCfgEvent, OkEvent, ErrorEvent,
    VersionEvent,
)
BY_DISPID: dict[int, type[Event]] = {t.DISPID: t for t in EVENT_TYPES}
BY_NAME: dict[str, type[Event]] = {t.NAME: t for t in EVENT_TYPES}


def make_event(dispid: int, args: list[Any]) -> Optional[Event]:
    """The typed event for a dispid, or None for an unknown one."""
    cls = BY_DISPID.get(dispid)
    return cls.from_args(args) if cls else None
