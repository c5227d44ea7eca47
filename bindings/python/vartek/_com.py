"""The binary interface of the COM layer (libvartekcom.so) and of the
automation server's dual interface, as ctypes declarations.

Everything here follows the published client header: the vtable of
IVartekEasyInterface in slot order, the structures with their x86-64 layout,
BSTRs allocated by the COM layer so that the server can free them.
"""
from __future__ import annotations

import ctypes
import os
import uuid
from ctypes import (POINTER, Structure, Union, byref, c_double, c_int32, c_int64, c_uint16, c_uint32, c_void_p,
                    c_char_p)
from typing import Any, Callable, Optional

HRESULT = c_int32
LONG = c_int32
DATE = c_double
BSTR = c_void_p

S_OK = 0
DISP_E_EXCEPTION = 0x80020009
E_NOINTERFACE = 0x80004002
E_POINTER = 0x80004003
CLSCTX_INPROC_SERVER = 0x1

VT_EMPTY, VT_I2, VT_I4, VT_R4, VT_R8, VT_DATE, VT_BSTR, VT_BOOL = 0, 2, 3, 4, 5, 7, 8, 11
VT_UI1, VT_UI2, VT_UI4, VT_INT, VT_UINT = 17, 18, 19, 22, 23

HKEY_LOCAL_MACHINE = 0x80000002
KEY_ALL_ACCESS = 0xF003F
REG_SZ = 1
REG_DWORD = 4

PROGID = "VartekControl.VartekEasyInterface"


def hresult(value: int) -> int:
    """An HRESULT as the unsigned 32-bit number it is usually written as."""
    return value & 0xFFFFFFFF


class GUID(Structure):
    _fields_ = [("Data1", c_uint32), ("Data2", c_uint16), ("Data3", c_uint16), ("Data4", ctypes.c_ubyte * 8)]

    @classmethod
    def parse(cls, text: str) -> "GUID":
        return cls.from_buffer_copy(uuid.UUID(text).bytes_le)

    def __str__(self) -> str:
        return "{" + str(uuid.UUID(bytes_le=bytes(self))).upper() + "}"

    def __eq__(self, other: object) -> bool:
        return isinstance(other, GUID) and bytes(self) == bytes(other)

    __hash__ = None  # type: ignore[assignment]


IID_IUnknown = GUID.parse("00000000-0000-0000-C000-000000000046")
IID_IDispatch = GUID.parse("00020400-0000-0000-C000-000000000046")
IID_IConnectionPointContainer = GUID.parse("B196B284-BAB4-101A-B69C-00AA00341D07")
IID_IVartekEasyInterface = GUID.parse("A0B7C2D9-5E13-4B6F-9A28-71C3E0F45D8B")
DIID_IVartekEasyInterfaceEvents = GUID.parse("C95E0A31-27B8-4D4C-B6F1-0E83D2A7596C")
CLSID_VartekEasyInterface = GUID.parse("5F2A9D64-E07C-4A1B-8D35-B9C6107E2F48")


class _VariantValue(Union):
    _fields_ = [("lVal", c_int32), ("llVal", c_int64), ("dblVal", c_double), ("fltVal", ctypes.c_float),
                ("iVal", ctypes.c_int16), ("bVal", ctypes.c_ubyte), ("uiVal", c_uint16), ("ulVal", c_uint32),
                ("ptr", c_void_p), ("record", c_void_p * 2)]


class VARIANT(Structure):
    _fields_ = [("vt", c_uint16), ("wReserved1", c_uint16), ("wReserved2", c_uint16), ("wReserved3", c_uint16),
                ("value", _VariantValue)]


class DISPPARAMS(Structure):
    _fields_ = [("rgvarg", POINTER(VARIANT)), ("rgdispidNamedArgs", POINTER(c_int32)), ("cArgs", c_uint32),
                ("cNamedArgs", c_uint32)]


assert ctypes.sizeof(VARIANT) == 24 and ctypes.sizeof(DISPPARAMS) == 24 and ctypes.sizeof(GUID) == 16


def _method(restype: Any, *argtypes: Any) -> Any:
    return ctypes.CFUNCTYPE(restype, c_void_p, *argtypes)


# IUnknown, IDispatch: slots 0..6.
_QI = _method(HRESULT, POINTER(GUID), POINTER(c_void_p))
_ADDREF = _method(c_uint32)
_RELEASE = _method(c_uint32)
_GETTYPEINFOCOUNT = _method(HRESULT, POINTER(c_uint32))
_GETTYPEINFO = _method(HRESULT, c_uint32, c_uint32, POINTER(c_void_p))
_GETIDSOFNAMES = _method(HRESULT, POINTER(GUID), c_void_p, c_uint32, c_uint32, POINTER(c_int32))
_INVOKE = _method(HRESULT, c_int32, POINTER(GUID), c_uint32, c_uint16, POINTER(DISPPARAMS), POINTER(VARIANT),
                  c_void_p, POINTER(c_uint32))

