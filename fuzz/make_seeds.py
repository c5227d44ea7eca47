#!/usr/bin/env python3
"""Writes the seed corpora in fuzz/corpus/<target>/: small valid samples of
every input the fuzz targets take, so that fuzzing starts from inputs that
reach deep instead of guessing a checksum. Run it again after a format
changes; the files are kept in the repository."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")


def crc_table():
    table = []
    for i in range(256):
        v = i
        for _ in range(8):
            v = (v >> 1) ^ 0x8408 if v & 1 else v >> 1
        table.append(v)
    return table


TABLE = crc_table()


def fcs16(data, crc=0xFFFF):
    for b in data:
        crc = TABLE[(crc ^ b) & 0xFF] ^ (crc >> 8)
    return crc


def frame(marker, addr, code, data):
    f = bytes([marker, addr & 0xFF, len(data) & 0xFF, len(data) >> 8, code]) + bytes(data)
    fcs = ~fcs16(f) & 0xFFFF
    return f + bytes([fcs & 0xFF, fcs >> 8])


def stuff(f):
    out = bytearray(f[:1])
    for b in f[1:]:
        if b in (0xF1, 0xF2, 0xF3):
            out += bytes([0xF3, ~b & 0xFF])
        else:
            out.append(b)
    return bytes(out)


def auth_block(code, k0=0x35, k1=0x6A):
    code = code.encode("cp1251")[:8]
    p = list(code)
    if len(p) < 8:
        p.append(0)
    while len(p) < 8:
        p.append(0x41 + len(p))
    return bytes([k0, k1] + [b ^ (k0 if i % 2 == 0 else k1) for i, b in enumerate(p)])


def request(addr, cmd, own, auth=""):
    return stuff(frame(0xF1, addr, cmd, auth_block(auth) + bytes(own)))


def reply(addr, code, data):
    return stuff(frame(0xF2, addr, code, data))


def w16(v):
    return struct.pack("<H", v & 0xFFFF)


def i32(v):
    return struct.pack("<i", v)


def write(target, name, data):
    d = os.path.join(OUT, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


# ---- reply data of every code ------------------------------------------------

CELL = bytes([0x03]) + struct.pack("<I", 1234567) + bytes([1, 1, 24, 31, 12, 30]) + w16(4321) + bytes([254, 1, 255, 2, 10])
REPLIES = {
    0: b"",
    1: bytes([0x01, 0x34, 0x12, 0x05, 1, 2, 3, 4]) + w16(1) + w16(3),
    2: w16(65535) + bytes([31, 12, 24, 23, 59, 58, 40, 1]) + struct.pack("<I", 7) + bytes([31, 2, 10, 1, 2, 3, 13, 0, 0, 0, 0, 0]),
    3: struct.pack("<I", 1234567) + bytes([1, 0]),
    4: w16(1) + CELL + bytes([0]) + CELL,
    5: bytes([31, 12, 99, 23, 59, 58]),
    6: bytes([0, 1, 1, 1, 24, 1, 0, 31, 2, 25]),
    7: bytes([0] + [8, 0, 17, 0, 0x1F, 0] + [0] * 18),
    8: bytes([0, 1, 0, 4, 0, 10, 5, 0, 0, 0] * 2),
    9: w16(100) + bytes([4, 0, 0x0F, 0, 0, 0, 16, 8, 0, 16]) + w16(20000) + w16(30000),
    10: bytes([0, 40, 0, 1, 0, 5, 0] * 3),
    11: struct.pack("<I", 0x20000000) + bytes(range(32)),
    12: bytes([0, 2]) + auth_block("1234") + bytes([1, 255]) + auth_block("ABCDEFGH"),
    13: bytes([127, 0, 0, 1] + [0] * 28),
    14: w16(500) + bytes([3]),
    15: bytes([1]),
    16: bytes([127, 0, 0, 5, 255, 0, 0, 0]) + w16(2048) + bytes([1, 3]) + bytes([127, 0, 0, 254]),
    17: w16(0x080F),
    127: bytes([0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 127, 0, 0, 5]) + w16(2048) + bytes([3]),
}
CODES = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 127]


def reply_seeds():
    for code, data in REPLIES.items():
        # Built mode: noise run, address, code from the table, data, FCS kept,
        # no tail; then pieces of 4 bytes.
        built = bytes([1, 2, 0x00, 0xFF, 1, 1]) + w16(CODES.index(code)) + w16(len(data)) + data + bytes([1, 0])
        write("reply", "built-%03d" % code, built + bytes([3, 0] * 40))
        # Raw mode: the stuffed frame as it comes off the line, in 7-byte pieces.
        wire = bytes([0x00]) + reply(1, code, data)
        write("reply", "raw-%03d" % code, bytes([0]) + w16(len(wire)) + wire + bytes([6, 0] * 40))


# ---- poller scripts ---------------------------------------------------------------


def poller_seeds():
    head = bytes([0, 1, 0, 0, 0]) + w16(0) + w16(2) + w16(1) + w16(1)
    tick = w16(0) + bytes([0])

    def answer(chan, code, data):
        out = w16(chan) + bytes([4, 5]) + w16(CODES.index(code) if code in CODES else 0) + w16(len(data)) + data + bytes([1])
        if chan == 1:
            out += bytes([255, 0])  # one datagram
        return out

    serial = head + tick + answer(0, 5, REPLIES[5]) + tick * 2 + answer(0, 1, REPLIES[1]) + tick * 2
    serial += answer(0, 4, REPLIES[4]) + tick * 3 + answer(0, 2, REPLIES[2]) + tick * 3 + answer(0, 15, REPLIES[15]) + tick * 3
    write("poller", "serial-exchanges", serial)
    udp = head + tick + answer(1, 5, REPLIES[5]) + tick * 2 + answer(1, 1, REPLIES[1]) + tick * 2
    udp += answer(1, 16, REPLIES[16]) + tick * 2 + answer(1, 12, REPLIES[12]) + tick * 6
    write("poller", "udp-exchanges", udp)
    # Requests queued by the client, then silence until the link is lost.
    queue = head + w16(0) + bytes([2]) + w16(0) + struct.pack("<I", 5) + w16(7) + bytes([3, 4, 3]) + w16(6) + tick * 20
    write("poller", "queued-then-silence", queue)


# ---- simulator requests -------------------------------------------------------------


def sim_seeds():
    def settings(addr=1, auth=False):
        return (bytes([addr, 0, 0]) + w16(200) + bytes([56, 0, 0, 1 if auth else 0, 0, 0, 0, 0, 0, 10, 1, 1]))

    def ask(cmd, own, auth=""):
        out = bytes([1, 0, cmd]) + bytes([1 if auth == "1234" else 0])
        if auth != "1234":
            out += bytes([len(auth)]) + auth.encode()
        return out + w16(len(own)) + bytes(own) + bytes([1, 1, 255])

    cells = w16(1) + CELL + bytes([0]) + CELL
    reqs = [
        (16, b""), (7, cells), (6, w16(1) + bytes([0])), (9, bytes([31, 12, 24, 23, 59, 58])),
        (1, w16(1) + bytes([10])), (11, bytes([3, 1, 1, 5, 24])), (12, bytes([255])),
        (13, bytes([2] + [8, 0, 17, 0, 0x1F, 0] * 4)), (14, bytes([255])), (15, bytes([1, 1, 0, 4, 0, 10, 5, 0, 0, 0])),
        (17, w16(7) + bytes([4, 0, 0x0F, 0, 0, 0, 16, 8, 0, 16]) + w16(1000) + w16(200)),
        (18, b""), (20, bytes([255])), (21, bytes([1, 40, 0, 1, 0, 5, 0])), (24, w16(1)), (25, w16(1) + bytes([3])),
        (26, bytes([255])), (27, bytes([1, 2]) + auth_block("5678")), (28, b""), (29, bytes([127, 0, 0, 1] + [0] * 28)),
        (22, struct.pack("<I", 0x20000000) + w16(16)), (23, struct.pack("<I", 0x20000010) + b"ABCD"),
        (2, struct.pack("<I", 99) + bytes([0, 0])), (3, bytes([0, 1, 0, 1])), (4, bytes([1, 2, 30])), (5, bytes([8, 1, 0, 0])),
        (32, b""), (0, b""), (30, bytes([1])), (0, b""),
    ]
    raw = b"".join(request(1, cmd, own) for cmd, own in reqs[:6])
    head = w16(len(raw)) + raw + bytes([255] * (len(raw) // 256 + 1))
    write("simframe", "every-command", head + settings() + b"".join(ask(c, o) for c, o in reqs))
    write("simframe", "authorized", head + settings(auth=True) + ask(16, b"", "1234") + ask(16, b"", "bad") +
          ask(27, bytes([0, 2]) + auth_block("1234"), "1234") + ask(19, bytes([127, 0, 0, 5, 255, 0, 0, 0, 0, 8, 1, 1]), "1234"))
    write("simframe", "operator", head + settings() + bytes([4]) + w16(1) + struct.pack("<I", 77) + bytes([1]) +
          bytes([6]) + w16(65530) + w16(20) + bytes([40]) + ask(1, w16(65530) + bytes([20])) + bytes([8]) + w16(5000) + bytes([1]) +
          bytes([7]) + w16(1) + ask(0, b""))


# ---- registry hives -------------------------------------------------------------------


def registry_seeds():
    write("registry", "server", b"""VARTEK-REGISTRY 1
