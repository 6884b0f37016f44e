#!/usr/bin/env bash
# Builds the Debian package from the given build folder (default build/ci or
# build/default), unpacks it into a temporary root, and checks what it holds.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/${PRESET:-default}}
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/pomander_*.deb | head -1)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

status=0
for f in usr/bin/pomander usr/bin/pomander-cli usr/share/pomander/pomander.html \
         usr/share/applications/pomander.desktop \
         usr/share/icons/hicolor/16x16/apps/pomander.png usr/share/icons/hicolor/32x32/apps/pomander.png \
         usr/share/doc/pomander/README.md usr/share/doc/pomander/LICENSE; do
  if [ -e "$root/$f" ]; then echo "ok       $f"; else echo "MISSING  $f"; status=1; fi
done
version=$("$root/usr/bin/pomander-cli" --version)
if [ "$version" = "pomander-cli 1.0.0.1" ]; then echo "ok       pomander-cli --version: $version"; else echo "WRONG    pomander-cli --version: $version"; status=1; fi
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case "$depends" in *libqt6widgets6*) ;; *) echo "MISSING  a dependency on libqt6widgets6"; status=1 ;; esac
[ "$(dpkg-deb -f "$deb" Version)" = "1.0.0.1" ] || { echo "WRONG    version"; status=1; }
echo "$deb"
exit $status
