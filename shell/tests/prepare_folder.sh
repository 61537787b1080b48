#!/usr/bin/env bash
# prepare_folder.sh SOURCE
# scripts/prepare-folder fills a new program folder from the shipped one and
# never replaces what an existing folder holds.
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

build=$work/build
mkdir -p "$build/program-folder/img" "$build/program-folder/0"
echo shipped >"$build/program-folder/usuario.dbf"
echo shipped >"$build/program-folder/0/planctas.dbf"
echo icon >"$build/program-folder/img/icon-flechita3.png"

fail() { echo "FAIL: $*"; exit 1; }

# A new folder, nested under one that does not exist yet.
"$source/scripts/prepare-folder" "$build" "$work/new/programa"
[ "$(cat "$work/new/programa/usuario.dbf")" = shipped ] || fail "new folder lacks usuario.dbf"
[ "$(cat "$work/new/programa/0/planctas.dbf")" = shipped ] || fail "new folder lacks 0/planctas.dbf"

# An installation in use: its tables stay, what it lacks arrives.
mkdir -p "$work/old/0"
echo mine >"$work/old/usuario.dbf"
echo mine >"$work/old/0/planctas.dbf"
"$source/scripts/prepare-folder" "$build" "$work/old"
[ "$(cat "$work/old/usuario.dbf")" = mine ] || fail "usuario.dbf overwritten"
[ "$(cat "$work/old/0/planctas.dbf")" = mine ] || fail "0/planctas.dbf overwritten"
[ -f "$work/old/img/icon-flechita3.png" ] || fail "img/ not added"

# Without a shipped folder the folder is only created.
"$source/scripts/prepare-folder" "$work/nobuild" "$work/empty"
[ -d "$work/empty" ] && [ -z "$(ls -A "$work/empty")" ] || fail "empty folder expected"
echo ok
