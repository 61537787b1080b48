#!/usr/bin/env bash
# asientos_xvfb.sh BUILD SHOTS
# Run under xvfb-run: the real program on a program folder with one client and
# its year (carpeta_demo). An entry is typed with keys only (date, description,
# an account by undotted code, one by alias through the choice box, amounts as
# expressions), saved, browsed, modified and saved again, then deleted from the
# entries page; the tables are read back with dbfread after each step.
set -euo pipefail
build=$1 shots=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../testsupport/settled_shot.sh"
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
mkdir -p "$shots"

# Every step waits on what the program shows or writes, never on the clock: a
# window that appears or goes, the screen once its painting has settled, the
# tables once the save is there. Each wait gives up after 30 s.
upto() {  # upto WHAT COMMAND...: asks again every tenth of a second until COMMAND succeeds
  local what=$1; shift
  for _ in $(seq 300); do
    "$@" >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || fail "numerova ended while waiting: $what"
    sleep 0.1
  done
  fail "$what (entries: $(entries))"
}
window() { timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n1; }
gone() { ! xdotool search --onlyvisible --name "$1"; }
settled() { settled_shot root "$folder/settled.png"; }
# Keys go to the X focus, which no window manager moves: a question box is
# focused once it is up, and the entry dialog again once the box has gone.
answer() {  # answer TITLE KEYS...: the box's answer, then back to the dialog
  local title=$1 box; shift
  box=$(window "$title") || fail "no box '$title'"
  xdotool windowfocus --sync "$box"
  xdotool key "$@"
  upto "the box '$title' stayed open" gone "$title"
  xdotool windowfocus --sync "$dialog"
}
keys() { xdotool type --delay 40 "$1"; }
enter() { xdotool key Return; }
entries() {
  /usr/bin/python3 - "$folder/programa/1/2024/asientos.dbf" <<'PY'
import sys
from dbfread import DBF
print(";".join(f"{r['NUMERO']} {r['DEBE']:.2f} {r['HABER']:.2f} {r['FECHA']}" for r in DBF(sys.argv[1]) if r['NUMERO']))
PY
}
entries_are() { [ "$(entries)" = "$1" ]; }

window '^Numerova' >/dev/null || fail "no main window"
settled
# The main window is 1000 x 600 at the origin: the sidebar's "ASIENTOS", then "+".
xdotool mousemove 68 170 click 1
xdotool mousemove 312 103 click 1
dialog=$(window '^Asientos$') || fail "no entry dialog"
xdotool windowfocus --sync "$dialog"
keys "15032024"; enter                   # date, day first
keys "Venta de contado"; enter           # description
keys "1110101"; enter                    # account by undotted code
keys "Cobro"; enter
keys "100+50*2"; enter                   # debit 200.00
keys "12"; enter                         # alias 12 or code 1.2.0.00.00: the box asks
window 'Seleccionar modo' >/dev/null || fail "no choice box"
settled_shot root "$shots/asientos-xvfb-eleccion.png"
answer 'Seleccionar modo' Tab space      # "Alias 12"
enter                                    # keep the detail
enter                                    # no debit: to the credit
keys "1,5+198,5"; enter                  # credit 200.00
settled_shot root "$shots/asientos-xvfb-nuevo.png"
xdotool key Escape
answer 'Desea grabar' Return             # "¿Desea grabar el asiento?" Sí
upto "saved entry" entries_are "1 200.00 200.00 2024-03-15"

xdotool key Escape                       # the next new entry, discarded: browse
answer 'Desea grabar' Tab space
xdotool key m                            # modify the entry shown
settled_shot root "$shots/asientos-xvfb-modificacion.png"
xdotool key Escape
answer 'Desea grabar' Return             # saved again, unchanged
xdotool key Escape
answer 'Desea grabar' Tab space
xdotool key Escape                       # browse mode: Esc closes the window
upto "the dialog stayed open" gone '^Asientos$'
entries_are "1 200.00 200.00 2024-03-15" || fail "modified entry: $(entries)"

# The list shows the entry; delete it.
xdotool mousemove 450 103 click 1                # refresh
xdotool mousemove 400 189 click 1                # the first row
xdotool mousemove 404 103 click 1                # delete: "¿Está seguro...?"
box=$(window '^Confirmaci') || fail "no question before deleting"
settled_shot root "$shots/asientos-xvfb-baja.png"
xdotool windowfocus --sync "$box"
enter                                            # "Sí"
upto "entry not deleted" entries_are ""
echo "entry typed, saved, modified and deleted through the real window"
