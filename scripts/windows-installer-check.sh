#!/usr/bin/env bash
# The installer as a user meets it, under wine on Xvfb, in a prefix of its own:
# a silent install (with pomander-cli on the PATH) puts the programs, the Start
# menu folder, the file types and the Apps entry in place; a state in a folder
# named "ネス ü" opened through its file type shows "Pomander 1.5 - File Loaded";
# pomander-cli.exe runs from the installed folder; a silent uninstall leaves
# none of it behind, and another program's claim on .srm is kept throughout.
# A screenshot of the installed editor goes to docs/editor-windows-installed.png.
#   scripts/windows-installer-check.sh SETUP.EXE
#
# Wine 8 looks file types up in the machine's registry only (HKLM\Software\
# Classes), where Windows reads the user's (HKCU) first: for the moment of the
# start, the keys of the per-user install that the start needs are copied into
# HKLM, and removed right after.
set -euo pipefail
setup=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cd "$(dirname "$0")/.."
source "$(dirname "${BASH_SOURCE[0]}")/wine-session.sh"
fail() { echo "windows-installer: $*"; exit 1; }
say() { echo "windows-installer: $*"; }

reg() { timeout 60 $wine reg "$@" 2>/dev/null | tr -d '\r'; }
has_key() { timeout 60 $wine reg query "$1" >/dev/null 2>&1; }
# A value's data (the key's default with no name given), as reg query prints it.
value_of() {
  if [ $# -gt 1 ]; then reg query "$1" /v "$2"; else reg query "$1" /ve; fi | sed -n 's/^ *[^ ]* *REG_[A-Z_]* *//p' | head -1
}
unix_path() { timeout 60 $wine winepath -u "$1" 2>/dev/null | tr -d '\r'; }

# Another program's claim on .srm, made before Pomander comes.
reg add 'HKCU\Software\Classes\.srm' /ve /d OtherEmulator.Save /f >/dev/null

timeout 300 $wine "$setup" /S /PATH
/usr/lib/wine/wineserver -w
local_app_data=$(timeout 60 $wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
installed_win="$local_app_data\\Programs\\Pomander"
installed=$(unix_path "$installed_win")
start_menu=$(unix_path "$(timeout 60 $wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs\\Pomander")

for file in pomander.exe pomander-cli.exe uninstall.exe pomander.html Qt6Widgets.dll platforms/qwindows.dll \
            licences/MinGW-GCC-runtime.txt; do
  [ -s "$installed/$file" ] || fail "$installed_win has no $file"
done
for link in Pomander.lnk "Pomander Help.lnk"; do [ -s "$start_menu/$link" ] || fail "no Start menu entry $link"; done
say "installed into $installed_win, with the Start menu folder"

# The registry, read back.
for ext in .zst .zs1 .000 .009 .frz .state .state9 .auto .mss .srm .sav .ves; do
  reg query "HKCU\\Software\\Classes\\$ext\\OpenWithProgids" | grep -q Pomander.Save || fail "$ext has no Open with Pomander"
done
command=$(value_of 'HKCU\Software\Classes\Pomander.Save\shell\open\command')
[ "$command" = "\"$installed_win\\pomander.exe\" \"%1\"" ] || fail "the open command is $command"
icon=$(value_of 'HKCU\Software\Classes\Pomander.Save\DefaultIcon')
[ "$icon" = "$installed_win\\pomander.exe,0" ] || fail "the icon is $icon"
[ "$(value_of 'HKCU\Software\Classes\.zst')" != Pomander.Save ] || fail ".zst (Zstandard's too) was made Pomander's default: it gets Open with only"
[ "$(value_of 'HKCU\Software\Classes\.mss')" = Pomander.Save ] || fail ".mss, claimed by nothing else, is not Pomander's"
[ "$(value_of 'HKCU\Software\Classes\.srm')" = OtherEmulator.Save ] || fail "the other program's claim on .srm was taken"
uninstall='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pomander'
[ "$(value_of "$uninstall" DisplayName)" = Pomander ] || fail "no Apps entry"
[ "$(value_of "$uninstall" QuietUninstallString)" = "\"$installed_win\\uninstall.exe\" /S" ] || fail "no silent uninstall in Apps"
value_of 'HKCU\Environment' Path | tr ';' '\n' | grep -qxF "$installed_win" || fail "pomander-cli's folder is not on the PATH"
say "the registry holds the file types (.srm's other claim kept), the Apps entry and the PATH"

# A ZSNES state in a folder named in two scripts.
folder="$work/ネス ü"
mkdir -p "$folder"
write_state "$folder/state.zst"

# Started through its file type, as a double click in Explorer would.
reg add 'HKLM\Software\Classes\.zst' /ve /d Pomander.Save /f >/dev/null
reg add 'HKLM\Software\Classes\Pomander.Save\shell\open\command' /ve /d "$command" /f >/dev/null
$wine start /unix "$folder/state.zst" >"$work/start.log" 2>&1
window=$(wait_for_window "Pomander 1.5 - File Loaded")
reg delete 'HKLM\Software\Classes\.zst' /f >/dev/null
reg delete 'HKLM\Software\Classes\Pomander.Save' /f >/dev/null
if [ -z "$window" ]; then
  xdotool search --name Pomander getwindowname %@ 2>/dev/null || true
  fail "the state opened through its file type shows no \"Pomander 1.5 - File Loaded\""
fi
editor=$(xdotool getwindowpid "$window" 2>/dev/null || true)
say "opened through its file type: $(xprop -id "$window" _NET_WM_NAME | tr '\n' ' ')"
sleep 1
import -window "$window" docs/editor-windows-installed.png
[ -n "$editor" ] && kill "$editor" 2>/dev/null || true
editor=
/usr/lib/wine/wineserver -w

# pomander-cli.exe from the installed folder, on the same state.
shown=$(timeout 60 $wine "$installed/pomander-cli.exe" show "$(timeout 60 $wine winepath -w "$folder/state.zst" | tr -d '\r')" | tr -d '\r')
grep -q "Ness" <<<"$shown" && grep -qE "Level +10" <<<"$shown" || { echo "$shown"; fail "pomander-cli.exe did not show the party"; }
say "pomander-cli.exe runs from the installed folder and reads the state in \"ネス ü\""

timeout 300 $wine "$installed/uninstall.exe" /S
/usr/lib/wine/wineserver -w
for _ in $(seq 60); do [ -e "$installed" ] || break; sleep 0.5; done
[ ! -e "$installed" ] || { find "$installed"; fail "the uninstaller left files"; }
[ ! -e "$start_menu" ] || fail "the uninstaller left the Start menu folder"
for key in 'HKCU\Software\Classes\Pomander.Save' "$uninstall" 'HKCU\Software\Pomander' 'HKCU\Software\Classes\.zst' \
           'HKCU\Software\Classes\.mss' 'HKCU\Software\Classes\.000' 'HKCU\Software\Classes\Applications\pomander.exe'; do
  has_key "$key" && fail "the uninstaller left $key"
done
[ "$(value_of 'HKCU\Software\Classes\.srm')" = OtherEmulator.Save ] || fail "the uninstaller took the other program's claim on .srm"
has_key 'HKCU\Software\Classes\.srm\OpenWithProgids' && fail "the uninstaller left .srm's OpenWithProgids"
value_of 'HKCU\Environment' Path | tr ';' '\n' | grep -qxF "$installed_win" && fail "the PATH still names $installed_win"
say "uninstalled: no file, no key and no PATH entry left; .srm's other claim kept"
