"""On first use, with the server not registered, the package registers it in
the user's registry (as vartek-regsvr does) and the object is created."""
from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import Simulator, need

ROOT = Path(__file__).resolve().parent.parent

# Creates the object by its ProgID, polls controller a and asks its version.
PROBE = """
import sys, socket, vartek
with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
try:
    c = vartek.Control()
except vartek.VartekError as e:
    print("error", e)
    sys.exit(0)
with c:
    c.configure(local_address="127.0.0.1", base_port=port, port_range=1)
    c.add(1, udp="127.0.0.2:" + sys.argv[1])
    c.max_tick = 100
    c.start()
    c.wait_for(vartek.CommEvent, lambda e: e.online, timeout=10)
    c.get_version(1)
    print("version", c.wait_for(vartek.VersionEvent, timeout=10).version)
"""

def installed() -> bool:
    import ctypes
    try:
        ctypes.CDLL("libVartekControl.so.1")
        return True
    except OSError:
        return False


# An installed server comes before the folders of VARTEK_LIBRARY_PATH.
pytestmark = pytest.mark.skipif(installed(), reason="the server is installed on this machine")

CLSID = "{5F2A9D64-E07C-4A1B-8D35-B9C6107E2F48}"


def run_probe(registry: Path, port: int, com_library: str | None, library_path: str | None) -> str:
    env = {k: v for k, v in os.environ.items()
           if k not in ("LD_LIBRARY_PATH", "VARTEK_COM_LIBRARY", "VARTEK_LIBRARY_PATH", "VARTEK_CONTROL_MODULE")}
    env.update(VARTEK_REGISTRY_DIR=str(registry), PYTHONPATH=str(ROOT))
    if com_library:
        env["VARTEK_COM_LIBRARY"] = com_library
    if library_path:
        env["VARTEK_LIBRARY_PATH"] = library_path
    out = subprocess.run([sys.executable, "-c", PROBE, str(port)], env=env, capture_output=True, text=True,
                         timeout=60)
    assert out.returncode == 0, out.stderr
    return out.stdout.strip()


def registered_module(registry: Path) -> str | None:
    """The server module the registry names for the class, if any."""
    hive = registry / "HKEY_CLASSES_ROOT.hive"
    if not hive.exists():
        return None
    section = None
    for line in hive.read_text().splitlines():
        if line.startswith("["):
            section = line.strip("[]")
        elif section == f"CLSID\\{CLSID}\\InprocServer32" and line.startswith("@="):
            return line[2:].strip('"')
    return None


def test_the_server_registers_itself_on_first_use(tmp_path: Path) -> None:
    built_com = Path(need("VARTEK_COM_LIBRARY")).resolve()
    built_server = Path(need("VARTEK_CONTROL_MODULE")).resolve()
    # As the packages have them: both libraries under their versioned names.
    packaged = tmp_path / "lib"
    packaged.mkdir()
    (packaged / "libvartekcom.so.1").symlink_to(built_com)
    (packaged / "libVartekControl.so.1").symlink_to(built_server)
    # The COM layer without any server module beside it.
    alone = tmp_path / "alone"
    alone.mkdir()
    (alone / "libvartekcom.so.1").symlink_to(built_com)

    sim = Simulator()
    try:
        version = str(sim.json("get a version")["Version"])
        cases = [
            # name, COM layer, VARTEK_LIBRARY_PATH, module registered
            ("server beside the named COM layer", str(packaged / "libvartekcom.so.1"), None,
             str(packaged / "libVartekControl.so.1")),
            ("both in a folder of VARTEK_LIBRARY_PATH", None, str(packaged),
             str(packaged / "libVartekControl.so.1")),
            ("the server in another folder of VARTEK_LIBRARY_PATH", str(alone / "libvartekcom.so.1"),
             os.pathsep.join([str(alone), str(packaged)]), str(packaged / "libVartekControl.so.1")),
        ]
        for name, com, path, module in cases:
            registry = tmp_path / ("registry-" + name.replace(" ", "-"))
            registry.mkdir()
            assert registered_module(registry) is None
            assert run_probe(registry, sim.port_a, com, path) == "version " + version, name
            assert registered_module(registry) == module, name
            # Registered once: the next run finds the entry as it is.
            before = (registry / "HKEY_CLASSES_ROOT.hive").stat().st_mtime_ns
            assert run_probe(registry, sim.port_a, com, path) == "version " + version, name
            assert (registry / "HKEY_CLASSES_ROOT.hive").stat().st_mtime_ns == before, name
    finally:
        sim.stop()


def test_no_server_module_to_register_says_what_to_do(tmp_path: Path) -> None:
    alone = tmp_path / "alone"
    alone.mkdir()
    (alone / "libvartekcom.so.1").symlink_to(Path(need("VARTEK_COM_LIBRARY")).resolve())
    registry = tmp_path / "registry"
    registry.mkdir()
    text = run_probe(registry, 1, str(alone / "libvartekcom.so.1"), str(alone))
    assert text.startswith("error VartekControl.VartekEasyInterface is not registered"), text
    assert "vartek-regsvr" in text
    assert registered_module(registry) is None
