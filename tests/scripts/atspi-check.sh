#!/usr/bin/env bash
# What a screen reader hears of the real editor: starts it on a ZSNES state
# written here, on a display and a D-Bus session of their own with the
# accessibility bus, and reads it over AT-SPI (atspi_check.py). Ends the editor
# by its process id.
set -euo pipefail
editor=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work/state.zst" <<'PY'
import random, sys
r = random.Random(1)
b = bytearray(r.randrange(1, 256) for _ in range(275291))
b[0:28] = b"ZSNES Save State File V143\x1a\x8f"
image = 41992
b[image + 48:image + 52] = bytes([0x80, 0x83, 0x79, 0x50])  # "PSI ": a game in progress
for member, name in enumerate(["Ness", "Paula", "Jeff", "Poo"]):
    at = image + 473 + 95 * member
    b[at:at + 5] = bytes(ord(c) + 0x30 for c in name.ljust(5, "\0")).replace(b"\x30", b"\0")
open(sys.argv[1], "wb").write(b)
PY
export work editor here
timeout 120 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb
  "$editor" "$work/state.zst" >"$work/editor.log" 2>&1 &
  pid=$!
  status=0
  /usr/bin/python3 "$here/atspi_check.py" || status=$?
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit $status'
