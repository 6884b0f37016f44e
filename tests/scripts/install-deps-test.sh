#!/usr/bin/env bash
# scripts/install-deps.sh as three users meet it, with stand-ins for id,
# sudo, dpkg-query and apt-get on the PATH (nothing is installed): root has
# the missing packages installed without their recommended ones; a user
# without sudo, and one whom sudo refuses, are given the one line to run as
# root, with the same options, and nothing is run for them.
set -uo pipefail
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps.sh
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

cat >"$bin/dpkg-query" <<'SH'
#!/bin/sh
# Every package is missing but make.
case "$*" in *" make") echo "install ok installed" ;; *) exit 1 ;; esac
SH
cat >"$bin/apt-get" <<'SH'
#!/bin/sh
echo "apt-get $*" >>"$CALLS"
SH
cat >"$bin/sudo-refusing" <<'SH'
#!/bin/sh
echo "player is not in the sudoers file.  This incident will be reported." >&2
exit 1
SH
# A NOPASSWD rule for apt-get, and no password: `sudo -n` runs it, `sudo -v`
# wants a password and there is no terminal to type it on.
cat >"$bin/sudo-nopasswd" <<'SH'
#!/bin/sh
case "$1" in
  -v) echo "sudo: a terminal is required to read the password; either use the -S option to read from standard input or configure an askpass helper" >&2; exit 1 ;;
  -n) shift; exec "$@" ;;
  *) exec "$@" ;;
esac
SH
chmod +x "$bin"/*

# A PATH of its own for each case: the stand-ins and grep, and sudo only
# where the case has one.
setup() {  # setup UID SUDO: prints the folder
  local path="$bin/path-$1-$2"
  mkdir -p "$path"
  ln -sf "$bin/dpkg-query" "$path/dpkg-query"
  ln -sf "$bin/apt-get" "$path/apt-get"
  ln -sf "$(command -v grep)" "$path/grep"
  printf '#!/bin/sh\necho %s\n' "$1" >"$path/id"
  chmod +x "$path/id"
  [ "$2" = refusing ] && ln -sf "$bin/sudo-refusing" "$path/sudo"
  [ "$2" = nopasswd ] && ln -sf "$bin/sudo-nopasswd" "$path/sudo"
  ln -sf /bin/true "$path/true"
  : >"$path/calls"
  echo "$path"
}
run() {  # run FOLDER: the script's output; its apt-get calls land in FOLDER/calls
  env -i PATH="$1" CALLS="$1/calls" /bin/bash "$script" test 2>&1
}

path=$(setup 0 none)
CALLS=$path/calls
out=$(run "$path")
grep -q "apt-get install -y -qq --no-install-recommends" "$CALLS" || fail "root: apt-get was not run without recommends: $(cat "$CALLS")"
grep -q "retroarch" "$CALLS" || fail "root: retroarch was not installed"

for sudo in none refusing; do
  path=$(setup 1000 "$sudo")
  CALLS=$path/calls
  out=$(run "$path")
  status=$?
  [ -s "$CALLS" ] && fail "user ($sudo sudo): apt-get was run: $(cat "$CALLS")"
  grep -q "^  su -c 'apt-get install -y --no-install-recommends .*retroarch.*'$" <<<"$out" \
    || fail "user ($sudo sudo): no su line with the script's options: $out"
  [ "$sudo" = refusing ] && ! grep -q "sudo would not run apt-get for you" <<<"$out" && fail "user (refusing sudo): not said: $out"
  [ "$status" -ne 0 ] || fail "user ($sudo sudo): the script succeeded without installing"
done
# A user whose sudo rule needs no password: installed through sudo, no password asked.
path=$(setup 1000 nopasswd)
CALLS=$path/calls
out=$(run "$path")
status=$?
grep -q "apt-get install -y -qq --no-install-recommends" "$CALLS" || fail "user (NOPASSWD sudo): apt-get was not run: $out"
[ "$status" -eq 0 ] || fail "user (NOPASSWD sudo): the script failed: $out"

[ $failed -eq 0 ] && echo "install-deps: root, a user without sudo, a user sudo refuses and one whose sudo needs no password each get what they need"
exit $failed
