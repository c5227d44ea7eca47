"""Registration of the automation server on first use.

A fresh installation has the server's module but no registry entry for it:
each user registers it once (``vartek-regsvr``). The package does the same
for the user the first time the object cannot be created because the class
is not registered: it loads the server module and calls its
DllRegisterServer, which writes the ProgID and the module's path into the
user's registry (``$VARTEK_REGISTRY_DIR``, by default
``~/.config/Norvix/registry``).
"""
from __future__ import annotations

import ctypes
import os
from typing import Optional

SERVER_LIBRARY = "libVartekControl.so.1"

# What the COM layer answers for a ProgID or class it does not know.
CO_E_CLASSSTRING = 0x800401F3
REGDB_E_CLASSNOTREG = 0x80040154
NOT_REGISTERED = frozenset({CO_E_CLASSSTRING, REGDB_E_CLASSNOTREG})


def not_registered(hr: int) -> bool:
    return (hr & 0xFFFFFFFF) in NOT_REGISTERED


def register_server(candidates: list[str]) -> tuple[Optional[str], list[str]]:
    """Registers the first server module of ``candidates`` that loads and
    registers itself. Returns the module registered (None if none did) and
    what went wrong with each one tried."""
    errors: list[str] = []
    for c in candidates:
        if os.sep in c and not os.path.exists(c):
            continue
        # A path is loaded as that file; a bare name is found by the loader,
        # and the module registers the path it was found at.
        name = os.path.abspath(c) if os.sep in c else c
        try:
            dll = ctypes.CDLL(name, mode=os.RTLD_NOW | ctypes.RTLD_LOCAL)
        except OSError as e:
            errors.append(str(e))
            continue
        entry = dll.DllRegisterServer
        entry.restype = ctypes.c_int32
        entry.argtypes = []
        hr = int(entry()) & 0xFFFFFFFF
        if hr & 0x80000000 == 0:
            return name, errors
        errors.append(f"{name}: DllRegisterServer failed with 0x{hr:08X}")
    return None, errors
