#!/usr/bin/env bash
# launcher_xvfb.sh SOURCE LAUNCHER NUMEROVA PROGRAM-FOLDER
# Run under xvfb-run: the launcher starts the real program in a folder given to
# it, and remembers the folder once the program's window stands over its tables;
# a folder where the program cannot open them is not remembered.
set -euo pipefail
source=$1 launcher=$2 numerova=$3 shipped=$4
work=$(mktemp -d)
pid=
source "$source/testsupport/stop_on_exit.sh"
stop_on_exit "$work"
fail() { echo "FAIL: $*"; cat "$work/stderr.txt" 2>/dev/null || true; exit 1; }
source "$source/testsupport/close_until_gone.sh"

# The launcher finds the program beside it and the installed folder as in a prefix.
mkdir -p "$work/usr/bin" "$work/usr/share" "$work/home"
cp "$launcher" "$work/usr/bin/numerova-launcher"
ln -s "$numerova" "$work/usr/bin/numerova"
ln -s "$shipped" "$work/usr/share/numerova"
remembered() { sed -n 's/^carpeta=//p' "$work/home/.config/numerova/numerova.conf" 2>/dev/null || true; }

# start FOLDER: the launcher on FOLDER; waits for a window of the program and
# closes it until the launcher, which waits for the program, has ended.
start() {
  env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$work/home" \
    "$work/usr/bin/numerova-launcher" "$1" 2>"$work/stderr.txt" &
  pid=$!
  # --sync waits until the window exists; the timeout bounds a program that never
  # shows one.
  wid=$(timeout 60 xdotool search --sync --onlyvisible --class '^numerova$' | head -n1) ||
    fail "no window of the program appeared"
  close_until_gone "$wid" "$pid" || fail "the program did not end after its window closed"
  wait "$pid" || true
  pid=
}

# A folder the program cannot open (its table is not one): its error box comes
# up, and closing it ends the program without the folder remembered.
mkdir "$work/broken"
echo "not a table" >"$work/broken/usuario.dbf"
start "$work/broken"
[ -z "$(remembered)" ] || fail "a folder the program could not open was remembered: $(remembered)"

# A new folder: prepared, opened, remembered.
start "$work/practica"
[ -f "$work/practica/usuario.dbf" ] || fail "the folder was not prepared"
[ "$(remembered)" = "$work/practica" ] || fail "the folder the program opened was not remembered: '$(remembered)'"
echo ok
