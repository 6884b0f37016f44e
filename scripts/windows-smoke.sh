#!/usr/bin/env bash
# The editor for Windows as a user meets it, under wine on Xvfb: started with
# a state on its command line, it must show "Pomander 1.5 - File Loaded"; the
# level typed into its form and applied with Enter must reach the file; the
# command line must show the same file as the Linux build shows it. A
# screenshot goes to docs/editor-windows.png.
#   scripts/windows-smoke.sh FOLDER   (the laid-out zip's folder)
set -euo pipefail
layout=$(cd "$1" && pwd)
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
display=
for n in $(seq 140 170); do [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }; done
xvfb=
editor=
cleanup() {
  [ -n "$editor" ] && kill "$editor" 2>/dev/null || true
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
/usr/lib/wine/wineserver -w
# Under wine, Qt's GDI font engine draws no text in line edits (labels and
# lists draw); its FreeType engine draws all of it, as Windows' GDI does.
# Wine hands its programs the prefix's environment, not this shell's.
timeout 60 /usr/lib/wine/wine64 reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /d windows:fontengine=freetype /f >/dev/null 2>&1

# A ZSNES state: the header, the party's image with "PSI ", member 0 at level 10.
python3 - "$work/state.zst" <<'PY'
import sys
state = bytearray(b"ZSNES Save State File V143\x1a\x8f".ljust(275291, b"\x55"))
image = bytearray(473 + 6 * 95)
image[48:52] = b"\x80\x83\x79\x50"
for m, name in enumerate(["Ness", "Paula", "Jeff", "Poo"]):
    at = 473 + 95 * m
    image[at:at + 5] = bytes(ord(c) + 0x30 for c in name).ljust(5, b"\0")
    image[at + 5] = 10 + m
state[41992:41992 + len(image)] = image
open(sys.argv[1], "wb").write(state)
PY

/usr/lib/wine/wine64 "$layout/pomander.exe" "$work/state.zst" >"$work/editor.log" 2>&1 &
editor=$!
window=
for _ in $(seq 120); do
  window=$(xdotool search --name "^Pomander 1.5 - File Loaded$" 2>/dev/null | head -1) || true
  [ -n "$window" ] && break
  sleep 0.5
done
if [ -z "$window" ]; then
  echo "windows-smoke: no window \"Pomander 1.5 - File Loaded\""; tail -20 "$work/editor.log"; exit 1
fi
echo "windows-smoke: $(xprop -id "$window" _NET_WM_NAME WM_NAME | tr '\n' ' ')"
sleep 1
import -window "$window" docs/editor-windows.png
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
# From the name, six fields on is the level: typed, and Enter applies.
for _ in 1 2 3 4 5 6; do xdotool key Tab; done
xdotool key ctrl+a
xdotool type 42
xdotool key Return
sleep 2
level=$(python3 -c "import sys; print(open(sys.argv[1], 'rb').read()[42470])" "$work/state.zst")
[ "$level" = 42 ] || { echo "windows-smoke: the level in the file is $level, not 42"; exit 1; }
echo "windows-smoke: the level typed reached the file (42)"

# The command line prints what the Linux build prints, CRLF aside.
timeout 60 /usr/lib/wine/wine64 "$layout/pomander-cli.exe" show "$work/state.zst" | tr -d '\r' > "$work/windows.txt"
if [ -x build/default/cli/pomander-cli ]; then
  build/default/cli/pomander-cli show "$work/state.zst" > "$work/linux.txt"
  diff "$work/linux.txt" "$work/windows.txt" && echo "windows-smoke: pomander-cli.exe shows what the Linux build shows"
fi
