#!/usr/bin/env bash
# errors_box_xvfb.sh CHILD SCREENSHOT
# Run under xvfb-run on an 800-pixel-high screen: the real error box for an
# error raised 40 calls deep in a handler must fit the screen with its buttons,
# whatever the depth; a picture of it is saved for a person to look at. Enter
# Closing the box as a window manager would answers Abort, which ends the child
# with exit code 1.
set -euo pipefail
child=$1 shot=$2
here=$(dirname "$0")

"$child" real-box >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

wid=$(timeout 60 xdotool search --sync --onlyvisible --name 'run-time error' | head -n1) || {
  echo "no error box appeared"; exit 1; }
read -r w h < <(xwininfo -id "$wid" | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w, h}')
read -r sw sh < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
echo "error box ${w}x${h} on a ${sw}x${sh} screen"
[ "$h" -le "$sh" ] && [ "$w" -le "$sw" ] || { echo "the box does not fit the screen"; exit 1; }

source "$here/../../testsupport/settled_shot.sh"
settled_shot root "$shot"
echo "screenshot: $shot"

source "$here/../../testsupport/close_until_gone.sh"
rc=0
close_until_gone "$wid" "$pid" || { echo "the box did not close"; exit 1; }
wait "$pid" || rc=$?
trap - EXIT
[ "$rc" -eq 1 ] || { echo "exit code $rc after Abort"; exit 1; }
echo "Abort: exit code 1"
