#!/usr/bin/env python3
"""live_capture.py VARTEK_SIM DISSECTOR WORKDIR

Talks to vartek-sim over loopback UDP (one controller on port 2048, one on
another port), records every datagram sent and received into a pcap file
(raw IPv4 packets: no capture rights needed) together with two foreign
datagrams on other ports, and checks what tshark with the dissector makes
of it: every frame decoded, each reply linked to its request both ways with
a response time, the foreign datagrams left alone.
"""
from __future__ import annotations

import os
import random
import select
import socket
import struct
import subprocess
import sys
import time

sim_exe, dissector, workdir = sys.argv[1:4]
failures: list[str] = []


def check(ok: bool, what: str) -> None:
    if not ok:
        failures.append(what)
        print("FAIL:", what)


# FCS-16 (RFC 1662): the frame carries the ones' complement, low byte first.
def fcs16(data: bytes) -> int:
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    return crc


def request(addr: int, code: int, data: bytes = b"") -> bytes:
    body = bytes([0xF1, addr]) + struct.pack("<H", 10 + len(data)) + bytes([code]) + bytes(10) + data
    frame = body + struct.pack("<H", fcs16(body) ^ 0xFFFF)
    packed = bytearray(frame[:1])
    for b in frame[1:]:
        packed += bytes([0xF3, b ^ 0xFF]) if b in (0xF1, 0xF2, 0xF3) else bytes([b])
    return bytes(packed)


class Recorder:
    """Datagrams as raw IPv4/UDP packets in a pcap file (LINKTYPE_RAW)."""

    def __init__(self) -> None:
        self.packets: list[tuple[float, bytes]] = []

    def add(self, src: tuple[str, int], dst: tuple[str, int], payload: bytes) -> int:
        udp = struct.pack("!HHHH", src[1], dst[1], 8 + len(payload), 0) + payload
        ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), len(self.packets) & 0xFFFF, 0x4000, 64, 17, 0,
                         socket.inet_aton(src[0]), socket.inet_aton(dst[0]))
        words = struct.unpack("!10H", ip)
        s = sum(words)
        s = (s & 0xFFFF) + (s >> 16)
        s = (s & 0xFFFF) + (s >> 16)
        ip = ip[:10] + struct.pack("!H", ~s & 0xFFFF) + ip[12:]
        self.packets.append((time.time(), ip + udp))
        return len(self.packets)  # tshark's frame number

    def write(self, path: str) -> None:
        with open(path, "wb") as f:
            f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 101))
            for ts, data in self.packets:
                sec = int(ts)
                f.write(struct.pack("<IIII", sec, int((ts - sec) * 1e6), len(data), len(data)))
                f.write(data)


