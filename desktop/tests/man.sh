#!/usr/bin/env bash
# man.sh SOURCE NUMEROVA
# numerova's man page tells what the README and the program tell a user: every
# variable of the environment the README documents (the build's -D options
# aside) and every option --help lists.
set -euo pipefail
source=$1 numerova=$2
page=$source/desktop/man/numerova.1
fail() { echo "FAIL: $*"; exit 1; }

variables=$(grep -o 'NUMEROVA_[A-Z_]*' "$source/README.md" | sort -u)
[ -n "$variables" ] || fail "the README names no variable"
for v in $variables; do
  grep -q -- "-D$v\b" "$source/README.md" && continue
  sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$page" | grep -qw -- "$v" ||
    fail "numerova.1 does not document $v, which the README does"
done
options=$("$numerova" --help | grep -o -- '--[a-z-]*' | sort -u)
[ -n "$options" ] || fail "numerova --help lists no option"
for o in $options; do
  sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | grep -q -- "${o//-/\\\\-}" ||
    fail "numerova.1 does not document $o"
done
echo ok
