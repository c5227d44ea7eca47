"""The COM layer is found without LD_LIBRARY_PATH: beside the module,
installed, then in the folders of VARTEK_LIBRARY_PATH."""
from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import need

ROOT = Path(__file__).resolve().parent.parent

# Prints the file the package loads as COM layer, or the error's text.
PROBE = """
import vartek.control as c
try:
    print("loaded", c.Control._load_com(None, None).path)
except c.VartekError as e:
    print("error", e)
"""


def installed() -> bool:
    import ctypes
    try:
        ctypes.CDLL("libvartekcom.so.1")
        return True
    except OSError:
        return False


def probe(library_path: str | None) -> str:
    env = {k: v for k, v in os.environ.items()
           if k not in ("LD_LIBRARY_PATH", "VARTEK_COM_LIBRARY", "VARTEK_LIBRARY_PATH")}
    if library_path is not None:
        env["VARTEK_LIBRARY_PATH"] = library_path
    env["PYTHONPATH"] = str(ROOT)
    out = subprocess.run([sys.executable, "-c", PROBE], env=env, capture_output=True, text=True, timeout=30)
    assert out.returncode == 0, out.stderr
    return out.stdout.strip()


@pytest.mark.skipif(installed(), reason="an installed COM layer comes before VARTEK_LIBRARY_PATH")
def test_the_com_layer_comes_from_the_folders_of_vartek_library_path(tmp_path: Path) -> None:
    built = Path(need("VARTEK_COM_LIBRARY")).resolve()
    # A folder holding only the versioned name, as the packages have it.
    versioned = tmp_path / "lib"
    versioned.mkdir()
    (versioned / "libvartekcom.so.1").symlink_to(built)
    empty = tmp_path / "empty"
    empty.mkdir()
    cases = [
        (str(versioned), f"loaded {versioned / 'libvartekcom.so.1'}"),
        (os.pathsep.join([str(empty), "", str(versioned)]), f"loaded {versioned / 'libvartekcom.so.1'}"),
        # A build tree's folder: the link name will do.
        (str(built.parent), "loaded " + str(built.parent / "libvartekcom.so.1")),
    ]
    for library_path, expected in cases:
        assert probe(library_path) == expected, library_path
    # Nowhere to be found: the message says what to do.
    for library_path in (None, str(empty)):
        text = probe(library_path)
        assert text.startswith("error cannot load the COM layer libvartekcom.so.1"), text
        assert "VARTEK_LIBRARY_PATH" in text
