#!/usr/bin/env bash
# install_deps.sh SOURCE
# scripts/install-deps as an ordinary user on a fresh Debian 12: packages are
# missing, and the machine may have sudo or, when installed with a root
# password, only su. apt-get itself is never reached: the stubs below record
# how it would be run.
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

# A PATH of stubs only, so that the host's own sudo, su or packages play no part.
stubs() {
  local bin=$work/$1 installed=$2
  mkdir -p "$bin"
  ln -s "$(command -v bash)" "$bin/bash"
  ln -s "$(command -v grep)" "$bin/grep"
  printf '#!%s\necho 1000\n' "$(command -v bash)" >"$bin/id"
  if [ "$installed" = yes ]; then
    printf '#!%s\nprintf "install ok installed"\n' "$(command -v bash)" >"$bin/dpkg-query"
  else
    printf '#!%s\nexit 1\n' "$(command -v bash)" >"$bin/dpkg-query"
  fi
  chmod +x "$bin/id" "$bin/dpkg-query"
  echo "$bin"
}
recorder() {
  printf '#!%s\nprintf "%%s\\n" "$@" >>"%s"\n' "$(command -v bash)" "$work/$2.log" >"$1/$2"
  chmod +x "$1/$2"
}
run() { PATH=$1 bash "$source/scripts/install-deps" "${2:-test}" >/dev/null; }

# Only su: root's password is asked once, and the command it runs installs.
bin=$(stubs su-only no)
recorder "$bin" su
run "$bin" || fail "install-deps failed without sudo"
[ -f "$work/su.log" ] || fail "su was not used without sudo"
[ "$(grep -cx -- '-c' "$work/su.log")" = 1 ] || fail "su asked more than once"
grep -q 'apt-get update' "$work/su.log" || fail "no apt-get update through su"
grep -q 'apt-get install .*libdw-dev' "$work/su.log" || fail "no apt-get install through su"
grep -q 'DEBIAN_FRONTEND=noninteractive' "$work/su.log" || fail "su's apt-get may ask questions"

# The run set builds and runs the program; the test tools come only with the
# test set, which has the run set too.
rm -f "$work"/*.log
bin=$(stubs run-set no)
recorder "$bin" sudo
run "$bin" run || fail "install-deps run failed"
grep -q 'apt-get install .*qtbase5-dev' "$work/sudo.log" || fail "the run set lacks qtbase5-dev"
for p in libgtest-dev xvfb xdotool ledger python3-dbfread desktop-file-utils; do
  ! grep -q "apt-get install .* $p\b" "$work/sudo.log" || fail "the run set installs $p"
done
rm -f "$work"/*.log
run "$bin" test || fail "install-deps test failed"
for p in qtbase5-dev libgtest-dev xvfb openbox desktop-file-utils appstream; do
  grep -q "apt-get install .* $p\b" "$work/sudo.log" || fail "the test set lacks $p"
done
rc=0; PATH=$bin bash "$source/scripts/install-deps" >/dev/null 2>&1 || rc=$?
[ "$rc" = 2 ] || fail "install-deps without a set gave exit $rc, not 2"

# sudo present: it is used, and apt-get still runs without questions (sudo
# drops the caller's environment).
rm -f "$work"/*.log
bin=$(stubs with-sudo no)
recorder "$bin" sudo
recorder "$bin" su
run "$bin" || fail "install-deps failed with sudo"
[ -f "$work/sudo.log" ] || fail "sudo not used"
[ ! -f "$work/su.log" ] || fail "su used although sudo is there"
grep -q 'DEBIAN_FRONTEND=noninteractive' "$work/sudo.log" || fail "sudo's apt-get may ask questions"

# Everything installed: nobody is asked for anything.
rm -f "$work"/*.log
bin=$(stubs all-there yes)
recorder "$bin" sudo
recorder "$bin" su
run "$bin" || fail "install-deps failed with everything installed"
[ ! -f "$work/sudo.log" ] && [ ! -f "$work/su.log" ] || fail "root asked for although nothing is missing"
echo ok
