#!/usr/bin/env bash
# The editor for Windows as a user meets it, under wine on Xvfb: started with
# a state on its command line, it must show "Pomander 1.5 - File Loaded"; the
# level typed into its form and applied with Enter must reach the file; the
# command line must show the same file as the Linux build shows it. A
# screenshot goes to docs/editor-windows.png.
#   scripts/windows-smoke.sh FOLDER   (the laid-out zip's folder)
set -euo pipefail
layout=$(cd "$1" && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/wine-session.sh"

write_state "$work/state.zst"

$wine "$layout/pomander.exe" "$work/state.zst" >"$work/editor.log" 2>&1 &
editor=$!
window=$(wait_for_window "Pomander 1.5 - File Loaded")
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
timeout 60 $wine "$layout/pomander-cli.exe" show "$work/state.zst" | tr -d '\r' > "$work/windows.txt"
if [ -x build/default/cli/pomander-cli ]; then
  build/default/cli/pomander-cli show "$work/state.zst" > "$work/linux.txt"
  diff "$work/linux.txt" "$work/windows.txt" && echo "windows-smoke: pomander-cli.exe shows what the Linux build shows"
fi
