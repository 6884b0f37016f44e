#!/usr/bin/env python3
"""Makes one file of each emulator's format with Python's standard library
(gzip, zlib, struct), edits each with pomander-cli, and takes each apart
again the same way: every byte but the edited level must be as it was.

    scripts/decode-check.py [path/to/pomander-cli]
"""
import gzip, json, os, random, struct, subprocess, sys, tempfile, zlib

cli = sys.argv[1] if len(sys.argv) > 1 else "build/default/cli/pomander-cli"
rng = random.Random(19)
IMAGE = 0x97F5
LEVEL1 = IMAGE + 473 + 95 + 5  # member 1's level in the work RAM


def name(text):
    return bytes(ord(c) + 0x30 for c in text).ljust(5, b"\0")


def work_ram():
    ram = bytearray(rng.randrange(256) for _ in range(131072))
    ram[IMAGE + 48:IMAGE + 52] = b"\x80\x83\x79\x50"  # "PSI ": a game in progress
    for m, n in enumerate(["Ness", "Paula", "Jeff", "Poo"]):
        at = IMAGE + 473 + 95 * m
        ram[at:at + 5] = name(n)
        ram[at + 5] = 10 + m
    return bytes(ram)


def snes9x(ram):
    def block(tag, data):
        return b"%s:%06d:" % (tag, len(data)) + data
    head = b"#!s9xsnp:0012\n" + block(b"NAM", b"Removed\0") + block(b"CPU", bytes(48)) + block(b"VRA", os.urandom(65536))
    return head + block(b"RAM", ram) + block(b"SRA", bytes(8192)), len(head) + 11


def rastate(core):
    def block(tag, data):
        return tag + struct.pack("<I", len(data)) + data + bytes(-len(data) % 8)
    head = b"RASTATE\x01" + block(b"RPLY", os.urandom(37))
    return head + block(b"MEM ", core) + block(b"ACHV", b"x" * 21) + block(b"END ", b""), len(head) + 8


def rzip(data, chunk=131072):
    out = b"#RZIPv\x01#" + struct.pack("<IQ", chunk, len(data))
    for at in range(0, len(data), chunk):
        piece = zlib.compress(data[at:at + chunk])
        out += struct.pack("<I", len(piece)) + piece
    return out


def unrzip(data):
    chunk, total = struct.unpack_from("<IQ", data, 8)
    out, at = b"", 20
    while len(out) < total:
        (n,) = struct.unpack_from("<I", data, at)
        out += zlib.decompress(data[at + 4:at + 4 + n])
        at += 4 + n
    assert at == len(data)
    return out


def mesen(ram):
    def entry(key, value):
        return key + b"\0" + struct.pack("<I", len(value)) + value
    entries = entry(b"cpu.a", b"\1\2") + entry(b"memoryManager.workRam", ram) + entry(b"ppu.frame", b"\0" * 8)
    offset = entries.index(b"memoryManager.workRam") + len(b"memoryManager.workRam") + 5
    frame = zlib.compress(bytes(64))
    head = b"MSS" + struct.pack("<III", 0x20000, 4, 1) + struct.pack("<IIIII", 64, 4, 4, 1, len(frame)) + frame
    head += struct.pack("<I", 8) + b"EB (USA)"
    packed = zlib.compress(entries)
    return head + b"\1" + struct.pack("<II", len(entries), len(packed)) + packed, len(head), offset


def unmesen(data, head):
    size, packed = struct.unpack_from("<II", data, head + 1)
    return zlib.decompress(data[head + 9:head + 9 + packed])


def battery():
    """An 8 KiB battery save: slot 1 in both copies, sealed, the rest empty."""
    save = bytearray(8192)
    block = bytearray(0x500)
    block[0:20] = b"HAL Laboratory, inc."
    body = bytearray(ram[IMAGE:IMAGE + 1248])
    body[49] = 1
    block[32:] = body
    words = struct.unpack("<624H", bytes(body))
    x = 0
    for w in words:
        x ^= w
    block[28:32] = struct.pack("<HH", sum(body) & 0xFFFF, x)
    save[0:0x500] = block
    save[0x500:0xA00] = block
    save[0x1FFE:0x2000] = struct.pack("<H", 0x0493)
    return bytes(save)


def ves(save):
    data = bytearray(os.urandom(0x30)) + save
    data[2:4] = struct.pack("<H", sum(data[4:]) & 0xFFFF)
    return bytes(data)


ram = work_ram()
stream, ram_at = snes9x(ram)
ra, core_at = rastate(stream)
mss, mss_head, mss_ram = mesen(ram)
samples = [
    ("Snes9x, gzip", "EarthBound.000", gzip.compress(stream), gzip.decompress, ram_at),
    ("RetroArch, RZIP around RASTATE", "EarthBound.state", rzip(ra, 65536), unrzip, core_at + ram_at),
    ("Mesen 2", "EarthBound_1.mss", mss, lambda d: unmesen(d, mss_head), mss_ram),
]
save = battery()
samples += [
    ("3DS Virtual Console .ves", "EarthBound.ves", ves(save), lambda d: d[0x30:], 0x500 + 32 - IMAGE),
    ("battery save, RetroArch RZIP", "EarthBound.srm", rzip(save), unrzip, 0x500 + 32 - IMAGE),
]
folder = tempfile.mkdtemp()
os.environ["POMANDER_BACKUP_DIR"] = os.path.join(folder, "backups")  # the backups of each set, not the user's
failed = 0
for what, file_name, data, opened, ram_offset in samples:
    path = os.path.join(folder, file_name)
    with open(path, "wb") as f:
        f.write(data)
    shown = subprocess.run([cli, "show", path, "--json"], capture_output=True, text=True, timeout=60)
    slot = ["--slot", "1"] if file_name.endswith((".ves", ".srm")) else []
    run = subprocess.run([cli, "set", path, *slot, "--member", "1", "level=77"], capture_output=True, text=True, timeout=60)
    after = opened(open(path, "rb").read())
    before = bytearray(opened(data))
    before[ram_offset + LEVEL1] = 77
    if slot:  # both copies, and each copy's two checksums (its 4 bytes before the image)
        before[LEVEL1 - IMAGE + 32] = 77
        for copy in (0, 0x500):
            body = before[copy + 32:copy + 0x500]
            x = 0
            for w in struct.unpack("<624H", bytes(body)):
                x ^= w
            before[copy + 28:copy + 32] = struct.pack("<HH", sum(body) & 0xFFFF, x)
    same = after == bytes(before)
    if file_name.endswith(".ves"):
        raw = open(path, "rb").read()
        same = same and struct.unpack_from("<H", raw, 2)[0] == sum(raw[4:]) & 0xFFFF
    failed += not same or run.returncode != 0
    fmt = json.loads(shown.stdout).get("format") if shown.returncode == 0 else shown.stderr.strip()
    print(f"{what:34} {fmt!r:58} set: {run.returncode}  decoded by Python: "
          f"{'equal but the level' if same else 'DIFFERENT'} ({len(after)} bytes)")
sys.exit(1 if failed else 0)
