#!/usr/bin/env bash
# ./dev windows: the editor for Windows. Builds Qt 6 (Core, Gui, Widgets) for
# MinGW-w64 from Debian's own source package, once, into a cache folder that
# later runs reuse; builds pomander.exe and pomander-cli.exe against it; lays
# out build/windows-editor/Pomander-<version>-windows.zip with the Qt DLLs,
# the platform plugin, MinGW's runtime, the help page and the licences; and
# runs a smoke test of the editor under wine on Xvfb.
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

if [ ! -e "$qt/lib/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake" ]; then
  step "Qt 6 from Debian's source package, into $cache"
  mkdir -p "$cache/apt/lists/partial" "$cache/src"
  mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
  # A source list of the build's own: the system's apt sources are left as they are.
  echo "deb-src ${mirror:-http://deb.debian.org/debian} bookworm main" > "$cache/apt/sources.list"
  apt=(apt-get -o Dir::Etc::SourceList="$cache/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
       -o Dir::State::Lists="$cache/apt/lists")
  "${apt[@]}" update -qq
  (cd "$cache/src" && "${apt[@]}" source -qq qt6-base >/dev/null)
  source=$(ls -d "$cache"/src/qt6-base-*/ | head -1)
  mkdir -p "$cache/qt-build"
  # OpenGL stays on: without it 6.4's Windows platform plugin does not build.
  cmake -S "$source" -B "$cache/qt-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_EXE_LINKER_FLAGS_INIT= -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -print-multiarch)/cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$qt" -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF >/dev/null
  cmake --build "$cache/qt-build" >/dev/null
  cmake --install "$cache/qt-build" >/dev/null
fi

step "pomander.exe and pomander-cli.exe"
export POMANDER_WINDOWS_QT=$qt
build=build/windows-editor
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_EXE_LINKER_FLAGS_INIT= -DCMAKE_EXE_LINKER_FLAGS="-static-libgcc -static-libstdc++" \
  -DCMAKE_PREFIX_PATH="$qt" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -print-multiarch)/cmake" \
  -DCMAKE_BUILD_TYPE=Release -DPOMANDER_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target pomander pomander-cli >/dev/null

step "the zip"
layout=$build/Pomander-$version
rm -rf "$layout"
mkdir -p "$layout/platforms"
cp "$build/app/pomander.exe" "$build/cli/pomander-cli.exe" "$layout/"
for dll in Qt6Core Qt6Gui Qt6Widgets; do cp "$qt/bin/$dll.dll" "$layout/"; done
cp "$qt/plugins/platforms/qwindows.dll" "$layout/platforms/"
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
for dll in libstdc++-6.dll libgcc_s_seh-1.dll; do cp "$runtime/$dll" "$layout/"; done
cp /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$layout/"
cp res/pomander.html "$layout/pomander.html"
cp README.md "$layout/README.md"
cp LICENSE "$layout/LICENSE.txt"
cp "$(ls -d "$cache"/src/qt6-base-*/ | head -1)"/LICENSES/LGPL-3.0-only.txt "$layout/Qt-LGPL-3.0.txt" 2>/dev/null || true
cp "$(ls -d "$cache"/src/qt6-base-*/ | head -1)"/LICENSES/GPL-3.0-only.txt "$layout/Qt-GPL-3.0.txt" 2>/dev/null || true
(cd "$build" && rm -f "Pomander-$version-windows.zip" && python3 -m zipfile -c "Pomander-$version-windows.zip" "Pomander-$version" >/dev/null)
ls -l "$build/Pomander-$version-windows.zip"

step "the smoke test under wine"
bash scripts/windows-smoke.sh "$layout"
step "done"
