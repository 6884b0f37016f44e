#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Pomander need.
# Only missing packages are installed; a machine that has them all is left alone.
set -euo pipefail

packages=(
  g++
  cmake
  ninja-build
  make
  pkg-config
  qt6-base-dev
  qt6-base-private-dev
  libgl-dev
  libgtest-dev
  libgmock-dev
  libcli11-dev
  nlohmann-json3-dev
  xvfb
  xauth
  clang
  libclang-rt-14-dev
  libbenchmark-dev
  python3
  dpkg-dev
  file
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
