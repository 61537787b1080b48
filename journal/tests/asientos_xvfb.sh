#!/usr/bin/env bash
# asientos_xvfb.sh BUILD SHOTS
# Run under xvfb-run: the real program on a program folder with one client and
# its year (carpeta_demo). An entry is typed with keys only (date, description,
# an account by undotted code, one by alias through the choice box, amounts as
# expressions), saved, browsed, modified and saved again, then deleted from the
# entries page; the tables are read back with dbfread after each step.
set -euo pipefail
build=$1 shots=$2
folder=$(mktemp -d)
pid=
cleanup() {
  local rc=$?
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf -- "$folder"
  exit "$rc"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$build/journal/tests/carpeta_demo" "$folder/programa" >/dev/null
cd "$folder/programa"
"$build/numerova" 2>"$folder/stderr.txt" &
pid=$!
timeout 60 xdotool search --sync --onlyvisible --name '^Numerova' >/dev/null || fail "no main window"
sleep 2
mkdir -p "$shots"

keys() { xdotool type --delay 40 "$1"; }
enter() { xdotool key Return; sleep 0.3; }
entries() {
  /usr/bin/python3 - "$folder/programa/1/2024/asientos.dbf" <<'PY'
import sys
from dbfread import DBF
print(";".join(f"{r['NUMERO']} {r['DEBE']:.2f} {r['HABER']:.2f} {r['FECHA']}" for r in DBF(sys.argv[1]) if r['NUMERO']))
PY
}

# The main window is 1000 x 600 at the origin: the sidebar's "ASIENTOS", then "+".
xdotool mousemove 68 170 click 1; sleep 1
xdotool mousemove 312 103 click 1
dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Asientos$' | head -n1) || fail "no entry dialog"
sleep 1
xdotool windowfocus "$dialog"; sleep 0.3   # no window manager gives it the focus
keys "15032024"; enter                   # date, day first
keys "Venta de contado"; enter           # description
keys "1110101"; enter                    # account by undotted code
keys "Cobro"; enter
keys "100+50*2"; enter                   # debit 200.00
keys "12"; enter; sleep 0.5              # alias 12 or code 1.2.0.00.00: the box asks
import -window root "$shots/asientos-xvfb-eleccion.png"
xdotool key Tab; xdotool key space; sleep 0.3   # "Alias 12"
enter                                    # keep the detail
enter                                    # no debit: to the credit
keys "1,5+198,5"; enter                  # credit 200.00
import -window root "$shots/asientos-xvfb-nuevo.png"
xdotool key Escape; sleep 0.5; enter     # "¿Desea grabar el asiento?" Sí
[ "$(entries)" = "1 200.00 200.00 2024-03-15" ] || fail "saved entry: $(entries)"

xdotool key Escape; sleep 0.5            # the next new entry, discarded: browse
xdotool key Tab; xdotool key space; sleep 0.5
xdotool key m; sleep 0.5                 # modify the entry shown
import -window root "$shots/asientos-xvfb-modificacion.png"
xdotool key Escape; sleep 0.5; enter     # saved again, unchanged
[ "$(entries)" = "1 200.00 200.00 2024-03-15" ] || fail "modified entry: $(entries)"
xdotool key Escape; sleep 0.5; xdotool key Tab; xdotool key space; sleep 0.5
xdotool key Escape; sleep 0.8            # browse mode: Esc closes the window
xdotool search --onlyvisible --name '^Asientos$' >/dev/null && fail "the dialog stayed open"

# The list shows the entry; delete it.
xdotool mousemove 450 103 click 1; sleep 0.5     # refresh
xdotool mousemove 400 189 click 1; sleep 0.3     # the first row
xdotool mousemove 404 103 click 1; sleep 0.5     # delete, "Sí"
import -window root "$shots/asientos-xvfb-baja.png"
enter; sleep 0.5
[ -z "$(entries)" ] || fail "entry not deleted: $(entries)"
echo "entry typed, saved, modified and deleted through the real window"
