#!/usr/bin/env bash
# numerova_xvfb.sh SOURCE BUILD SCREENSHOT
# Run under xvfb-run: starts the real program in a fresh program folder, checks
# that its main window comes up at 1000 x 600, and saves a picture of it for a
# person to look at, then closes it and expects exit code 0.
set -euo pipefail
source=$1 build=$2 shot=$3

folder=$(mktemp -d)
pid=
source "$source/testsupport/stop_on_exit.sh"
stop_on_exit "$folder"

"$source/scripts/prepare-folder" "$build" "$folder"
cd "$folder"
"$build/numerova" 2>"$folder/stderr.txt" &
pid=$!

# --sync waits until the window exists; the timeout bounds a program that never
# shows one.
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Numerova' | head -n1) || {
  echo "no main window appeared"; cat "$folder/stderr.txt"; exit 1; }
kill -0 "$pid" || { echo "numerova ended"; exit 1; }

size=$(xwininfo -id "$wid" | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w "x" h}')
echo "main window $wid: $size"
[ "$size" = "1000x600" ] || { echo "expected 1000x600"; exit 1; }

# The picture once the first frames are painted.
source "$source/testsupport/settled_shot.sh"
settled_shot "$wid" "$shot"
echo "screenshot: $shot"

# Closing the main window ends the program normally, with exit code 0.
source "$source/testsupport/close_until_gone.sh"
rc=0
close_until_gone "$wid" "$pid" || { echo "numerova did not end after close"; cat "$folder/stderr.txt"; exit 1; }
wait "$pid" || rc=$?
pid=
[ "$rc" -eq 0 ] || { echo "exit code $rc after closing the window"; cat "$folder/stderr.txt"; exit 1; }
echo "closed: exit code 0"
