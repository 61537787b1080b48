#!/usr/bin/env bash
# prepare_folder.sh SOURCE PREPARE-FOLDER
# scripts/prepare-folder fills a new or empty program folder from the shipped
# one, never replaces what an existing folder holds, never writes in a folder of
# other files or through a link, and keeps a group's folder the group's.
set -euo pipefail
source=$1 tool=$2
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

# A build folder as scripts/build leaves it: the shipped folder and the tool.
build=$work/build
mkdir -p "$build/program-folder/img" "$build/program-folder/0" "$build/scripts"
cp "$tool" "$build/scripts/prepare-folder"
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

listing() { (cd -- "$1" && find . -printf '%p %y\n' | sort); }

# Folders that exist: empty (a share mounted at it, a file system's lost+found,
# a preparation cut short) they are prepared as new ones, upgrade templates
# included; with other files and no usuario.dbf, or with a link where a shipped
# folder goes (into someone's folder, here), nothing is written in them nor in
# what the link points at. Entries ending in / are folders, in -> are links.
mkdir "$work/victim"; echo precious >"$work/victim/keep.dbf"
n=0
while IFS='|' read -r entries outcome; do
  n=$((n + 1)); folder=$work/existing$n
  mkdir "$folder"
  for e in $entries; do
    case $e in
      *'->') ln -s "$work/victim" "$folder/${e%->}" ;;
      */) mkdir "$folder/$e" ;;
      *) echo theirs >"$folder/$e" ;;
    esac
  done
  before=$(listing "$folder")
  rc=0; "$source/scripts/prepare-folder" "$build" "$folder" 2>"$work/err" || rc=$?
  case $outcome in
    new)
      [ "$rc" = 0 ] || fail "'$entries' gave exit $rc: $(cat "$work/err")"
      for f in usuario.dbf _suario.dbf 0/planctas.dbf img/icon-flechita3.png; do
        cmp -s "$build/program-folder/$f" "$folder/$f" || fail "'$entries': $f not prepared"
      done ;;
    refused)
      [ "$rc" != 0 ] || fail "'$entries' was prepared"
      grep -q "$folder" "$work/err" || fail "'$entries': the message does not name the folder: $(cat "$work/err")"
      [ "$(listing "$folder")" = "$before" ] || fail "'$entries': written in the folder" ;;
  esac
  [ "$(ls -A "$work/victim")" = keep.dbf ] || fail "'$entries': written through a link: $(ls -A "$work/victim")"
done <<CASES
|new
lost+found/|new
img/|new
notas.txt|refused
usuario.dbf img->|refused
usuario.dbf 0->|refused
img->|refused
CASES

# In a folder a group shares (setgid, writable by the group), what a member with
# umask 022 prepares is the group's to write, its folders passing the group on.
mkdir "$work/group"; chmod 2775 "$work/group"
(umask 022; "$source/scripts/prepare-folder" "$build" "$work/group/programa")
for f in programa programa/0 programa/img; do
  [ "$(stat -c %a "$work/group/$f")" = 2775 ] || fail "$f has mode $(stat -c %a "$work/group/$f") in a group's folder"
done
for f in programa/usuario.dbf programa/0/planctas.dbf; do
  [ "$(stat -c %a "$work/group/$f")" = 664 ] || fail "$f has mode $(stat -c %a "$work/group/$f") in a group's folder"
done

# A hostile member of the group plants links to a member's private folder under
# the names the preparation is about to write through, while it runs
# (testsupport/plantar.py, on inotify): whatever the preparation then does,
# nothing is written through them. As root the preparation runs as one member
# and the planter as another, under umask 022 in their group's setgid folder.
member=64101 other=64102 group=64100
as() {
  local uid=$1; shift
  if [ "$(id -u)" = 0 ]; then setpriv --reuid="$uid" --regid="$group" --clear-groups "$@"; else "$@"; fi
}
# The members run copies of the script and the planter: the source tree may lie
# where they cannot reach.
chmod 755 "$work"; chmod -R a+rX "$build"
mkdir "$work/bin"; cp "$source/scripts/prepare-folder" "$source/testsupport/plantar.py" "$work/bin/"
chmod -R a+rX "$work/bin"
mkdir -m 700 "$work/private"; echo precious >"$work/private/keep.dbf"; chmod 600 "$work/private/keep.dbf"
[ "$(id -u)" != 0 ] || chown -R "$member:$group" "$work/private"
private() { (cd "$work/private" && find . -printf '%p %m %s\n' | sort; cat keep.dbf); }
before=$(private)
planter=
trap '[ -z "$planter" ] || kill "$planter" 2>/dev/null || true; rm -rf -- "$work"' EXIT
n=0
while IFS='#' read -r existing rules; do
  n=$((n + 1)); g=$work/race$n
  mkdir "$g"; chmod 2775 "$g"
  [ "$(id -u)" != 0 ] || chgrp "$group" "$g"
  [ -z "$existing" ] || as "$member" mkdir -m 2775 "$g/programa"
  eval "set -- $rules"
  exec {ready}< <(as "$other" /usr/bin/python3 "$work/bin/plantar.py" "$@")
  planter=$!
  read -r -u "$ready" _ || fail "race $n: the planter did not start"
  rc=0; as "$member" bash -c 'umask 022; exec "$@"' sh "$work/bin/prepare-folder" "$build" "$g/programa" \
    2>"$work/err" || rc=$?
  kill "$planter" 2>/dev/null || true; exec {ready}<&-; planter=
  [ "$(private)" = "$before" ] || fail "race $n ($rules, exit $rc: $(cat "$work/err")): written through a link: $(private)"
done <<CASES
#"\$g|create|programa|\$g|link|programa|$work/private"
yes#"\$g/programa|create|*|\$g/programa|link|img|$work/private" "\$g/programa|create|*|\$g/programa|link|0|$work/private"
yes#"\$g/programa|create|img|\$g/programa|link|img|$work/private"
yes#"\$g/programa|create|0|\$g/programa|link|0|$work/private"
yes#"\$g/programa|create|usuario.dbf|\$g|link|programa|$work/private"
CASES

# Without a shipped folder the folder is only created.
mkdir -p "$work/nobuild/scripts"; cp "$tool" "$work/nobuild/scripts/prepare-folder"
"$source/scripts/prepare-folder" "$work/nobuild" "$work/empty"
[ -d "$work/empty" ] && [ -z "$(ls -A "$work/empty")" ] || fail "empty folder expected"
echo ok
