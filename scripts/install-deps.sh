#!/usr/bin/env bash
# Installs the Debian packages that a Makefile target needs, and only those
# that are missing: `install-deps.sh run` for building and running the editor,
# `test`, `fuzz`, `bench` or `package` for the rest. A machine that has them
# all is left alone; a user who cannot install them is told what to run.
set -euo pipefail

# What building and running the programs needs.
build=(g++ cmake ninja-build make pkg-config qt6-base-dev libgl-dev nlohmann-json3-dev librsvg2-bin zlib1g-dev)
# The test suite: GoogleTest, Qt's test library and private headers, a display for
# screenshots, strace to record what pomander-cli writes and syncs, and Python to
# take every emulator's format apart by other means than the program's, and
# RetroArch with a core for the tests against a running game, and bsnes-mercury's three
# profiles for the tests of its states; the accessibility bus and pyatspi, to read the editor as a
# screen reader does.
test=(libgtest-dev libgmock-dev qt6-base-private-dev xvfb xauth strace python3 retroarch libretro-bsnes-mercury-balanced
  libretro-bsnes-mercury-accuracy libretro-bsnes-mercury-performance at-spi2-core python3-pyatspi dbus-daemon)
fuzz=(clang libclang-rt-14-dev)
bench=(libbenchmark-dev libbenchmark-tools python3 python3-scipy retroarch libretro-bsnes-mercury-balanced time)
# The Debian package and the checks that it, its desktop entry, MIME types and metainfo pass.
package=(dpkg-dev file lintian desktop-file-utils appstream shared-mime-info xdg-utils libfile-mimeinfo-perl)
# The command line for Windows: MinGW-w64, zlib and GoogleTest built for it, and wine to run them.
windows=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64)
# The editor for Windows: Qt built from Debian's source with the host's Qt tools, and its smoke test.
# The installer: NSIS (its 64-bit stubs), and its test reads wine's registry.
windows_editor=(dpkg-dev qt6-base-dev librsvg2-bin python3 xvfb x11-utils xdotool imagemagick nsis)
# Trying the README's commands on a fresh Debian system made here, and typing a
# password on a terminal for a sudo user there.
fresh=(debootstrap git xvfb x11-utils python3)

packages=()
for target in "${@:-run}"; do
  case "$target" in
    run|build|configure|deps) packages+=("${build[@]}") ;;
    test|test-asan) packages+=("${build[@]}" "${test[@]}") ;;
    fuzz) packages+=("${build[@]}" "${fuzz[@]}") ;;
    bench) packages+=("${build[@]}" "${bench[@]}") ;;
    package) packages+=("${build[@]}" "${package[@]}") ;;
    all) packages+=("${build[@]}" "${test[@]}" "${fuzz[@]}" "${bench[@]}" "${package[@]}") ;;
    clean) packages+=(make) ;;
    fresh-machine) packages+=(make "${fresh[@]}") ;;
    test-windows) packages+=(cmake ninja-build make nlohmann-json3-dev python3 "${windows[@]}") ;;
    windows) packages+=(cmake ninja-build make nlohmann-json3-dev "${windows[@]}" "${windows_editor[@]}") ;;
    *) echo "install-deps.sh: no package list for target '$target'; installing what building needs" >&2
       packages+=("${build[@]}") ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

# The line a user without sudo runs as root: the same options as below, so
# that no recommended package comes along (RetroArch's would bring
# libgamemode0, with which it aborts where there is no D-Bus session).
install_line="apt-get install -y --no-install-recommends ${missing[*]}"
as_root() {
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them as root, then run this again:" >&2
  echo "  su -c '$install_line'" >&2
  exit 1
}
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  # sudo may be there for others only ("not in the sudoers file"): asked
  # first, with its answer, and the su line when it will not. A rule that
  # needs no password answers `sudo -n true` at once (`sudo -v` would ask
  # for one unless every rule of the user is NOPASSWD); only where it does
  # not is a password asked for.
  if ! sudo -n true 2>/dev/null && ! sudo -v; then
    echo "sudo would not run apt-get for you." >&2
    as_root
  fi
  sudo=(sudo)
else
  as_root
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
