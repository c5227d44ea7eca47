"""The automation object of the VARTEK server, in Python conventions."""
from __future__ import annotations

import collections
import ctypes
import datetime as _dt
import enum
import os
import threading
import time
from ctypes import byref, c_void_p
from typing import (Any, Callable, Deque, Generator, Iterator, List, Optional, Sequence, Tuple, Type, TypeVar, Union,
                    overload)

from . import _com, _register
from .enums import ERROR_TEXTS, AccessDecision, ErrorCode, ReaderMode, RelayCommand, as_enum
from .events import (BY_NAME, AuthEvent, CellEvent, CfgEvent, ErrorEvent, Event, HolidayEvent, JournalEvent,
                     LinkEvent, LocatEvent, IPListEvent, NetCfgEvent, RdrCfgEvent, StateEvent, TimeEvent,
                     TimeZoneEvent, VersionEvent, make_event, to_ole_date)
from .follow import JournalFollower, Step

DateLike = Union[_dt.datetime, _dt.date, float, None]
Text = Union[str, bytes]
E = TypeVar("E", bound=Event)
Callback = Callable[[Event], Any]

SERVER_KEY = "Software\\Norvix\\VartekControl"


class VartekError(Exception):
    """A failure of the automation server: its description and HRESULT.

    ``description`` is the server's own message (for example "Must be
    active!"), ``hresult`` the unsigned 32-bit result code, ``source`` the
    component that raised it.
    """

    def __init__(self, description: str, hresult: int, source: str = "", member: str = ""):
        self.description = description
        self.hresult = _com.hresult(hresult)
        self.source = source
        self.member = member
        where = f"{member}: " if member else ""
        super().__init__(f"{where}{description or 'failed'} (HRESULT 0x{self.hresult:08X})")


class VartekTimeout(TimeoutError):
    """A read got no answer in time (the controller is off, unreachable or slow)."""


class VartekControllerError(Exception):
    """The controller refused a request: ``code`` (an :class:`ErrorCode`
    where it names one) and its ``text``."""

    def __init__(self, code: int, text: str = ""):
        self.code: Union[ErrorCode, int] = as_enum(ErrorCode, code)
        self.text = text or ERROR_TEXTS.get(self.code, "unknown error code")  # type: ignore[call-overload]
        super().__init__(code, self.text)

    def __str__(self) -> str:
        return f"controller error {int(self.code)}: {self.text}"


# Command codes of the read requests, as error replies name them.
_REQUEST_CODES = {"GetEvents": 1, "GetCells": 6, "GetTime": 8, "GetHolidays": 10, "GetTimeZone": 12,
                  "GetRdrCfg": 14, "GetCfg": 16, "GetNetCfg": 18, "GetLink": 20, "GetLocat": 24, "GetAuth": 26,
                  "GetIPList": 28, "GetVersion": 32}

# Most records one request asks for (a byte on the wire).
_BLOCK = 255

ALL = 255  #: get_holidays/get_rdr_cfg/get_links/get_auth: every record

Reading = Generator[None, None, Any]


class _Waiter:
    """Collects the events of one reply while ticks go on."""

    def __init__(self, ctl: "Control", id: int, kinds: Tuple[Type[Event], ...], request_code: int):
        self.ctl = ctl
        self.id = id
        self.kinds = kinds
        self.request_code = request_code
        self.items: List[Event] = []
        self.error: Optional[ErrorEvent] = None
        self.tick = -1

    def offer(self, ev: Event) -> None:
        if ev.id != self.id:
            return
        if isinstance(ev, ErrorEvent) and self.request_code >= 0 and ev.request_code == self.request_code:
            self.error = ev
        elif isinstance(ev, self.kinds):
            self.items.append(ev)
            self.tick = self.ctl._ticks

    @property
    def complete(self) -> bool:
        # One reply fires all its events inside one tick.
        return self.error is not None or (bool(self.items) and self.ctl._ticks > self.tick)

    def take(self) -> List[Event]:
        out, self.items = self.items, []
        return out


def _check(name: str, value: int, lo: int, hi: int) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    if not lo <= value <= hi:
        raise ValueError(f"{name} must be {lo}..{hi}, not {value}")
    return int(value)


class Online(enum.IntEnum):
    """Answer of :meth:`Control.is_online`."""
    NOT_REGISTERED = -2  #: inactive, or no controller with that Id
    UNKNOWN = -1  #: not asked yet
    OFFLINE = 0
    ONLINE = 1


class ConType(enum.IntEnum):
    """How the server reaches a controller."""
    SERIAL = 1
    UDP = 2


# The libraries by their SONAMEs, as the packages install them.
COM_LIBRARY = "libvartekcom.so.1"
SERVER_LIBRARY = "libVartekControl.so.1"


def _library_candidates(name: str, near: Optional[str] = None) -> list[str]:
    """Where library ``name`` (a SONAME) is looked for, in this order:
    beside the module ``near``; installed (the dynamic loader's search
    path, which holds the system library folder the packages install to);
    each folder of ``$VARTEK_LIBRARY_PATH`` (separated by ``:``). In a
    folder the link name without the version (a build tree) will do too."""
    names = [name, name.rsplit(".so", 1)[0] + ".so"]
    folders = [os.path.dirname(os.path.abspath(near))] if near else []
    out = [os.path.join(folders[0], n) for n in names] if folders else []
    out += names
    for folder in os.environ.get("VARTEK_LIBRARY_PATH", "").split(os.pathsep):
        if folder:
            out += [os.path.join(folder, n) for n in names]
    return out


