"""The in-tree build backend packs the whole package without any download."""
from __future__ import annotations

import base64
import hashlib
import importlib.util
import tarfile
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def backend():
    spec = importlib.util.spec_from_file_location("vartek_build", ROOT / "_build" / "vartek_build.py")
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)  # type: ignore[union-attr]
    return mod


def test_wheel_holds_every_module_with_a_true_record(tmp_path: Path) -> None:
    b = backend()
    assert b.get_requires_for_build_wheel() == []
    name = b.build_wheel(str(tmp_path))
    assert name == "vartek-0.1.0-py3-none-any.whl"
    with zipfile.ZipFile(tmp_path / name) as z:
        names = set(z.namelist())
        modules = {f"vartek/{p.name}" for p in (ROOT / "vartek").iterdir() if p.suffix == ".py"}
        assert modules | {"vartek/py.typed"} <= names
        assert not any("__pycache__" in n for n in names)
        record = z.read("vartek-0.1.0.dist-info/RECORD").decode().splitlines()
        for line in record:
            path, digest, size = line.rsplit(",", 2)
            if not digest:
                continue
            data = z.read(path)
            assert int(size) == len(data)
            assert digest == "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        assert "Name: vartek" in z.read("vartek-0.1.0.dist-info/METADATA").decode()


def test_sdist_rebuilds(tmp_path: Path) -> None:
    name = backend().build_sdist(str(tmp_path))
    with tarfile.open(tmp_path / name) as t:
        names = t.getnames()
    assert "vartek-0.1.0/pyproject.toml" in names and "vartek-0.1.0/_build/vartek_build.py" in names
    assert "vartek-0.1.0/vartek/control.py" in names and "vartek-0.1.0/PKG-INFO" in names