def start_sim() -> tuple[subprocess.Popen, dict[str, tuple[str, int]]]:
    # Port 2048 on an address of its own in 127/8, so that runs side by side
    # do not collide; a few tries at most.
    for _ in range(5):
        host = "127.%d.%d.%d" % (random.randint(1, 254), random.randint(0, 254), random.randint(1, 254))
        proc = subprocess.Popen([sim_exe, "-c", f"udp={host}:2048,name=a,addr=3",
                                 "-c", "udp=127.0.0.1:0,name=b,addr=7", "--search-port", "off"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        assert proc.stdout is not None
        fd = proc.stdout.fileno()
        buf, lines, end = b"", [], time.monotonic() + 10
        while time.monotonic() < end:
            r, _, _ = select.select([fd], [], [], 0.2)
            if not r:
                continue
            chunk = os.read(fd, 4096)
            if not chunk:
                break
            buf += chunk
            *done, buf = buf.split(b"\n")
            lines += [d.decode().strip() for d in done]
            if "ready" in lines:
                ends = {}
                for line in lines:
                    for name in ("a", "b"):
                        if line.startswith(f"controller {name}"):
                            ip, port = line.rsplit(" ", 1)[-1].rsplit(":", 1)
                            ends[name] = (ip.split("=")[-1], int(port))
                return proc, ends
        proc.kill()
        proc.wait()
    sys.exit("vartek-sim did not start")


def main() -> int:
    proc, ends = start_sim()
    rec = Recorder()
    pairs: list[tuple[int, int]] = []   # request frame, reply frame
    requests: dict[tuple[str, int], int] = {}
    try:
        print("controllers:", ends)
        check(ends["a"][1] == 2048 and ends["b"][1] != 2048, f"ports: {ends}")
        host = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        host.bind(("127.0.0.1", 0))
        me = host.getsockname()
        # Both controllers asked at once, so that replies come in between
        # requests of the other conversation.
        for code in (0, 32, 8):  # Poll, GetVersion, GetTime
            for name, addr in (("a", 3), ("b", 7)):
                frame = request(addr, code)
                host.sendto(frame, ends[name])
                requests[ends[name]] = rec.add(me, ends[name], frame)
            for _ in range(2):
                r, _, _ = select.select([host], [], [], 3)
                if not r:
                    check(False, f"no reply to command {code}")
                    break
                data, frm = host.recvfrom(4096)
                pairs.append((requests.pop(frm), rec.add(frm, me, data)))

        # Not ours: plain text, and a frame-like datagram with a wrong FCS,
        # between two sockets on other ports.
        a = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        b = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        a.bind(("127.0.0.1", 0))
        b.bind(("127.0.0.1", 0))
        b.settimeout(3)
        bad = bytearray(request(1, 0))
        bad[-1] ^= 0x55
        foreign = []
        for payload in (b"hello, not a controller", bytes(bad)):
            a.sendto(payload, b.getsockname())
            data, frm = b.recvfrom(4096)
            foreign.append(rec.add(frm, b.getsockname(), data))
        for s in (host, a, b):
            s.close()
    finally:
        proc.terminate()
        proc.wait(timeout=10)

    pcap = os.path.join(workdir, "vartek-live.pcap")
    rec.write(pcap)
    check(len(pairs) == 6, f"6 exchanges, got {len(pairs)}")

    fields = ["frame.number", "udp.dstport", "vartek.cmd", "vartek.reply", "vartek.response_in",
              "vartek.response_to", "vartek.time"]
    cmd = ["tshark", "-n", "-2", "-r", pcap, "-X", "lua_script:" + dissector, "-T", "fields",
           "-E", "separator=/t"] + sum((["-e", f] for f in fields), [])
    out = subprocess.run(cmd, capture_output=True, text=True, timeout=120)
    check(out.returncode == 0, "tshark: " + out.stderr)
    rows = {int(r[0]): r for r in (line.split("\t") for line in out.stdout.splitlines()) if r and r[0]}
    check(len(rows) == len(rec.packets), f"{len(rec.packets)} packets, tshark read {len(rows)}")
    for req, rep in pairs:
        q, p = rows.get(req, [""] * 7), rows.get(rep, [""] * 7)
        check(q[2] != "" and q[3] == "", f"frame {req} decodes as a request: {q}")
        check(p[3] != "" and p[2] == "", f"frame {rep} decodes as a reply: {p}")
        check(q[4] == str(rep), f"request {req}: response in {rep}, got '{q[4]}'")
        check(p[5] == str(req), f"reply {rep}: request in {req}, got '{p[5]}'")
        try:
            check(float(p[6]) >= 0, f"reply {rep}: response time {p[6]}")
        except ValueError:
            check(False, f"reply {rep}: no response time ('{p[6]}')")
    ports = [rows.get(q, ["", ""])[1] for q, _ in pairs]
    check("2048" in ports and any(p not in ("", "2048") for p in ports),
          "exchanges on port 2048 and on another port")

    # The display filter as the README gives it: our datagrams, no others.
    out = subprocess.run(["tshark", "-n", "-r", pcap, "-X", "lua_script:" + dissector, "-Y", "vartek",
                          "-T", "fields", "-e", "frame.number"], capture_output=True, text=True, timeout=120)
    shown = sorted(int(x) for x in out.stdout.split())
    check(shown == sorted(n for pair in pairs for n in pair), f"-Y vartek shows {shown}")
    for n in foreign:
        check(n not in shown, f"foreign datagram {n} claimed")

    print(f"{len(failures)} checks failed" if failures else f"ok: {len(pairs)} exchanges linked, foreign left alone")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
