#!/usr/bin/env bash
# Builds the Debian package as Debian builds its own (release build, Debian's
# hardening flags, no tests) in build/package, then checks it: its contents,
# lintian, the desktop entry, the AppStream metainfo, and the MIME types as an
# installed system sees them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/package

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Every time stamp in the package is the last commit's, so that two clones of
# one commit build the same bytes.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOMANDER_BUILD_TESTS=OFF \
  -DPOMANDER_WERROR="${CI:+ON}" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/pomander_*.deb | head -1)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

status=0
fail() { echo "FAILED   $*"; status=1; }
for f in usr/bin/pomander usr/bin/pomander-cli usr/share/pomander/pomander.html \
         usr/share/applications/pomander.desktop usr/share/mime/packages/pomander.xml \
         usr/share/metainfo/org.pomander.Pomander.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/pomander.svg \
         usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/pomander.png \
         usr/share/man/man1/pomander.1.gz usr/share/man/man1/pomander-cli.1.gz \
         usr/share/doc/pomander/README.md usr/share/doc/pomander/copyright usr/share/doc/pomander/changelog.gz; do
  if [ -e "$root/$f" ]; then echo "ok       $f"; else fail "missing $f"; fi
done
version=$("$root/usr/bin/pomander-cli" --version)
[ "$version" = "pomander-cli 1.0.0.1" ] && echo "ok       pomander-cli --version: $version" || fail "pomander-cli --version: $version"
version=$("$root/usr/bin/pomander" --version)
[ "$version" = "pomander 1.0.0.1" ] && echo "ok       pomander --version: $version" || fail "pomander --version: $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case "$depends" in *libqt6widgets6*) ;; *) fail "no dependency on libqt6widgets6" ;; esac
[ "$(dpkg-deb -f "$deb" Version)" = "1.0.0.1" ] || fail "version"

# Each manual page names every option its program's --help gives.
for program in pomander pomander-cli; do
  page=$(zcat "$root/usr/share/man/man1/$program.1.gz" | sed 's/\\-/-/g')
  for option in $("$root/usr/bin/$program" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
    case "$page" in *"$option"*) ;; *) fail "$program.1 does not describe $option" ;; esac
  done
done

echo "lintian:"
if ! lintian --fail-on error,warning "$deb"; then fail "lintian"; fi
desktop-file-validate "$root/usr/share/applications/pomander.desktop" && echo "ok       desktop-file-validate" \
  || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.pomander.Pomander.metainfo.xml" \
  && echo "ok       appstreamcli validate" || fail "appstreamcli validate"

# The MIME types, as update-mime-database makes them on an installed system:
# a state is told from a Zstandard archive by its content, not its name.
mime=$(mktemp -d)
trap 'rm -rf "$root" "$mime"' EXIT
mkdir -p "$mime/mime/packages"
cp "$root/usr/share/mime/packages/pomander.xml" "$mime/mime/packages/"
cp /usr/share/mime/packages/freedesktop.org.xml "$mime/mime/packages/"
update-mime-database "$mime/mime" >/dev/null 2>&1
mkdir -p "$mime/applications"
cp "$root/usr/share/applications/pomander.desktop" "$mime/applications/"
update-desktop-database "$mime/applications"
printf 'ZSNES Save State File V143\x1a\x8f' > "$mime/state.zst"
printf '\x28\xb5\x2f\xfd\x00\x00' > "$mime/archive.zst"
{ printf 'HAL Laboratory, inc.'; head -c 8170 /dev/zero; printf '\x93\x04'; } > "$mime/EarthBound.srm"
head -c 8192 /dev/zero > "$mime/other-game.srm"  # another game's battery save: not claimed
{ head -c 512 /dev/zero; cat "$mime/EarthBound.srm"; } > "$mime/EarthBound-copier.srm"  # 8,704 bytes
# A gzip Snes9x state, as every desktop build writes them: gzip to the desktop,
# opened with Open With or by dropping it on the window (as README says).
printf '#!s9xsnp:0012\nNAM:000008:Removed' | gzip -n > "$mime/EarthBound-gzip.000"
printf '#!s9xsnp:0012\nNAM:000008:Removed' > "$mime/EarthBound.000"
printf '#RZIPv\x01#\x00\x00\x02\x00' > "$mime/EarthBound.state"
printf 'RASTATE\x01MEM \x00\x00\x00\x00' > "$mime/EarthBound.state1"
printf 'MSS\x00\x00\x02\x00\x04\x00\x00\x00' > "$mime/EarthBound_1.mss"
for check in "state.zst application/x-zsnes-save-state" "archive.zst application/zstd" \
             "EarthBound.srm application/x-earthbound-battery-save" "other-game.srm application/octet-stream" \
             "EarthBound-copier.srm application/x-earthbound-battery-save" "EarthBound-gzip.000 application/gzip" \
             "EarthBound.000 application/x-snes9x-save-state" "EarthBound.state application/x-retroarch-save-state" \
             "EarthBound.state1 application/x-retroarch-save-state" "EarthBound_1.mss application/x-mesen-save-state"; do
  set -- $check
  got=$(XDG_DATA_HOME="$mime" XDG_DATA_DIRS="$mime" xdg-mime query filetype "$mime/$1" 2>/dev/null || true)
  [ "$got" = "$2" ] && echo "ok       $1 is $got" || fail "$1 is '$got', not $2"
done
for type in application/x-zsnes-save-state application/x-earthbound-battery-save application/x-snes9x-save-state \
            application/x-retroarch-save-state application/x-mesen-save-state; do
  got=$(XDG_DATA_HOME="$mime" XDG_DATA_DIRS="$mime" xdg-mime query default "$type" 2>/dev/null || true)
  [ "$got" = "pomander.desktop" ] && echo "ok       $type opens with $got" || fail "$type opens with '$got'"
done
echo "$deb"
exit $status
