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
echo template >"$build/program-folder/_suario.dbf"
chmod -R go-w "$build/program-folder"

fail() { echo "FAIL: $*"; exit 1; }

# A new folder, nested under one that does not exist yet, made under the umask of
# a group that shares it.
(umask 002; "$source/scripts/prepare-folder" "$build" "$work/new/programa")
[ "$(cat "$work/new/programa/usuario.dbf")" = shipped ] || fail "new folder lacks usuario.dbf"
[ "$(cat "$work/new/programa/0/planctas.dbf")" = shipped ] || fail "new folder lacks 0/planctas.dbf"
[ "$(cat "$work/new/programa/_suario.dbf")" = template ] || fail "new folder lacks the upgrade template"
[ "$(stat -c %a "$work/new/programa/0/planctas.dbf")" = 664 ] || fail "a copy does not follow the umask"
[ "$(stat -c %a "$work/new/programa/0")" = 775 ] || fail "a folder does not follow the umask"

# An installation in use: its tables stay, what it lacks arrives.
mkdir -p "$work/old/0"
echo mine >"$work/old/usuario.dbf"
echo mine >"$work/old/0/planctas.dbf"
"$source/scripts/prepare-folder" "$build" "$work/old"
[ "$(cat "$work/old/usuario.dbf")" = mine ] || fail "usuario.dbf overwritten"
[ "$(cat "$work/old/0/planctas.dbf")" = mine ] || fail "0/planctas.dbf overwritten"
[ -f "$work/old/img/icon-flechita3.png" ] || fail "img/ not added"
[ ! -e "$work/old/_suario.dbf" ] || fail "an upgrade template put back into an existing folder"

# A folder whose files carry other letter cases (copied from a system that
# ignores case) already has those tables: a lower-case copy beside them would
# be the one the program opens, hiding the real data.
mkdir -p "$work/upper/0" "$work/upper/IMG"
echo mine >"$work/upper/USUARIO.DBF"
echo mine >"$work/upper/0/Planctas.dbf"
echo mine >"$work/upper/IMG/icon-flechita3.png"
"$source/scripts/prepare-folder" "$build" "$work/upper"
[ ! -e "$work/upper/usuario.dbf" ] || fail "usuario.dbf added beside USUARIO.DBF"
[ ! -e "$work/upper/0/planctas.dbf" ] || fail "0/planctas.dbf added beside 0/Planctas.dbf"
[ ! -e "$work/upper/img/icon-flechita3.png" ] || fail "img/ added beside IMG/"
[ "$(cat "$work/upper/USUARIO.DBF")" = mine ] || fail "USUARIO.DBF overwritten"

# Without a shipped folder the folder is only created.
"$source/scripts/prepare-folder" "$work/nobuild" "$work/empty"
[ -d "$work/empty" ] && [ -z "$(ls -A "$work/empty")" ] || fail "empty folder expected"
echo ok
