#!/usr/bin/env bash
# options.sh VERSION NUMEROVA NUMEROVA-DB NUMEROVA-LAUNCHER
# --help and --version answer on stdout with exit 0 and the project's version,
# numerova's before it needs a display: run here with none to be had.
set -euo pipefail
version=$1 numerova=$2 db=$3 launcher=$4
fail() { echo "FAIL: $*"; exit 1; }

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
echo ok