_L, _D, _B, _PL = "l", "d", "b", "p"
_CTYPE = {_L: LONG, _D: DATE, _B: BSTR, _PL: POINTER(LONG)}

# IVartekEasyInterface members in vtable order (slot 7 on), with the kinds of
# their arguments after This.
MEMBERS: list[tuple[str, str]] = [
    ("get_Active", "p"), ("put_Active", "l"),
    ("get_Interval", "p"), ("put_Interval", "l"),
    ("get_OwnTimer", "p"), ("put_OwnTimer", "l"),
    ("TimerTick", ""),
    ("CreateVartek", "llllbb"),
    ("CreatePollers", ""),
    ("Clear", ""),
    ("Flush", "l"),
    ("GetEvents", "lll"),
    ("AccessControl", "llll"),
    ("MaskInputs", "lllll"),
    ("RelayControl", "llll"),
    ("SetRdrModes", "lllll"),
    ("GetCells", "lll"),
    ("SetCell", "llllddllllll"),
    ("GetTime", "l"),
    ("SetTime", "ld"),
    ("GetHolidays", "ll"),
    ("SetHoliday", "llld"),
    ("GetTimeZone", "ll"),
    ("SetTimeZone", "l" * 26),
    ("GetRdrCfg", "ll"),
    ("SetRdrCfg", "l" * 10),
    ("GetCfg", "l"),
    ("SetCfg", "l" * 14),
    ("GetNetCfg", "l"),
    ("SetNetCfg", "lbblll"),
    ("GetLink", "ll"),
    ("SetLink", "l" * 8),
    ("GetLocat", "ll"),
    ("SetLocat", "lll"),
    ("GetAuth", "ll"),
    ("SetAuth", "lllb"),
    ("GetIPList", "l"),
    ("SetIPList", "l" + "b" * 8),
    ("Restart", "ll"),
    ("IsOnline", "lp"),
    ("get_MaxError", "p"), ("put_MaxError", "l"),
    ("get_MaxConnect", "p"), ("put_MaxConnect", "l"),
    ("get_MaxTick", "p"), ("put_MaxTick", "l"),
    ("GetVersion", "l"),
]
assert len(MEMBERS) == 47

SLOTS = {name: 7 + i for i, (name, _) in enumerate(MEMBERS)}
PROTOTYPES = {name: _method(HRESULT, *(_CTYPE[k] for k in kinds)) for name, kinds in MEMBERS}
KINDS = dict(MEMBERS)


def slot(obj: int, index: int, prototype: Any) -> Any:
    """The function in vtable slot index of the interface pointer obj."""
    vtbl = ctypes.cast(obj, POINTER(c_void_p))[0]
    return prototype(ctypes.cast(vtbl, POINTER(c_void_p))[index])


def add_ref(obj: int) -> int:
    return int(slot(obj, 1, _ADDREF)(obj))


def release(obj: int) -> int:
    return int(slot(obj, 2, _RELEASE)(obj))


def query_interface(obj: int, iid: GUID) -> tuple[int, Optional[int]]:
    out = c_void_p()
    hr = slot(obj, 0, _QI)(obj, byref(iid), byref(out))
    return hresult(hr), out.value