def _text(value: Text) -> str:
    # Bytes are the controller's 8-bit text; the server converts back to it.
    return value.decode("cp1251") if isinstance(value, bytes) else str(value)


class Control:
    """One automation object of the VARTEK server.

    ``Control()`` creates the object by its ProgID through the COM layer's
    registry (the server registered with ``vartek-regsvr``);
    ``Control(module="/path/libVartekControl.so")`` creates it straight from
    the module without any registration. The COM layer is ``com_library``,
    or ``$VARTEK_COM_LIBRARY``, or ``libvartekcom.so.1`` beside the module,
    installed, or in a folder of ``$VARTEK_LIBRARY_PATH``, in that order.

    The object lives on the thread that created it: call every member,
    :meth:`tick` and the event iterators from that thread. By default the
    caller drives the server (``own_timer=False``): call :meth:`tick`
    periodically, iterate :meth:`events`, or use :mod:`vartek.aio`. With
    ``own_timer=True`` the server's own timer polls, fired by :meth:`pump`.

    Events are delivered to callbacks registered with :meth:`on` and queued
    for :meth:`events` (at most ``queue_size``; the oldest are dropped
    beyond that).
    """

    def __init__(self, module: Optional[str] = None, *, com_library: Optional[str] = None,
                 own_timer: bool = False, tick_interval: float = 0.055, queue_size: int = 100000):
        module = module or os.environ.get("VARTEK_CONTROL_MODULE") or None
        self._com = self._load_com(com_library, module)
        self._obj: Optional[int] = None
        self._point: Optional[int] = None
        self._cookie = 0
        self._module_dll: Optional[ctypes.CDLL] = None
        self._callbacks: list[tuple[Optional[type[Event]], Callback]] = []
        self._queue: Deque[Event] = collections.deque(maxlen=queue_size)
        self._errors: list[BaseException] = []
        self.tick_interval = tick_interval
        self.read_timeout = 5.0  #: seconds a read waits for its answer unless told otherwise
        self._waiters: List[_Waiter] = []
        self._ticks = 0
        self._firing = 0
        self._thread = threading.get_ident()
        self._obj = self._create(module)
        self._sink = _com.EventSink(self._com, self._fire)
        try:
            self._point, self._cookie = _com.advise(self._obj, self._sink)
            self.own_timer = own_timer
        except BaseException:
            self.close()
            raise

    # ------------------------------------------------------------ lifetime
    @staticmethod
    def _load_com(com_library: Optional[str], module: Optional[str]) -> _com.ComLibrary:
        candidates = [com_library] if com_library else []
        if not com_library and os.environ.get("VARTEK_COM_LIBRARY"):
            candidates.append(os.environ["VARTEK_COM_LIBRARY"])
        if not candidates:
            candidates = _library_candidates(COM_LIBRARY, module)
        errors: list[str] = []
        for c in candidates:
            if os.sep in c and not os.path.exists(c):
                errors.append(f"{c}: no such file")
                continue
            try:
                return _com.ComLibrary(c)
            except OSError as e:
                errors.append(str(e))
        raise VartekError(f"cannot load the COM layer {COM_LIBRARY} (install libvartekcontrol1, or name its "
                          f"folder in VARTEK_LIBRARY_PATH): " + "; ".join(errors), 0x8007007E)

    def _create(self, module: Optional[str]) -> int:
        out = c_void_p()
        if module:
            try:
                dll = ctypes.CDLL(os.path.abspath(module), mode=os.RTLD_NOW | ctypes.RTLD_LOCAL)
            except OSError as e:
                raise VartekError(f"cannot load {module}: {e}", 0x8007007E) from None
            create = dll.VartekCreateEasyInterface
            create.restype = _com.HRESULT
            create.argtypes = [c_void_p, ctypes.POINTER(_com.GUID), ctypes.POINTER(c_void_p)]
            hr = _com.hresult(create(None, byref(_com.IID_IVartekEasyInterface), byref(out)))
            self._module_dll = dll
            if hr != _com.S_OK or not out.value:
                raise VartekError(f"cannot create the object from {module}", hr)
            return out.value
        hr = self._create_by_progid(out)
        if _register.not_registered(hr):
            # First use: register the server for this user, as vartek-regsvr would.
            # The server beside the COM layer first (a bare name: no folder of its own).
            near = self._com.path if os.sep in self._com.path else None
            registered, why = _register.register_server(_library_candidates(_register.SERVER_LIBRARY, near))
            if not registered:
                raise VartekError(f"{_com.PROGID} is not registered and no server module registered itself "
                                  f"(run vartek-regsvr on libVartekControl.so): " + "; ".join(why), hr)
            hr = self._create_by_progid(out)
        if hr != _com.S_OK or not out.value:
            raise VartekError(f"cannot create {_com.PROGID}", hr)
        return out.value

    def _create_by_progid(self, out: c_void_p) -> int:
        clsid = _com.GUID()
        hr = _com.hresult(self._com.dll.CLSIDFromProgID(self._com.olestr(_com.PROGID), byref(clsid)))
        if hr != _com.S_OK:
            return hr
        return _com.hresult(self._com.dll.CoCreateInstance(byref(clsid), None, _com.CLSCTX_INPROC_SERVER,
                                                           byref(_com.IID_IVartekEasyInterface), byref(out)))

    def close(self) -> None:
        """Stops polling and releases the object (pending write batches are discarded)."""
        if self._obj is None:
            return
        try:
            self._call("put_Active", 0)
        except VartekError:
            pass
        if self._point:
            _com.unadvise(self._point, self._cookie)
            self._point = None
        _com.release(self._obj)
        self._obj = None

    def __enter__(self) -> "Control":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass

    @property
    def closed(self) -> bool:
        return self._obj is None

    # ------------------------------------------------------------ calls
    def _call(self, member: str, *args: Any) -> None:
        if self._obj is None:
            raise VartekError("the object is closed", 0x80004003, member=member)
        if threading.get_ident() != self._thread:
            # The server is single-threaded: its pollers and events belong to one thread.
            raise RuntimeError(f"{member}: the object belongs to the thread that created it")
        kinds = _com.KINDS[member]
        if len(args) != len(kinds):
            raise TypeError(f"{member} takes {len(kinds)} arguments")
        converted: list[Any] = []
        bstrs: list[int] = []
        try:
            for kind, a in zip(kinds, args):
                if kind == "l":
                    converted.append(self._long(member, a))
                elif kind == "d":
                    converted.append(to_ole_date(a))
                elif kind == "b":
                    b = self._com.alloc_bstr(_text(a))
                    bstrs.append(b)
                    converted.append(b)
                else:
                    converted.append(a)
            self._com.clear_error_info()
            fn = _com.slot(self._obj, _com.SLOTS[member], _com.PROTOTYPES[member])
            hr = _com.hresult(fn(self._obj, *converted))
            if hr & 0x80000000:
                description, source, _ = self._com.take_error_info()
                raise VartekError(description, hr, source, member)
        finally:
            for b in bstrs:
                self._com.free_bstr(b)
        self._raise_callback_error()

    @staticmethod
    def _long(member: str, value: Any) -> int:
        if isinstance(value, enum.IntEnum):
            value = int(value)
        if isinstance(value, bool):
            value = int(value)
        if not isinstance(value, int):
            raise TypeError(f"{member}: expected an integer, not {type(value).__name__}")
        if not -(1 << 31) <= value < (1 << 32):
            raise OverflowError(f"{member}: {value} does not fit 32 bits")
        return value - (1 << 32) if value >= (1 << 31) else value

    def _get(self, member: str) -> int:
        v = ctypes.c_int32()
        self._call(member, byref(v))
        return v.value

    # ------------------------------------------------------------ properties
    @property
    def active(self) -> bool:
        """Whether the server polls its controllers."""
        return self._get("get_Active") != 0

    @active.setter
    def active(self, value: bool) -> None:
        self._call("put_Active", 1 if value else 0)

    @property
    def interval(self) -> int:
        """Period of the server's own timer in milliseconds (55..1000)."""
        return self._get("get_Interval")

    @interval.setter
    def interval(self, value: int) -> None:
        self._call("put_Interval", value)

    @property
    def own_timer(self) -> bool:
        """True: the server's own timer polls (run :meth:`pump`); False: call :meth:`tick`."""
        return self._get("get_OwnTimer") != 0

    @own_timer.setter
    def own_timer(self, value: bool) -> None:
        self._call("put_OwnTimer", 1 if value else 0)

    @property
    def max_error(self) -> int:
        """Failed exchanges before a link counts as down (1..100)."""
        return self._get("get_MaxError")

    @max_error.setter
    def max_error(self, value: int) -> None:
        self._call("put_MaxError", value)

    @property
    def max_connect(self) -> int:
        """Connection attempts of a poller (1..100)."""
        return self._get("get_MaxConnect")

    @max_connect.setter
    def max_connect(self, value: int) -> None:
        self._call("put_MaxConnect", value)

    @property
    def max_tick(self) -> int:
        """Ticks a poller waits for an answer (1..100)."""
        return self._get("get_MaxTick")

    @max_tick.setter
    def max_tick(self, value: int) -> None:
        self._call("put_MaxTick", value)

    # ------------------------------------------------------------ setup
    def configure(self, *, local_address: Optional[str] = None, base_port: Optional[int] = None,
                  port_range: Optional[int] = None) -> None:
        """Stores the server's local UDP settings, read by :meth:`create_pollers`.

        They live in the COM layer's registry (``$VARTEK_REGISTRY_DIR``) and
        so apply to every object of every program using that registry.
        ``local_address`` "" removes the address (bind to every interface).
        """
        values: dict[str, Optional[int | str]] = {}
        if local_address is not None:
            values["LocalAddress"] = local_address or None
        if base_port is not None:
            values["BasePort"] = int(base_port)
        if port_range is not None:
            values["PortRange"] = int(port_range)
        if values:
            self._com.set_machine_values(SERVER_KEY, values)

    def create_vartek(self, id: int, addr: int, port: int, con_type: int, ip_addr: Text = "",
                      auth: Text = "") -> None:
        """Registers a controller (the object must be inactive)."""
        self._call("CreateVartek", id, addr, port, con_type, ip_addr, auth)

    def add(self, id: int, *, udp: Optional[str] = None, serial: Optional[int] = None,
            addr: Optional[int] = None, auth: Text = "") -> None:
        """Registers a controller by UDP ``"IP[:PORT]"`` (port 2048 by default) or serial port number.

        ``addr`` is the bus address; for UDP it defaults to the last octet of
        the IP address, for a serial line to 1. ``auth``, the authorization
        code, has at most 8 characters.
        """
        if (udp is None) == (serial is None):
            raise ValueError("give exactly one of udp= and serial=")
        _check("id", id, -(1 << 31), (1 << 31) - 1)
        if len(auth) > 8:
            raise ValueError("an authorization code has at most 8 characters")
        if udp is not None:
            ip, sep, port = udp.rpartition(":")
            if not sep:
                ip, port = udp, "2048"
            if not ip or not port.isdigit() or not 0 < int(port) < 65536:
                raise ValueError(f"udp must be 'IP' or 'IP:PORT', not {udp!r}")
            parts = ip.split(".")
            if len(parts) != 4 or not all(p.isdigit() and int(p) < 256 for p in parts):
                raise ValueError(f"not a dotted IPv4 address: {ip!r}")
            self.create_vartek(id, int(parts[3]) if addr is None else addr, int(port), ConType.UDP, ip, auth)
        else:
            self.create_vartek(id, 1 if addr is None else addr, int(serial), ConType.SERIAL, "", auth)  # type: ignore[arg-type]

    def create_pollers(self) -> None:
        """Builds the pollers for the registered controllers (inactive only)."""
        self._call("CreatePollers")

    def start(self) -> None:
        """Builds the pollers and switches the object active."""
        self.create_pollers()
        self.active = True

    def clear(self) -> None:
        """Stops polling and forgets every controller (pending batches are discarded)."""
        self._call("Clear")

    def flush(self, id: int) -> None:
        """Sends the controller's pending write batch now."""
        self._call("Flush", id)

    def timer_tick(self) -> None:
        """One tick of the pollers (does nothing with the own timer on)."""
        try:
            self._call("TimerTick")
        finally:
            self._ticks += 1

    # ------------------------------------------------------------ requests
    def mask_inputs(self, id: int, inp1: int, inp2: int, inp3: int, inp4: int) -> None:
        """Sets the masks of the four inputs."""
        self._call("MaskInputs", id, inp1, inp2, inp3, inp4)

    def set_cell(self, id: int, cell_num: int, flags: int, card_num: int, activate: DateLike = None,
                 deactivate: DateLike = None, pin: int = 0, tz_rdr1: int = 0, tz_rdr2: int = 0, tz_rdr3: int = 0,
                 tz_rdr4: int = 0, use_limit: int = 0) -> None:
        """Writes a cell (batched: consecutive cells go out together; call flush)."""
        self._call("SetCell", id, cell_num, flags, card_num, activate, deactivate, pin, tz_rdr1, tz_rdr2, tz_rdr3,
                   tz_rdr4, use_limit)

    def set_time(self, id: int, value: Optional[_dt.datetime] = None) -> None:
        """Sets the controller's clock (default: this computer's local time)."""
        self._call("SetTime", id, _dt.datetime.now().replace(microsecond=0) if value is None else value)

    def set_holiday(self, id: int, h_num: int, flags: int, h_date: DateLike) -> None:
        """Writes a holiday (batched; call flush)."""
        self._call("SetHoliday", id, h_num, flags, h_date)

    def set_time_zone(self, id: int, tz_num: int, intervals: Sequence[Sequence[int]]) -> None:
        """Writes a time zone of up to four intervals (batched; call flush).

        Each interval is a :class:`TimeZoneInterval` or six integers: start
        hour and minute, end hour and minute, week-day mask, holiday mask.
        Missing intervals are zero.
        """
        if len(intervals) > 4:
            raise ValueError("a time zone has at most four intervals")
        values: list[int] = []
        for iv in intervals:
            if len(iv) != 6:
                raise ValueError("an interval has six values")
            values.extend(int(v) for v in iv)
        values.extend([0] * (24 - len(values)))
        self._call("SetTimeZone", id, tz_num, *values)

    def set_rdr_cfg(self, id: int, rdr_num: int, type: int, prog: int, flags: int, ho_time: int, locker_time: int,
                    locker_delay: int, area_enter: int, area_exit: int) -> None:
        """Writes a reader's settings (batched; call flush)."""
        self._call("SetRdrCfg", id, rdr_num, type, prog, flags, ho_time, locker_time, locker_delay, area_enter,
                   area_exit)

    def set_cfg(self, id: int, facility_code: int, pin_digits: int, duress_offs: int, reader_pres: int,
                input_pres: int, input_types: int, broadcast_repeat_count: int, fc_first: int, fc_count: int,
                cn_first: int, cn_count: int, total_cards: int, total_events: int) -> None:
        """Writes the controller's parameters (sent at once)."""
        self._call("SetCfg", id, facility_code, pin_digits, duress_offs, reader_pres, input_pres, input_types,
                   broadcast_repeat_count, fc_first, fc_count, cn_first, cn_count, total_cards, total_events)

    def set_net_cfg(self, id: int, ip_addr: Text, sub_net: Text, ip_port: int, reserved: int = 0,
                    flags: int = 0) -> None:
        """Writes the network settings (sent at once; in effect after a restart)."""
        self._call("SetNetCfg", id, ip_addr, sub_net, ip_port, reserved, flags)

    def set_link(self, id: int, link_num: int, ev_code: int, ev_source: int, action: int, object: int, data: int,
                 filter: int) -> None:
        """Writes an event link (batched; call flush)."""
        self._call("SetLink", id, link_num, ev_code, ev_source, action, object, data, filter)

    def set_locat(self, id: int, cell_num: int, area_num: int) -> None:
        """Sets the area of a cell's holder."""
        self._call("SetLocat", id, cell_num, area_num)

    def set_auth(self, id: int, auth_num: int, level: int, auth_str: Text) -> None:
        """Writes an authorization slot (batched; call flush; in effect after a restart)."""
        self._call("SetAuth", id, auth_num, level, auth_str)

    def set_ip_list(self, id: int, ips: Sequence[Text]) -> None:
        """Writes the IP list: up to eight addresses, the rest empty (sent at once)."""
        if len(ips) > 8:
            raise ValueError("the IP list holds at most eight addresses")
        self._call("SetIPList", id, *list(ips), *([""] * (8 - len(ips))))

    def restart(self, id: int, type: int = 0) -> None:
        """Restarts the controller (type 0..4: what it resets)."""
        self._call("Restart", id, type)

    def is_online(self, id: int) -> Online:
        """Whether the link to the controller is up."""
        v = ctypes.c_int32()
        self._call("IsOnline", id, byref(v))
        return Online(v.value) if v.value in (-2, -1, 0, 1) else Online.UNKNOWN

    # ------------------------------------------------------------ commands
    def request(self, member: str, id: int, *args: Any) -> None:
        """Queues the server's request ``member`` ("GetCells", "GetTime", ...)
        without waiting: the answer comes as events only. For event callbacks,
        which must not wait inside the tick that runs them."""
        if member not in _REQUEST_CODES:
            raise ValueError(f"no read request {member!r}")
        self._call(member, id, *args)

    def access_control(self, id: int, card_num: int, rdr_num: int,
                       acc_code: Union[AccessDecision, int] = AccessDecision.GRANT) -> None:
        """Decides a card at a reader (``rdr_num`` 0-based, as the request names it)."""
        _check("card_num", card_num, 0, 0xFFFFFFFF)
        _check("rdr_num", rdr_num, 0, 255)
        _check("acc_code", acc_code, 0, 255)
        self._call("AccessControl", id, card_num, rdr_num, acc_code)

    def relay_control(self, id: int, cmd: Union[RelayCommand, int], rel_num: int, pulse_duration: int = 0) -> None:
        """Switches relay ``rel_num`` (0-based): off, on, or a pulse of ``pulse_duration`` tenths of a second."""
        cmd = RelayCommand(_check("cmd", cmd, 1, 3))
        _check("rel_num", rel_num, 0, 255)
        _check("pulse_duration", pulse_duration, 0, 255)
        if cmd is RelayCommand.PULSE and pulse_duration == 0:
            raise ValueError("a pulse needs a duration of 1..255 tenths of a second")
        self._call("RelayControl", id, cmd, rel_num, pulse_duration)

    def set_rdr_modes(self, id: int, rdr_mode1: Union[ReaderMode, int], rdr_mode2: Union[ReaderMode, int] = 0,
                      rdr_mode3: Union[ReaderMode, int] = 0, rdr_mode4: Union[ReaderMode, int] = 0) -> None:
        """Sets the modes of the four readers (ReaderMode.UNCHANGED leaves a reader as it is)."""
        modes = [_check(f"rdr_mode{i + 1}", m, 0, 8) for i, m in enumerate((rdr_mode1, rdr_mode2, rdr_mode3,
                                                                            rdr_mode4))]
        self._call("SetRdrModes", id, *modes)

    # ------------------------------------------------------------ reads
    # Each read queues its request and ticks until the answer is in: it
    # returns the value, raises VartekTimeout when none comes within
    # ``timeout`` seconds (default: read_timeout) and VartekControllerError
    # when the controller refuses. The answer still goes to callbacks and
    # the event queue. Reads cannot run inside an event callback (use
    # request()); the asyncio versions are vartek.aio.AsyncControl's.

    def _drive(self, gen: Reading) -> Any:
        if self._firing:
            raise RuntimeError("a read waits for ticks and cannot run inside an event callback; use request()")
        try:
            while True:
                next(gen)
                self._read_step()
        except StopIteration as stop:
            return stop.value

    def _deadline(self, timeout: Optional[float]) -> float:
        t = self.read_timeout if timeout is None else timeout
        if t <= 0:
            raise ValueError("timeout must be positive")
        return time.monotonic() + t

    def _reply(self, member: str, id: int, args: Sequence[Any], kinds: Tuple[Type[Event], ...], end: float,
               issue: bool = True) -> Generator[None, None, List[Event]]:
        """Queues one request and waits for its reply's events."""
        code = _REQUEST_CODES.get(member, -1)
        w = _Waiter(self, id, kinds, code)
        self._waiters.append(w)
        try:
            if issue:
                self._call(member, id, *args)
            while not w.complete:
                if time.monotonic() >= end:
                    raise VartekTimeout(f"{member}: no answer from controller {id} in time")
                yield
        finally:
            self._waiters.remove(w)
        if w.error is not None:
            raise VartekControllerError(int(w.error.err_code))
        return w.take()

    def _one(self, member: str, id: int, args: Sequence[Any], kind: Type[E], timeout: Optional[float]
             ) -> Generator[None, None, E]:
        items = yield from self._reply(member, id, args, (kind,), self._deadline(timeout))
        return items[0]  # type: ignore[return-value]

    def _records(self, member: str, id: int, args: Sequence[Any], kind: Type[E], timeout: Optional[float]
                 ) -> Generator[None, None, List[E]]:
        items = yield from self._reply(member, id, args, (kind,), self._deadline(timeout))
        return items  # type: ignore[return-value]

    def _cells_gen(self, id: int, first: int, count: int, timeout: Optional[float]
                   ) -> Generator[None, None, List[CellEvent]]:
        end = self._deadline(timeout)
        out: List[CellEvent] = []
        while len(out) < count:
            nxt = first + len(out)
            try:
                got = yield from self._reply("GetCells", id, (nxt, min(count - len(out), _BLOCK)), (CellEvent,), end)
            except VartekControllerError as e:
                if out and e.code == ErrorCode.INVALID_DATA:
                    break  # the table ends before count cells
                raise
            out.extend(c for c in got if isinstance(c, CellEvent) and nxt <= c.cell_num < first + count)
        return out

    def _events_gen(self, id: int, start_sn: int, count: int, timeout: Optional[float]
                    ) -> Generator[None, None, List[JournalEvent]]:
        end = self._deadline(timeout)
        out: List[JournalEvent] = []
        while len(out) < count:
            nxt = (start_sn + len(out)) % 65536
            try:
                got = yield from self._reply("GetEvents", id, (nxt, min(count - len(out), _BLOCK)), (JournalEvent,),
                                             end)
            except VartekControllerError as e:
                if out and e.code == ErrorCode.INVALID_DATA:
                    break  # the journal ends before count records
                raise
            for ev in got:
                if isinstance(ev, JournalEvent) and ev.sn == (start_sn + len(out)) % 65536 and len(out) < count:
                    out.append(ev)
        return out

    def _state_gen(self, id: int, timeout: Optional[float]) -> Generator[None, None, StateEvent]:
        # The state comes with the poller's status polls; no request is needed.
        items = yield from self._reply("", id, (), (StateEvent,), self._deadline(timeout), issue=False)
        return items[-1]  # type: ignore[return-value]

    # Each read is a generator (yield: tick me) so that the asyncio API drives the same steps.
    def _g_status(self, id: int, timeout: Optional[float]) -> Generator[None, None, StateEvent]:
        if self.is_online(id) is Online.NOT_REGISTERED:
            raise VartekError("VARTEK not found!", 0x80020009, member="get_status")
        return (yield from self._state_gen(id, timeout))

    def _g_reader_modes(self, id: int, timeout: Optional[float]
                        ) -> Generator[None, None, Tuple[Union[ReaderMode, int], ...]]:
        return (yield from self._g_status(id, timeout)).rdr_modes

    def _g_version(self, id: int, timeout: Optional[float]) -> Generator[None, None, int]:
        return (yield from self._one("GetVersion", id, (), VersionEvent, timeout)).version

    def _g_time(self, id: int, timeout: Optional[float]) -> Generator[None, None, _dt.datetime]:
        value = (yield from self._one("GetTime", id, (), TimeEvent, timeout)).value
        if value is None:
            raise VartekControllerError(ErrorCode.INVALID_DATA, "the controller sent no time")
        return value

    def _g_cells(self, id: int, first: int, count: int, timeout: Optional[float]
                 ) -> Generator[None, None, List[CellEvent]]:
        _check("first", first, 1, 65535)
        _check("count", count, 1, 65536 - first)
        return (yield from self._cells_gen(id, first, count, timeout))

    def _g_events(self, id: int, start_sn: int, count: int, timeout: Optional[float]
                  ) -> Generator[None, None, List[JournalEvent]]:
        _check("start_sn", start_sn, 0, 65535)
        _check("count", count, 1, 65535)
        return (yield from self._events_gen(id, start_sn, count, timeout))

    def _g_table(self, member: str, id: int, num: int, kind: Type[E], timeout: Optional[float]
                 ) -> Generator[None, None, List[E]]:
        _check("number", num, 0, 255)
        return (yield from self._records(member, id, (num,), kind, timeout))

    def _g_locat(self, id: int, cell_num: int, timeout: Optional[float]) -> Generator[None, None, int]:
        _check("cell_num", cell_num, 1, 65535)
        return (yield from self._one("GetLocat", id, (cell_num,), LocatEvent, timeout)).area_num

    def _g_ip_list(self, id: int, timeout: Optional[float]) -> Generator[None, None, Tuple[str, ...]]:
        return (yield from self._one("GetIPList", id, (), IPListEvent, timeout)).ips

    def get_status(self, id: int, *, timeout: Optional[float] = None) -> StateEvent:
        """The controller's next status: status byte, inputs/outputs, reader modes, journal range."""
        return self._drive(self._g_status(id, timeout))  # type: ignore[no-any-return]

    def get_reader_modes(self, id: int, *, timeout: Optional[float] = None) -> Tuple[Union[ReaderMode, int], ...]:
        """The modes of the four readers (ReaderMode members)."""
        return self._drive(self._g_reader_modes(id, timeout))  # type: ignore[no-any-return]

    def get_version(self, id: int, *, timeout: Optional[float] = None) -> int:
        """The firmware version word."""
        return self._drive(self._g_version(id, timeout))  # type: ignore[no-any-return]

    def get_time(self, id: int, *, timeout: Optional[float] = None) -> _dt.datetime:
        """The controller's clock, an aware datetime in this computer's time zone
        (the controller keeps local time)."""
        return self._drive(self._g_time(id, timeout))  # type: ignore[no-any-return]

    def get_cells(self, id: int, first: int = 1, count: int = 1, *, timeout: Optional[float] = None
                  ) -> List[CellEvent]:
        """Cells ``first`` .. ``first + count - 1`` (numbered from 1), fewer where the table ends."""
        return self._drive(self._g_cells(id, first, count, timeout))  # type: ignore[no-any-return]

    def get_events(self, id: int, start_sn: int, count: int = 1, *, timeout: Optional[float] = None
                   ) -> List[JournalEvent]:
        """Journal records from serial number ``start_sn`` on (across the 16-bit wrap), fewer where the journal ends."""
        return self._drive(self._g_events(id, start_sn, count, timeout))  # type: ignore[no-any-return]

    def get_holidays(self, id: int, h_num: int = ALL, *, timeout: Optional[float] = None) -> List[HolidayEvent]:
        """One holiday (0-based number), or all of them with ALL."""
        return self._drive(self._g_table("GetHolidays", id, h_num, HolidayEvent, timeout))  # type: ignore[no-any-return]

    def get_time_zone(self, id: int, tz_num: int, *, timeout: Optional[float] = None) -> List[TimeZoneEvent]:
        """One time zone (0-based), or a block of them with 252..255."""
        return self._drive(self._g_table("GetTimeZone", id, tz_num, TimeZoneEvent, timeout))  # type: ignore[no-any-return]

    def get_rdr_cfg(self, id: int, rdr_num: int = ALL, *, timeout: Optional[float] = None) -> List[RdrCfgEvent]:
        """One reader's settings (0-based), or every reader's with ALL."""
        return self._drive(self._g_table("GetRdrCfg", id, rdr_num, RdrCfgEvent, timeout))  # type: ignore[no-any-return]

    def get_cfg(self, id: int, *, timeout: Optional[float] = None) -> CfgEvent:
        """The controller's parameters."""
        return self._drive(self._one("GetCfg", id, (), CfgEvent, timeout))  # type: ignore[no-any-return]

    def get_net_cfg(self, id: int, *, timeout: Optional[float] = None) -> NetCfgEvent:
        """The network settings."""
        return self._drive(self._one("GetNetCfg", id, (), NetCfgEvent, timeout))  # type: ignore[no-any-return]

    def get_link(self, id: int, link_num: int = ALL, *, timeout: Optional[float] = None) -> List[LinkEvent]:
        """One event link (0-based), or all of them with ALL."""
        return self._drive(self._g_table("GetLink", id, link_num, LinkEvent, timeout))  # type: ignore[no-any-return]

    def get_locat(self, id: int, cell_num: int, *, timeout: Optional[float] = None) -> int:
        """The area the holder of a cell is in."""
        return self._drive(self._g_locat(id, cell_num, timeout))  # type: ignore[no-any-return]

    def get_auth(self, id: int, auth_num: int = ALL, *, timeout: Optional[float] = None) -> List[AuthEvent]:
        """One authorization slot (0-based), or all of them with ALL."""
        return self._drive(self._g_table("GetAuth", id, auth_num, AuthEvent, timeout))  # type: ignore[no-any-return]

    def get_ip_list(self, id: int, *, timeout: Optional[float] = None) -> Tuple[str, ...]:
        """The eight addresses of the IP list."""
        return self._drive(self._g_ip_list(id, timeout))  # type: ignore[no-any-return]

    # ------------------------------------------------------------ journal follower
    def _follow_gen(self, id: int, since_sn: Optional[int], timeout: Optional[float],
                    on_lost: Optional[Callable[[int, int], None]]) -> Generator[Optional[JournalEvent], None, None]:
        if since_sn is not None:
            _check("since_sn", since_sn, 0, 65535)
        end = None if timeout is None else time.monotonic() + timeout
        follower = JournalFollower()
        positioned = since_sn is not None
        if positioned:
            follower.set_last(int(since_sn), True)  # type: ignore[arg-type]
        states = _Waiter(self, id, (StateEvent,), -1)
        block = _Waiter(self, id, (JournalEvent,), _REQUEST_CODES["GetEvents"])
        self._waiters += [states, block]
        try:
            while end is None or time.monotonic() < end:
                if not states.complete:
                    yield None
                    continue
                st = states.take()[-1]
                assert isinstance(st, StateEvent)
                if not positioned:
                    # Without a position only what comes after the first look is new.
                    empty = st.first_event == 0 and st.last_event == 0
                    follower.set_last(-1 if empty else st.last_event, not empty)
                    positioned = True
                step: Step = follower.on_state(st.first_event, st.last_event, _BLOCK)
                if step.lost and on_lost is not None:
                    on_lost(step.lost_after, step.lost_next)
                if step.start < 0:
                    continue
                block.take()
                block.error = None
                self._call("GetEvents", id, step.start, step.count)
                # States come again only once the block is answered or given up.
                while not block.complete and not states.items and (end is None or time.monotonic() < end):
                    yield None
                for ev in block.take():
                    if isinstance(ev, JournalEvent) and follower.accept(ev.sn):
                        yield ev
                block.error = None
        finally:
            self._waiters.remove(states)
            self._waiters.remove(block)

    def follow_events(self, id: int, since_sn: Optional[int] = None, *, timeout: Optional[float] = None,
                      on_lost: Optional[Callable[[int, int], None]] = None) -> Iterator[JournalEvent]:
        """Yields the controller's journal records as they come, each once, in order.

        ``since_sn``: begin after that serial number (None: with the records
        written after the first status). Follows across the 16-bit wrap and
        goes on where it stood after a lost link. ``timeout``: stop after
        that many seconds (None: never; break out of the loop to stop).
        ``on_lost(after, next)`` is told when records left the journal
        before they could be read.
        """
        gen = self._follow_gen(id, since_sn, timeout, on_lost)
        try:
            for ev in gen:
                if ev is None:
                    self._read_step()
                else:
                    yield ev
        finally:
            gen.close()

    # ------------------------------------------------------------ events
    @overload
    def on(self, kind: Union[type[E], str, None], callback: Callback) -> Callback: ...

    @overload
    def on(self, kind: Union[type[E], str, None] = None) -> Callable[[Callback], Callback]: ...

    def on(self, kind: Any = None, callback: Optional[Callback] = None) -> Any:
        """Calls ``callback(event)`` for every event of ``kind`` (a class, a name like "OnCell", or None: all).

        Without a callback it is a decorator. Callbacks run inside
        :meth:`tick` / :meth:`pump`; they may call members of the object.
        An exception in a callback is raised from the tick that ran it.
        """
        if isinstance(kind, str):
            if kind not in BY_NAME:
                raise ValueError(f"no event {kind!r}")
            kind = BY_NAME[kind]

        def register(cb: Callback) -> Callback:
            self._callbacks.append((kind, cb))
            return cb

        return register(callback) if callback else register

    def off(self, callback: Callback) -> None:
        """Removes every registration of callback."""
        self._callbacks = [(k, cb) for k, cb in self._callbacks if cb is not callback]

    def _fire(self, dispid: int, args: list[Any]) -> None:
        try:
            event = make_event(dispid, args)
            if event is None:
                return
            self._queue.append(event)
            for w in list(self._waiters):
                w.offer(event)
            self._firing += 1
            try:
                for kind, cb in list(self._callbacks):
                    if kind is None or isinstance(event, kind):
                        cb(event)
            finally:
                self._firing -= 1
        except BaseException as e:  # kept for the caller of the tick
            self._errors.append(e)

    def _raise_callback_error(self) -> None:
        if self._errors:
            first = self._errors[0]
            self._errors.clear()
            raise first

    def tick(self) -> None:
        """One tick from the caller's loop; events fire during it.

        With the own timer on, runs the timers that are due instead.
        """
        if self._obj is not None and self.own_timer:
            self.pump(0)
        else:
            self.timer_tick()

    def pump(self, timeout: float = 0) -> int:
        """Runs the server's own timer for up to ``timeout`` seconds (until a timer fires)."""
        try:
            n = int(self._com.dll.VcomPumpMessages(max(0, int(timeout * 1000))))
        finally:
            self._ticks += 1
        self._raise_callback_error()
        return n

    def timer_fd(self) -> int:
        """A descriptor readable while a timer of this thread is due (for select/asyncio)."""
        return int(self._com.dll.VcomTimerFd())

    def pending(self) -> list[Event]:
        """Takes the queued events without ticking."""
        out = list(self._queue)
        self._queue.clear()
        return out

    def events(self, timeout: Optional[float] = 5.0, *, kind: Union[type[E], str, None] = None) -> Iterator[Event]:
        """Yields events as they arrive, ticking in between, for ``timeout`` seconds (None: forever).

        ``kind`` keeps only events of that class (others are dropped from
        the queue). Breaking out of the loop stops ticking.
        """
        wanted: Optional[Type[Event]] = BY_NAME[kind] if isinstance(kind, str) else kind
        end = None if timeout is None else time.monotonic() + timeout
        while True:
            while self._queue:
                ev = self._queue.popleft()
                if wanted is None or isinstance(ev, wanted):
                    yield ev
            if end is not None and time.monotonic() >= end:
                return
            self._step(end)

    def _read_step(self) -> None:
        # Reads leave the queue alone, so they pace themselves.
        if self.own_timer:
            self.pump(0.1)
        else:
            self.timer_tick()
            if self.tick_interval > 0:
                time.sleep(self.tick_interval)

    def _step(self, end: Optional[float]) -> None:
        if self.own_timer:
            left = 0.1 if end is None else max(0.0, min(0.1, end - time.monotonic()))
            self.pump(left)
        else:
            self.timer_tick()
            if not self._queue and self.tick_interval > 0:
                delay = self.tick_interval if end is None else min(self.tick_interval, max(0.0, end - time.monotonic()))
                time.sleep(delay)

    def wait_for(self, kind: Union[type[E], str, None] = None, predicate: Optional[Callable[[Any], bool]] = None,
                 timeout: float = 5.0) -> Any:
        """Ticks until an event of ``kind`` matching ``predicate`` arrives and returns it.

        Other events stay delivered to callbacks but are taken from the
        queue. Raises TimeoutError when none arrives in time.
        """
        for ev in self.events(timeout, kind=kind):
            if predicate is None or predicate(ev):
                return ev
        name = kind if isinstance(kind, str) else getattr(kind, "__name__", "event")
        raise TimeoutError(f"no {name} within {timeout} s")
