#!/usr/bin/env bash
# ./dev windows: the editor for Windows. Builds Qt 6 (Core, Gui, Widgets) for
# MinGW-w64 from Debian's own source package, once, into a cache folder that
# later runs reuse; builds pomander.exe and pomander-cli.exe against it; lays
# out build/windows-editor/Pomander-<version>-windows.zip with the Qt DLLs,
# the platform plugin, MinGW's runtime, the help page and the licences; and
# runs a smoke test of the editor under wine on Xvfb; then makes
# Pomander-<version>-setup.exe with NSIS and tests it under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
cache=${POMANDER_WINDOWS_CACHE:-$HOME/.cache/pomander-windows}
qt=$cache/qt
# One build at a time in the cache: a second ./dev windows waits for the first.
mkdir -p "$cache"
exec 9>"$cache/.lock"
if ! flock -n 9; then
  echo "windows: another ./dev windows is using $cache; waiting for it"
  flock 9
fi
version=$(sed -n 's/^project(Pomander VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
started=$(date +%s)
step() { echo "windows: $* ($(( $(date +%s) - started )) s)"; }
logs=$cache/logs
mkdir -p "$logs"
# A step whose output goes to its log, shown only when it fails.
quietly() {
  local log=$logs/$1.log; shift
  "$@" >"$log" 2>&1 || { tail -40 "$log"; echo "windows: failed; the whole log is $log"; return 1; }
}
# A long build: ninja's "[done/all]" step count once a minute, the log's end if it fails.
counting() {
  local name=$1 log=$logs/$1.log last=$SECONDS line status; shift
  set +e
  "$@" 2>&1 | tee "$log" | while IFS= read -r line; do
    if [[ $line == \[*/*\]* ]] && (( SECONDS - last >= 60 )); then
      last=$SECONDS
      step "$name: ${line%%]*}]"
    fi
  done
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" != 0 ]; then tail -40 "$log"; echo "windows: failed; the whole log is $log"; return 1; fi
}

if [ ! -e "$qt/lib/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake" ]; then
  step "Qt 6 from Debian's source package, into $cache (about 16 minutes on four cores)"
  mkdir -p "$cache/apt/lists/partial" "$cache/src"
  mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
  # A source list of the build's own: the system's apt sources are left as they are.
  echo "deb-src ${mirror:-http://deb.debian.org/debian} bookworm main" > "$cache/apt/sources.list"
  apt=(apt-get -o Dir::Etc::SourceList="$cache/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
       -o Dir::State::Lists="$cache/apt/lists")
  quietly apt-update "${apt[@]}" update -qq
  rm -rf "$cache"/src/*
  (cd "$cache/src" && quietly apt-source "${apt[@]}" source -qq qt6-base)
  source=$(ls -d "$cache"/src/qt6-base-*/ | head -1)
  rm -rf "$cache/qt-build"
  mkdir -p "$cache/qt-build"
  step "Qt: configuring"
  # OpenGL stays on: without it 6.4's Windows platform plugin does not build.
  quietly qt-configure cmake -S "$source" -B "$cache/qt-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_EXE_LINKER_FLAGS_INIT= -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -print-multiarch)/cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$qt" -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF
  step "Qt: building (a line a minute)"
  counting Qt cmake --build "$cache/qt-build"
  quietly qt-install cmake --install "$cache/qt-build"
fi
qtsource=$(ls -d "$cache"/src/qt6-base-*/ | head -1)

step "pomander.exe and pomander-cli.exe"
export POMANDER_WINDOWS_QT=$qt
build=build/windows-editor
quietly configure cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_EXE_LINKER_FLAGS_INIT= -DCMAKE_EXE_LINKER_FLAGS="-static-libgcc -static-libstdc++" \
  -DCMAKE_PREFIX_PATH="$qt" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -print-multiarch)/cmake" \
  -DCMAKE_BUILD_TYPE=Release -DPOMANDER_BUILD_TESTS=OFF
counting Pomander cmake --build "$build" --target pomander pomander-cli

# pomander-cli.exe is one program: it must need no DLL but Windows' own.
imports=$(x86_64-w64-mingw32-objdump -p "$build/cli/pomander-cli.exe" | sed -n 's/^\tDLL Name: //p')
if grep -qiE 'lib(winpthread|stdc\+\+|gcc)|zlib|Qt6' <<<"$imports"; then
  echo "windows: pomander-cli.exe needs DLLs beside it:"; echo "$imports"; exit 1
fi

step "the zip"
layout=$build/Pomander-$version
rm -rf "$layout"
mkdir -p "$layout/platforms" "$layout/licences"
cp "$build/app/pomander.exe" "$build/cli/pomander-cli.exe" "$layout/"
for dll in Qt6Core Qt6Gui Qt6Widgets; do cp "$qt/bin/$dll.dll" "$layout/"; done
cp "$qt/plugins/platforms/qwindows.dll" "$layout/platforms/"
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
for dll in libstdc++-6.dll libgcc_s_seh-1.dll; do cp "$runtime/$dll" "$layout/"; done
cp /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$layout/"
# Debug sections out: libstdc++-6.dll alone is 23.7 MB with them, 2 MB without.
find "$layout" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
cp res/pomander.html docs/goods.png docs/game.png "$layout/"
cp README.md "$layout/README.md"
cp LICENSE "$layout/LICENSE.txt"
# The notices of everything in the folder; a missing one stops the build.
licence() { [ -s "$1" ] || { echo "windows: the licence $1 is missing"; exit 1; }; cp "$1" "$layout/licences/$2"; }
licence "$qtsource/LICENSES/LGPL-3.0-only.txt" Qt-LGPL-3.0.txt
licence "$qtsource/LICENSES/GPL-3.0-only.txt" Qt-GPL-3.0.txt
licence "$qtsource/LICENSES/GPL-2.0-only.txt" Qt-GPL-2.0.txt
licence /usr/share/doc/gcc-mingw-w64-base/copyright MinGW-GCC-runtime.txt
licence /usr/share/doc/mingw-w64-x86-64-dev/copyright MinGW-w64-runtime-and-winpthreads.txt
licence /usr/share/common-licenses/GPL-3 GPL-3.txt
licence /usr/share/doc/nlohmann-json3-dev/copyright nlohmann-json.txt
licence /usr/share/doc/libz-mingw-w64/copyright zlib.txt
(cd "$build" && rm -f "Pomander-$version-windows.zip" && python3 -m zipfile -c "Pomander-$version-windows.zip" "Pomander-$version" >/dev/null)
ls -l "$build/Pomander-$version-windows.zip"

step "the installer"
# The folder's files, for the installer to put and the uninstaller to take away.
files=$build/installer-files.nsh
unfiles=$build/installer-unfiles.nsh
: >"$files"; : >"$unfiles"
(cd "$layout" && find . -type d | sort) | while read -r dir; do
  rel=${dir#./}; win=${rel//\//\\}
  echo "SetOutPath \"\$INSTDIR${rel:+\\$win}\"" >>"$files"
  (cd "$layout/$dir" && find . -maxdepth 1 -type f | sort) | while read -r file; do
    name=${file#./}
    echo "File \"$PWD/$layout/${rel:+$rel/}$name\"" >>"$files"
    echo "Delete \"\$INSTDIR\\${rel:+$win\\}$name\"" >>"$unfiles"
  done
done
(cd "$layout" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
  rel=${dir#./}; echo "RMDir \"\$INSTDIR\\${rel//\//\\}\"" >>"$unfiles"
done
# The Welcome and Finish pages' picture: the icon on Pomander's colour, 164 by 314, as a 24-bit BMP.
welcome=$build/installer-welcome.bmp
rsvg-convert -w 128 -h 128 -o "$build/installer-icon.png" res/pomander.svg
convert -size 164x314 xc:'#fdf0e0' "$build/installer-icon.png" -geometry +18+60 -composite -type TrueColor \
  "BMP3:$welcome"
setup=$build/Pomander-$version-setup.exe
quietly makensis makensis -V2 -DVERSION="$version" -DVIVERSION="$(echo "$version.0.0.0" | cut -d. -f1-4)" -DSOURCE="$PWD/$layout" -DFILES="$PWD/$files" \
  -DUNFILES="$PWD/$unfiles" -DOUTFILE="$PWD/$setup" -DICON="$PWD/$build/app/pomander.ico" \
  -DWELCOME="$PWD/$welcome" packaging/windows/pomander.nsi
ls -l "$setup"

step "the smoke test under wine"
bash scripts/windows-smoke.sh "$layout"
step "the installer's test under wine"
bash scripts/windows-installer-check.sh "$setup"
step "done"