class ComLibrary:
    """The COM layer's exported functions (one instance per loaded library)."""

    def __init__(self, path: str):
        # RTLD_GLOBAL: the server module, loaded later, binds to this very
        # copy (same allocator, same error-information slot).
        self.path = path
        self.dll = ctypes.CDLL(path, mode=os.RTLD_NOW | ctypes.RTLD_GLOBAL)
        d = self.dll
        d.SysAllocStringLen.restype = BSTR
        d.SysAllocStringLen.argtypes = [c_void_p, c_uint32]
        d.SysFreeString.restype = None
        d.SysFreeString.argtypes = [BSTR]
        d.SysStringLen.restype = c_uint32
        d.SysStringLen.argtypes = [BSTR]
        d.SetErrorInfo.restype = HRESULT
        d.SetErrorInfo.argtypes = [c_uint32, c_void_p]
        d.GetErrorInfo.restype = HRESULT
        d.GetErrorInfo.argtypes = [c_uint32, POINTER(c_void_p)]
        d.CLSIDFromProgID.restype = HRESULT
        d.CLSIDFromProgID.argtypes = [c_void_p, POINTER(GUID)]
        d.CoCreateInstance.restype = HRESULT
        d.CoCreateInstance.argtypes = [POINTER(GUID), c_void_p, c_uint32, POINTER(GUID), POINTER(c_void_p)]
        d.VcomPumpMessages.restype = ctypes.c_int
        d.VcomPumpMessages.argtypes = [c_uint32]
        d.VcomTimerFd.restype = ctypes.c_int
        d.VcomTimerFd.argtypes = []
        d.RegCreateKeyEx.restype = LONG
        d.RegCreateKeyEx.argtypes = [c_void_p, c_char_p, c_uint32, c_char_p, c_uint32, c_uint32, c_void_p,
                                     POINTER(c_void_p), POINTER(c_uint32)]
        d.RegSetValueEx.restype = LONG
        d.RegSetValueEx.argtypes = [c_void_p, c_char_p, c_uint32, c_uint32, c_void_p, c_uint32]
        d.RegDeleteValue.restype = LONG
        d.RegDeleteValue.argtypes = [c_void_p, c_char_p]
        d.RegCloseKey.restype = LONG
        d.RegCloseKey.argtypes = [c_void_p]

    # ---- strings
    def alloc_bstr(self, text: str) -> int:
        data = text.encode("utf-16-le")
        buf = ctypes.create_string_buffer(data, len(data) + 2)
        b = self.dll.SysAllocStringLen(buf, len(data) // 2)
        if not b:
            raise MemoryError("SysAllocStringLen failed")
        return int(b)

    def free_bstr(self, b: Optional[int]) -> None:
        if b:
            self.dll.SysFreeString(b)

    def read_bstr(self, b: Optional[int]) -> str:
        if not b:
            return ""
        n = self.dll.SysStringLen(b)
        return ctypes.string_at(b, n * 2).decode("utf-16-le", errors="replace")

    def olestr(self, text: str) -> "ctypes.Array[ctypes.c_char]":  # a NUL-terminated UTF-16 buffer
        return ctypes.create_string_buffer(text.encode("utf-16-le") + b"\0\0")

    # ---- error information
    def clear_error_info(self) -> None:
        self.dll.SetErrorInfo(0, None)

    def take_error_info(self) -> tuple[str, str, Optional[GUID]]:
        """Description, source and GUID of the thread's error information (cleared)."""
        info = c_void_p()
        if self.dll.GetErrorInfo(0, byref(info)) != S_OK or not info.value:
            return "", "", None
        p = info.value
        try:
            guid = GUID()
            get_guid = slot(p, 3, _method(HRESULT, POINTER(GUID)))
            if get_guid(p, byref(guid)) != S_OK:
                guid = None  # type: ignore[assignment]
            texts = []
            for index in (4, 5):  # GetSource, GetDescription
                b = c_void_p()
                slot(p, index, _method(HRESULT, POINTER(c_void_p)))(p, byref(b))
                texts.append(self.read_bstr(b.value))
                self.free_bstr(b.value)
            return texts[1], texts[0], guid
        finally:
            release(p)

    # ---- registry of the COM layer
    def set_machine_values(self, key: str, values: dict[str, Optional[int | str]]) -> None:
        """Sets (or, for None, deletes) values of a HKEY_LOCAL_MACHINE key."""
        hkey = c_void_p()
        rc = self.dll.RegCreateKeyEx(c_void_p(HKEY_LOCAL_MACHINE), key.encode(), 0, None, 0, KEY_ALL_ACCESS, None,
                                     byref(hkey), None)
        if rc != 0:
            raise OSError(rc, f"cannot open registry key {key}")
        try:
            for name, value in values.items():
                if value is None:
                    rc = self.dll.RegDeleteValue(hkey, name.encode())
                    rc = 0 if rc == 2 else rc  # ERROR_FILE_NOT_FOUND: already gone
                elif isinstance(value, int):
                    data = ctypes.c_uint32(value)
                    rc = self.dll.RegSetValueEx(hkey, name.encode(), 0, REG_DWORD, byref(data), 4)
                else:
                    raw = value.encode() + b"\0"
                    rc = self.dll.RegSetValueEx(hkey, name.encode(), 0, REG_SZ, raw, len(raw))
                if rc != 0:
                    raise OSError(rc, f"cannot set registry value {key}\\{name}")
        finally:
            self.dll.RegCloseKey(hkey)


class EventSink:
    """An IDispatch written in Python that the server's connection point calls.

    handler(dispid, args) gets the arguments in parameter order (the server
    passes them last first) as Python values: int, float (dates stay
    automation dates here) or str. Its return value is ignored; it must not
    raise (the caller catches and keeps exceptions itself).
    """

    def __init__(self, com: ComLibrary, handler: Callable[[int, list[Any]], None]):
        self._com = com
        self._handler = handler
        self._refs = 1
        self._funcs = (
            _QI(self._query_interface), _ADDREF(self._add_ref), _RELEASE(self._release),
            _GETTYPEINFOCOUNT(self._get_type_info_count), _GETTYPEINFO(self._get_type_info),
            _GETIDSOFNAMES(self._get_ids_of_names), _INVOKE(self._invoke),
        )
        self._vtbl = (c_void_p * 7)(*(ctypes.cast(f, c_void_p) for f in self._funcs))
        self._obj = (c_void_p * 1)(ctypes.addressof(self._vtbl))
        self.pointer = ctypes.addressof(self._obj)

    def _query_interface(self, this: int, riid: Any, ppv: Any) -> int:
        if not ppv:
            return E_POINTER - (1 << 32)
        iid = riid.contents
        if iid in (IID_IUnknown, IID_IDispatch, DIID_IVartekEasyInterfaceEvents):
            ppv[0] = self.pointer
            self._refs += 1
            return S_OK
        ppv[0] = None
        return E_NOINTERFACE - (1 << 32)

    def _add_ref(self, this: int) -> int:
        self._refs += 1
        return self._refs

    def _release(self, this: int) -> int:
        # The Python object owns the memory; it outlives every reference the
        # server holds because the Control keeps it until the object is gone.
        self._refs = max(0, self._refs - 1)
        return self._refs

    def _get_type_info_count(self, this: int, n: Any) -> int:
        if n:
            n[0] = 0
        return S_OK

    def _get_type_info(self, this: int, i: int, lcid: int, pp: Any) -> int:
        return 0x80004001 - (1 << 32)  # E_NOTIMPL

    def _get_ids_of_names(self, this: int, riid: Any, names: Any, count: int, lcid: int, ids: Any) -> int:
        return 0x80004001 - (1 << 32)

    def _invoke(self, this: int, dispid: int, riid: Any, lcid: int, flags: int, params: Any, result: Any,
                excep: Any, argerr: Any) -> int:
        try:
            args: list[Any] = []
            if params:
                p = params.contents
                for i in range(p.cArgs - 1, -1, -1):
                    args.append(self._value(p.rgvarg[i]))
            self._handler(dispid, args)
        except BaseException:  # noqa: BLE001 - nothing may unwind into C
            pass
        return S_OK

    def _value(self, v: VARIANT) -> Any:
        vt = v.vt
        if vt in (VT_I4, VT_INT):
            return int(v.value.lVal)
        if vt in (VT_R8, VT_DATE):
            return float(v.value.dblVal)
        if vt == VT_BSTR:
            return self._com.read_bstr(v.value.ptr)
        if vt in (VT_I2,):
            return int(v.value.iVal)
        if vt in (VT_UI4, VT_UINT):
            return int(v.value.ulVal)
        if vt == VT_UI2:
            return int(v.value.uiVal)
        if vt == VT_UI1:
            return int(v.value.bVal)
        if vt == VT_BOOL:
            return v.value.iVal != 0
        if vt == VT_R4:
            return float(v.value.fltVal)
        return None


def advise(obj: int, sink: EventSink) -> tuple[int, int]:
    """Connects sink to the object's event point: (connection point, cookie)."""
    hr, cpc = query_interface(obj, IID_IConnectionPointContainer)
    if hr != S_OK or not cpc:
        raise OSError(f"the object offers no connection points (0x{hr:08X})")
    try:
        cp = c_void_p()
        hr = hresult(slot(cpc, 4, _method(HRESULT, POINTER(GUID), POINTER(c_void_p)))(
            cpc, byref(DIID_IVartekEasyInterfaceEvents), byref(cp)))
        if hr != S_OK or not cp.value:
            raise OSError(f"FindConnectionPoint failed (0x{hr:08X})")
    finally:
        release(cpc)
    cookie = c_uint32()
    hr = hresult(slot(cp.value, 5, _method(HRESULT, c_void_p, POINTER(c_uint32)))(
        cp.value, sink.pointer, byref(cookie)))
    if hr != S_OK:
        release(cp.value)
        raise OSError(f"Advise failed (0x{hr:08X})")
    return cp.value, cookie.value


def unadvise(point: int, cookie: int) -> None:
    slot(point, 6, _method(HRESULT, c_uint32))(point, cookie)
    release(point)
