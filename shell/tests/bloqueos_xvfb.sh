#!/usr/bin/env bash
# bloqueos_xvfb.sh TEST CASE
# Run under xvfb-run: a window manager, then the lock cases of TEST (bloqueos_xvfb)
# whose name is CASE, on the real X server.
set -euo pipefail
test=$1 case=$2
home=$(mktemp -d)
wm=
cleanup() {
  local rc=$?
  if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; fi
  rm -rf -- "$home"
  exit "$rc"
}
trap cleanup EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
  XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
openbox --sm-disable >"$home/openbox.txt" 2>&1 &
wm=$!
"$test" --gtest_filter="*/Bloqueos.*/${case}"
