#!/usr/bin/env bash
# recalculo_xvfb.sh BUILD SHOTS
# Run under xvfb-run: the real program, under a window manager, on a program
# folder with a large year (anio_grande). The recalculation is asked for from the
# entries page and answered; recalculo_xvfb.py watches its progress window from
# pictures of the screen. One picture in SHOTS/recalculo-xvfb.png.
set -euo pipefail
build=$1 shots=$2
here=$(cd "$(dirname "$0")" && pwd)
folder=$(mktemp -d)
pid= wm=
cleanup() {
  local rc=$?
  for p in $pid $wm; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf -- "$folder"
  exit "$rc"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Large enough for the recalculation to take several repaints of its window.
"$build/bench/anio_grande" "$folder/programa" 300000 >/dev/null
mkdir -p "$shots"
# A window manager maps and exposes windows in its own time, as on a desktop.
openbox --sm-disable >"$folder/openbox.txt" 2>&1 &
wm=$!
cd "$folder/programa"
"$build/numerova" 2>"$folder/stderr.txt" &
pid=$!

main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Numerova' | head -n1) || fail "no main window"
# The sidebar's "ASIENTOS" and the entries page's "Recalcular balance" in the
# 1000 x 600 main window.
/usr/bin/python3 "$here/recalculo_xvfb.py" "$main" 68,170 599,103 "$folder/programa/1/2024/diario.pendiente" \
  "$shots/recalculo-xvfb.png"
kill -0 "$pid" 2>/dev/null || fail "numerova ended"