[CLSID\\{5F2A9D64-E07C-4A1B-8D35-B9C6107E2F48}]
@="VartekEasyInterface Object"
[CLSID\\{5F2A9D64-E07C-4A1B-8D35-B9C6107E2F48}\\InprocServer32]
@="/opt/vartek/libVartekControl.so"
"ThreadingModel"="Apartment"
[Software\\Norvix\\VartekControl]
"BasePort"=dword:000007d0
"PortRange"=dword:00000010
END
""")
    write("registry", "types", b"""VARTEK-REGISTRY 1
[]
@="root \\"value\\"\\n\\t\\x01"
[Software\\Norvix\\VartekCfg\\Display]
"CardType"=dword:00000001
"Blob"=hex(3):01,ff,00
"Expand"=hex(2):25,50,41,54,48,25
"Empty"=""
; a comment
[Software\\Norvix\\VartekCfg\\Network]
"LocalPort"=dword:000007e2
END
""")
    write("registry", "empty", b"VARTEK-REGISTRY 1\nEND\n")


# ---- configuration files ----------------------------------------------------------------


def vrk(version=3, cells=1000, zones=64):
    out = bytearray(b"VARTEK" + w16(version))

    def section(sid, count):
        out.extend(i32(sid) + i32(count))

    section(1, cells)
    for i in range(cells):
        used = i % 7 == 0
        out.extend(i32(i + 1) + bytes([3 if used else 0]) + i32(1000 + i if used else 0) +
                   i32(45000 if used else 0) + i32(46000 if used and i % 2 else 0) + w16(i % 10000) +
                   bytes([254, 255, 1, 2]) + bytes([255 if i % 3 else 10]))
    section(2, 32)
    for h in range(32):
        out.extend(bytes([h, 1 if h < 3 else 0]) + i32(45000 + h if h < 3 else 0))
    section(3, zones)
    for z in range(zones):
        out.extend(i32(z) + (bytes([8, 0, 17, 30, 0x1F, 1]) if z == 1 else bytes(6)) + bytes(18))
    section(6, 4)
    for r in range(4):
        out.extend(i32(r) + bytes([1, 0, 1]) + w16(4) + bytes([10, 5, 0, 0, 0]))
    section(4, 100)
    for n in range(100):
        out.extend(b"".join(i32(v) for v in ([n, 40, 0, 1, 0, 5, 0] if n == 0 else [n, 255, 0, 0, 0, 0, 0])))
    section(5, 1)
    out.extend(w16(100) + bytes([4, 0, 0x0F, 0, 0, 0, 16, 8, 0, 16]) + w16(cells) + w16(1000))
    section(7, 1)
    out.extend(bytes([192, 168, 1, 5, 255, 255, 255, 0]) + w16(2048) + w16(1) + bytes([1]))
    if version == 3:
        out.extend(bytes([192, 168, 1, 1]))
    section(8, 4)
    for a, code in enumerate(["1234", "", "ABCDEFGH", "Пароль"]):
        out.extend(i32(a) + i32(2 if a == 0 else 255) + auth_block(code, 0x11 + a, 0x22 + a))
    section(9, 1)
    out.extend(bytes([192, 168, 1, 10] + [0] * 28))
    return bytes(out)


def vrk_seeds():
    write("vrk", "v3-1000-cells.vrk", vrk())
    write("vrk", "v1-16-zones.vrk", vrk(version=1, zones=16))
    write("vrk", "truncated.vrk", vrk()[:4000])
    # The same files opened under the grids.
    for name, data in (("v3-1000-cells.vrk", vrk()), ("v1-16-zones.vrk", vrk(version=1, zones=16)),
                       ("truncated.vrk", vrk()[:4000])):
        write("vrkgrid", name, data)


def cardholder_seeds():
    text = "CARD_NUM;FIO;CARD_TYPE;\r\n1000;\"Иванов Иван\";1;\r\n-5;\"Петров; Пётр\";2;\r\n7;\"Quote\"d\";1;\r\n8;\"\";1;\r\n"
    write("cardholders", "list.csv", text.encode("cp1251"))
    write("cardholders", "lf-only.csv", b"CARD_NUM;FIO;CARD_TYPE;\n1;\"A\";1;\n")
    write("cardholders", "stops-at-empty.csv", b"CARD_NUM;FIO;CARD_TYPE;\r\n1;\"A\";1;\r\n\r\n2;\"B\";1;\r\n1;\"C\";x;\r\n")


def directory_seeds():
    def qstr(s):
        b = s.encode("utf-16-be")
        return struct.pack(">I", len(b)) + b

    rows = [(1, "Вход", 2, "127.0.0.1", 65535, "1234"), (2, "Serial", 1, "3", 1, ""), (3, "", 2, "127.0.0.5", 2048, "ABCDEFGH")]
    out = b"VRKDIR" + struct.pack(">HI", 1, len(rows))
    for rid, name, con, addr, port, auth in rows:
        out += struct.pack(">h", rid) + qstr(name) + struct.pack(">h", con) + qstr(addr) + struct.pack(">i", port) + qstr(auth)
    write("directory", "three.dat", out)
    write("directory", "empty.dat", b"VRKDIR" + struct.pack(">HI", 1, 0))


# ---- automation object calls -------------------------------------------------------------

TYPES = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 16, 17, 18, 19, 20, 21, 22, 23]
TEXTS = ["", "1", "-1", "2147483648", "1e308", "nan", "127.0.0.2", "127.0.0.256"]


def invoke_seeds():
    def i4(v):
        return bytes([0]) + w16(TYPES.index(3)) + struct.pack("<iI", v, 0)

    def r8(v, vt=7):
        return bytes([0]) + w16(TYPES.index(vt)) + bytes([0]) + struct.pack("<d", v)

    def text(t):
        return bytes([0]) + w16(TYPES.index(8)) + bytes([1]) + w16(TEXTS.index(t))

    def call(dispid, flags_index, args):
        # By dispid; arguments last first, as callers pass them.
        out = bytes([0, 1]) + w16(dispid - 1) + w16(flags_index) + bytes([len(args), 1])
        for a in reversed(args):
            out += a
        return out + bytes([0])

    tick = bytes([2, 0])
    setup = call(5, 0, [i4(1), i4(1), i4(4000), i4(2), text("127.0.0.2"), text("")])
    setup += call(5, 0, [i4(2), i4(3), i4(1), i4(1), text(""), text("1")])
    setup += call(6, 0, []) + call(3, 2, [i4(0)]) + call(1, 2, [i4(1)])
    cells = b"".join(call(15, 0, [i4(1), i4(n), i4(1), i4(1000 + n), r8(45000.0), r8(0.0), i4(1234), i4(254), i4(255),
                                   i4(1), i4(2), i4(255)]) for n in (1, 2, 3, 5))
    answers = bytes([0] * 64)
    write("invoke", "cells-and-flush", setup + cells + call(8, 0, [i4(1)]) + tick * 8 + answers)
    reads = call(16, 0, [i4(1)]) + call(17, 0, [i4(1), r8(45000.5)]) + call(24, 0, [i4(1)]) + call(37, 0, [i4(1), i4(0)])
    reads += call(27, 0, [i4(1), text("127.0.0.256"), text("1"), i4(2048), i4(0), i4(0)]) + call(7, 0, [])
    write("invoke", "reads-and-errors", setup + reads + tick * 8 + bytes([1] * 64))
    write("invoke", "properties", call(2, 2, [i4(10)]) + call(2, 1, []) + call(38, 2, [i4(0)]) + call(40, 2, [i4(500)]) +
          call(1, 1, []) + call(4, 0, []) + call(9, 0, [i4(1), i4(1), i4(10)]))


def main():
    reply_seeds()
    poller_seeds()
    sim_seeds()
    registry_seeds()
    vrk_seeds()
    cardholder_seeds()
    directory_seeds()
    invoke_seeds()
    return 0


if __name__ == "__main__":
    sys.exit(main())
