# Sourced by the Windows tests: a wine prefix of the test's own and an Xvfb
# display, both ended on exit with the editor the test started ($editor, by
# its id); wait_for_window, and write_state to make the ZSNES state the
# tests open.
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
wine=/usr/lib/wine/wine64
display=
for n in $(seq 140 199); do [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }; done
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
timeout 120 $wine wineboot --init >/dev/null 2>&1
/usr/lib/wine/wineserver -w
# Under wine, Qt's GDI font engine draws no text in line edits (labels and
# lists draw); its FreeType engine draws all of it, as Windows' GDI does.
# Wine hands its programs the prefix's environment, not this shell's.
timeout 60 $wine reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /d windows:fontengine=freetype /f >/dev/null 2>&1

# The id of the window titled $1 once it shows (up to a minute), or nothing.
wait_for_window() {
  local window=
  for _ in $(seq 120); do
    window=$(xdotool search --name "^$1\$" 2>/dev/null | head -1) || true
    [ -n "$window" ] && break
    sleep 0.5
  done
  echo "$window"
}

# A ZSNES state: the header, the party's image with "PSI ", member 0 at level 10.
write_state() {
  python3 - "$1" <<'PY'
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
}
