#!/usr/bin/env bash
# options.sh VERSION NUMEROVA NUMEROVA-DB NUMEROVA-LAUNCHER
# --help and --version answer on stdout with exit 0 and the project's version,
# numerova's before it needs a display: run here with none to be had. Anything
# else on the command line is refused by each program with its usage on stderr
# and exit 2, and numerova without a display says so in one line and exits 1.
set -euo pipefail
version=$1 numerova=$2 db=$3 launcher=$4
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

while IFS='|' read -r program option expected; do
  rc=0
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$program" "$option" 2>&1) || rc=$?
  [ "$rc" = 0 ] || fail "$(basename "$program") $option gave exit $rc: $out"
  grep -q -- "$expected" <<<"$out" || fail "$(basename "$program") $option said: $out"
done <<CASES
$numerova|--version|^numerova $version\$
$numerova|--help|^Uso: numerova
$db|--version|^numerova-db $version\$
$db|--help|numerova-db check-year FOLDER
$launcher|--version|^numerova-launcher $version\$
$launcher|--help|^Uso: numerova-launcher
CASES

# Refused, in an empty folder that must stay so (a refused start prepares and
# opens nothing), with the offscreen platform that would open a window.
while IFS='|' read -r program arguments usage; do
  read -ra args <<<"$arguments"
  mkdir "$work/folder"
  rc=0
  (cd "$work/folder" && QT_QPA_PLATFORM=offscreen timeout 20 "$program" "${args[@]}" >"$work/out" 2>"$work/err") ||
    rc=$?
  what="$(basename "$program") $arguments"
  [ "$rc" = 2 ] || fail "$what gave exit $rc: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$what wrote on stdout: $(cat "$work/out")"
  grep -q -- "$usage" "$work/err" || fail "$what said: $(cat "$work/err")"
  [ -z "$(ls -A "$work/folder")" ] || fail "$what left $(ls -A "$work/folder")"
  rm -rf -- "$work/folder"
done <<CASES
$numerova|--bogus|^Uso: numerova
$numerova|foo|^Uso: numerova
$numerova|-platform offscreen|^Uso: numerova
$numerova|foo --help|^Uso: numerova
$db|--bogus|^usage:
$launcher|--bogus|^Uso: numerova-launcher
CASES
grep -q "^numerova: argumento no válido: foo$" <(cd "$work" && "$numerova" foo 2>&1) ||
  fail "numerova does not name the argument it refuses"

# Without a display: no display named, and one named that nobody serves (a
# socket-less number).
for display in unset :1999; do
  mkdir "$work/folder"
  rc=0
  if [ "$display" = unset ]; then
    (cd "$work/folder" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 20 "$numerova" \
      >"$work/out" 2>"$work/err") || rc=$?
  else
    (cd "$work/folder" && env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb timeout 20 "$numerova" \
      >"$work/out" 2>"$work/err") || rc=$?
  fi
  [ "$rc" = 1 ] || fail "numerova with DISPLAY $display gave exit $rc: $(cat "$work/err")"
  [ "$(wc -l <"$work/err")" = 1 ] || fail "numerova with DISPLAY $display said more than a line: $(cat "$work/err")"
  grep -q "^numerova: no hay una pantalla donde abrir la ventana" "$work/err" ||
    fail "numerova with DISPLAY $display said: $(cat "$work/err")"
  [ -z "$(ls -A "$work/folder")" ] || fail "numerova with DISPLAY $display left $(ls -A "$work/folder")"
  rm -rf -- "$work/folder"
done
echo ok
