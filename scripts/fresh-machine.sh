#!/usr/bin/env bash
# Proves the README's two commands on a fresh Debian 12 machine: a minbase
# system made by debootstrap from the mirror apt uses here, with a clone of
# this repository's HEAD in it, where `./dev run` must bring up the editor's
# window (on an Xvfb display of this machine, found by its title) and
# `./dev test` must pass, each with only what it installs itself; and where
# a user without sudo runs `./dev test`, the line it prints must install what
# is missing when run as root, after which the user's `./dev test` passes; and
# a sudo user with a NOPASSWD rule and no password, and one who types a
# password on a terminal, have them installed by `./dev test` itself,
# through sudo.
#   scripts/fresh-machine.sh [run|test|both]   (default both)
set -euo pipefail
cd "$(dirname "$0")/.."
which=${1:-both}

mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
mirror=${mirror:-$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list 2>/dev/null)}
mirror=${mirror:-http://deb.debian.org/debian}

root=$(mktemp -d /var/tmp/pomander-fresh.XXXXXX)
chmod 755 "$root"  # the system's root folder, as every user sees it (mktemp makes it root's alone)
display=
xvfb=
editor=
cleanup() {
  [ -n "$editor" ] && kill -- -"$editor" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  for m in tmp/.X11-unix dev/pts dev proc; do
    mountpoint -q "$root/$m" && umount -l "$root/$m"
  done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

started=$(date +%s)
step() { echo "fresh-machine: $* ($(( $(date +%s) - started )) s)"; }

step "debootstrap --variant=minbase bookworm from $mirror"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 \
  || { tail -20 "$root.debootstrap.log"; exit 1; }
rm -f "$root.debootstrap.log"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
git clone --quiet --no-hardlinks "$PWD" "$root/src/pomander"

# A new user's shell in the fresh system: only CI is passed through from here.
fresh=(chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
       TERM=dumb LANG=C.UTF-8)
[ -n "${CI:-}" ] && fresh+=(CI="$CI")

if [ "$which" != test ]; then
  # A display of this machine's, shared into the fresh system by its socket.
  for n in $(seq 90 120); do [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }; done
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  mkdir -p "$root/tmp/.X11-unix"
  mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"

  step "./dev run"
  log=$(mktemp)
  setsid "${fresh[@]}" DISPLAY="$display" /bin/sh -c 'cd /src/pomander && ./dev run' >"$log" 2>&1 &
  editor=$!  # the leader of its own process group: make, the build and the editor
  title=
  for _ in $(seq 1800); do  # at most 15 minutes: the packages, the build, the start
    title=$(xwininfo -display "$display" -root -tree 2>/dev/null | grep -o '"Pomander 1.5 - No File Loaded"' | head -1) || true
    [ -n "$title" ] && break
    kill -0 "$editor" 2>/dev/null || break
    sleep 0.5
  done
  if [ -z "$title" ]; then
    echo "fresh-machine: ./dev run did not bring up the editor's window"
    tail -30 "$log"
    exit 1
  fi
  step "./dev run showed the window $title"
  kill -- -"$editor" 2>/dev/null || true
  wait "$editor" 2>/dev/null || true
  editor=
  rm -f "$log"
fi

if [ "$which" != run ]; then
  # A user of the fresh system with no sudo (minbase has none), in a clone of
  # their own: told what to run as root, who runs just that.
  step "./dev test as a user without sudo"
  chroot "$root" useradd --create-home --shell /bin/sh player
  git clone --quiet --no-hardlinks "$PWD" "$root/home/player/pomander"
  chroot "$root" chown -R player:player /home/player/pomander
  as_player=(chroot --userspec=player:player "$root" /usr/bin/env -i HOME=/home/player
             PATH=/usr/local/bin:/usr/bin:/bin TERM=dumb LANG=C.UTF-8)
  [ -n "${CI:-}" ] && as_player+=(CI="$CI")
  if timeout 1800 "${as_player[@]}" /bin/sh -c 'cd ~/pomander && ./dev test' >"$root/user.log" 2>&1; then
    echo "fresh-machine: ./dev test passed for a user without sudo before anything was installed"; exit 1
  fi
  line=$(sed -n "s/^  su -c '\(.*\)'\$/\1/p" "$root/user.log" | head -1)
  if [ -z "$line" ]; then
    echo "fresh-machine: ./dev test printed no su line for a user without sudo:"; tail -20 "$root/user.log"; exit 1
  fi
  step "as root, the line it printed: $line"
  "${fresh[@]}" DEBIAN_FRONTEND=noninteractive /bin/sh -c "apt-get update -qq && $line" >"$root/su.log" 2>&1 \
    || { tail -20 "$root/su.log"; exit 1; }
  step "./dev test as that user again"
  timeout 1800 "${as_player[@]}" /bin/sh -c 'cd ~/pomander && ./dev test' >"$root/user.log" 2>&1 \
    || { tail -40 "$root/user.log"; exit 1; }
  grep -E "% tests passed|Skipped" "$root/user.log"

  # A sudo user whose rule needs no password, who has none (sudo -v would
  # ask for one): the test packages taken away again, installed through sudo.
  step "./dev test as a sudo user with a NOPASSWD rule and no password"
  packages=${line#apt-get install -y --no-install-recommends }
  "${fresh[@]}" DEBIAN_FRONTEND=noninteractive /bin/sh -c \
    "apt-get install -y -qq --no-install-recommends sudo && apt-get remove -y -qq $packages" >"$root/sudo.log" 2>&1 \
    || { tail -20 "$root/sudo.log"; exit 1; }
  chroot "$root" useradd --create-home --shell /bin/sh --groups sudo helper
  echo 'helper ALL=(ALL) NOPASSWD: ALL' >"$root/etc/sudoers.d/helper"
  chmod 0440 "$root/etc/sudoers.d/helper"
  git clone --quiet --no-hardlinks "$PWD" "$root/home/helper/pomander"
  chroot "$root" chown -R helper:helper /home/helper/pomander
  as_helper=(chroot --userspec=helper:helper --groups=sudo "$root" /usr/bin/env -i HOME=/home/helper
             PATH=/usr/local/bin:/usr/bin:/bin TERM=dumb LANG=C.UTF-8)
  [ -n "${CI:-}" ] && as_helper+=(CI="$CI")
  timeout 1800 "${as_helper[@]}" /bin/sh -c 'cd ~/pomander && ./dev test' </dev/null >"$root/helper.log" 2>&1 \
    || { tail -40 "$root/helper.log"; exit 1; }
  grep -q "^Installing: " "$root/helper.log" || { echo "fresh-machine: the sudo user's ./dev test installed nothing"; exit 1; }
  grep -E "% tests passed" "$root/helper.log"

  # A sudo user of the usual kind (Debian's `%sudo ALL=(ALL:ALL) ALL`), who
  # types a password when asked: on a terminal of its own, where
  # scripts/type-password.py types it as the user would.
  step "./dev test as a sudo user who types a password"
  "${fresh[@]}" DEBIAN_FRONTEND=noninteractive /bin/sh -c "apt-get remove -y -qq $packages" >"$root/sudo.log" 2>&1 \
    || { tail -20 "$root/sudo.log"; exit 1; }
  chroot "$root" useradd --create-home --shell /bin/sh --groups sudo typist
  password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  echo "typist:$password" | chroot "$root" chpasswd
  git clone --quiet --no-hardlinks "$PWD" "$root/home/typist/pomander"
  chroot "$root" chown -R typist:typist /home/typist/pomander
  as_typist=(chroot --userspec=typist:typist --groups=sudo "$root" /usr/bin/env -i HOME=/home/typist
             PATH=/usr/local/bin:/usr/bin:/bin TERM=dumb LANG=C.UTF-8)
  [ -n "${CI:-}" ] && as_typist+=(CI="$CI")
  TYPED_PASSWORD=$password timeout 1800 python3 scripts/type-password.py "${as_typist[@]}" \
    /bin/sh -c 'cd ~/pomander && ./dev test' </dev/null >"$root/typist.log" 2>&1 \
    || { tail -40 "$root/typist.log"; exit 1; }
  grep -q "password for typist" "$root/typist.log" || { echo "fresh-machine: sudo asked the user for no password"; exit 1; }
  grep -q "^Installing: " "$root/typist.log" || { echo "fresh-machine: the typing user's ./dev test installed nothing"; exit 1; }
  grep -E "typed the password|% tests passed" "$root/typist.log"

  step "./dev test"
  timeout 1800 "${fresh[@]}" /bin/sh -c 'cd /src/pomander && ./dev test' >"$root/test.log" 2>&1 || { tail -40 "$root/test.log"; exit 1; }
  tail -3 "$root/test.log"
fi
step "done"
