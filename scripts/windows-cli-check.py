#!/usr/bin/env python3
"""pomander-cli.exe as a Windows user runs it (here under wine): a ZSNES
state and a gzip Snes9x state in a folder named in two scripts, shown as
JSON, edited, and decoded again with Python's own gzip.

    scripts/windows-cli-check.py path/to/pomander-cli.exe
"""
import gzip, json, os, subprocess, sys, tempfile

exe = sys.argv[1]
wine = os.environ.get("WINE", "/usr/lib/wine/wine64")
IMAGE = 0x97F5


def image():
    img = bytearray(473 + 6 * 95)
    img[48:52] = b"\x80\x83\x79\x50"  # "PSI "
    img[60:64] = (1234).to_bytes(4, "little")
    for m, name in enumerate(["Ness", "Paula", "Jeff", "Poo"]):
        at = 473 + 95 * m
        img[at:at + 5] = bytes(ord(c) + 0x30 for c in name).ljust(5, b"\0")
        img[at + 5] = 10 + m
    return bytes(img)


def zsnes():
    state = bytearray(b"ZSNES Save State File V143\x1a\x8f".ljust(275291, b"\x55"))
    state[41992:41992 + len(image())] = image()
    return bytes(state), 41992


def snes9x():
    ram = bytearray(131072)
    ram[IMAGE:IMAGE + len(image())] = image()
    head = b"#!s9xsnp:0012\n" + b"NAM:000008:Removed\0"
    stream = head + b"RAM:131072:" + bytes(ram)
    return stream, len(head) + 11 + IMAGE


def run(*args):
    done = subprocess.run([wine, exe, *args], capture_output=True, timeout=60)
    return done.returncode, done.stdout.decode("utf-8").replace("\r\n", "\n"), done.stderr.decode("utf-8", "replace")


folder = os.path.join(tempfile.mkdtemp(), "ネス ü")
os.environ["POMANDER_BACKUP_DIR"] = os.path.join(os.path.dirname(folder), "backups")  # wine passes it on
os.mkdir(folder)
failed = 0
state, state_image = zsnes()
stream, stream_image = snes9x()
for name, data, opened, at in [("EarthBound.zst", state, lambda d: d, state_image),
                               ("EarthBound.000", gzip.compress(stream), gzip.decompress, stream_image)]:
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    code, out, err = run("show", path, "--member", "1", "--json")
    shown = json.loads(out) if code == 0 else {}
    ok = code == 0 and shown["members"][0]["name"] == "Paula" and shown["members"][0]["level"] == 11
    code, out, err2 = run("set", path, "--member", "1", "level=77", "name=Zoe")
    after = opened(open(path, "rb").read())
    expected = bytearray(opened(data))
    expected[at + 473 + 95:at + 473 + 95 + 6] = bytes(ord(c) + 0x30 for c in "Zoe").ljust(5, b"\0") + b"\x4d"
    ok = ok and code == 0 and "member 1 level: 11 -> 77\n" in out and after == bytes(expected)
    failed += not ok
    print(f"{name:16} in {folder!r}: {'show, set and the bytes as expected' if ok else 'FAILED: ' + err + err2}")
sys.exit(1 if failed else 0)
