#!/usr/bin/env bash
# launcher.sh LAUNCHER
# numerova-launcher, installed in a prefix of its own with a stand-in for the
# program beside it, picks the program folder, prepares only a new or empty one,
# starts the program in it, and remembers a folder given once the program opened
# in it.
set -euo pipefail
launcher=$1
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$work/usr
mkdir -p "$prefix/bin" "$prefix/share/numerova/0" "$prefix/share/numerova/img" \
         "$prefix/share/numerova/copias"
cp "$launcher" "$prefix/bin/numerova-launcher"
# The stand-in says where it was started and with which arguments, then tells
# the launcher it opened, as the program does once its window stands, unless the
# test has it fail before.
cat >"$prefix/bin/numerova" <<'STUB'
#!/usr/bin/env bash
pwd >"$STARTED"
printf '%s' "$*" >"$STARTED.args"
[ -z "${STANDIN_FAILS:-}" ] || exit 1
[ -z "${NUMEROVA_AVISO_INICIO:-}" ] || printf A >&"$NUMEROVA_AVISO_INICIO"
STUB
chmod +x "$prefix/bin/numerova"
installed=$prefix/share/numerova
echo shipped >"$installed/usuario.dbf"
echo template >"$installed/_suario.dbf"
echo shipped >"$installed/0/planctas.dbf"
echo icon >"$installed/img/icon-flechita.png"
chmod -R go-w "$installed"

# launch HOME [ARG...]: the launcher in the user's environment, umask 002 as in a
# practice whose folder is shared by a group unless UMASK says otherwise.
launch() {
  local home=$1; shift
  rm -f "$work/started" "$work/started.args"
  (umask "${UMASK:-002}"; env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" STARTED="$work/started" \
     QT_QPA_PLATFORM=offscreen ${EXTRA_ENV:-} "$prefix/bin/numerova-launcher" "$@")
}
started_in() { [ -f "$work/started" ] && cat "$work/started"; }
mode() { stat -c %a -- "$1"; }
remembered() { sed -n 's/^carpeta=//p' "$1/.config/numerova/numerova.conf" 2>/dev/null || true; }
listing() { (cd -- "$1" && find . | sort); }

# A new user: the default folder is prepared from the installed one, with the
# modes the umask gives, and the program starts there without arguments.
home=$work/home1; mkdir "$home"
launch "$home" || fail "launcher failed for a new user"
folder=$home/.local/share/numerova
[ "$(started_in)" = "$folder" ] || fail "started in '$(started_in)', not $folder"
[ ! -s "$work/started.args" ] || fail "the program got arguments: $(cat "$work/started.args")"
for f in usuario.dbf _suario.dbf 0/planctas.dbf img/icon-flechita.png; do
  cmp -s "$installed/$f" "$folder/$f" || fail "$f not prepared"
done
[ -d "$folder/copias" ] || fail "the empty copias/ was not prepared"
[ "$(mode "$folder/usuario.dbf")" = 664 ] || fail "usuario.dbf has mode $(mode "$folder/usuario.dbf"), not 664"
[ "$(mode "$folder/0")" = 775 ] || fail "0/ has mode $(mode "$folder/0"), not 775"
[ "$(mode "$folder")" = 775 ] || fail "the folder has mode $(mode "$folder"), not 775"
[ "$(ls -A "$home/.local/share")" = numerova ] || fail "left beside the folder: $(ls -A "$home/.local/share")"
[ ! -e "$home/.config/numerova/numerova.conf" ] || fail "the default folder was remembered"

# The same user again, after a conversion removed the template and the user's
# tables changed: nothing is copied into the existing folder.
rm "$folder/_suario.dbf" "$folder/img/icon-flechita.png"
echo mine >"$folder/usuario.dbf"
launch "$home" || fail "launcher failed on an existing folder"
[ "$(started_in)" = "$folder" ] || fail "second start in '$(started_in)'"
[ ! -e "$folder/_suario.dbf" ] || fail "the upgrade template came back into an existing folder"
[ ! -e "$folder/img/icon-flechita.png" ] || fail "a file was added to an existing folder"
[ "$(cat "$folder/usuario.dbf")" = mine ] || fail "the user's table was replaced"

# XDG_DATA_HOME moves the default folder when absolute, and is ignored when not.
home=$work/home2; mkdir "$home"
EXTRA_ENV="XDG_DATA_HOME=$work/data" launch "$home" || fail "launcher failed with XDG_DATA_HOME"
[ "$(started_in)" = "$work/data/numerova" ] || fail "XDG_DATA_HOME not followed: '$(started_in)'"
(cd "$work" && EXTRA_ENV="XDG_DATA_HOME=relative" launch "$home") || fail "launcher failed with a relative XDG_DATA_HOME"
[ "$(started_in)" = "$home/.local/share/numerova" ] || fail "a relative XDG_DATA_HOME was followed: '$(started_in)'"

# A folder given as argument, relative and not there yet: prepared, used, and
# remembered for the starts without one.
home=$work/home3; mkdir "$home"
(cd "$work" && launch "$home" shared/practice) || fail "launcher failed with a new folder argument"
[ "$(started_in)" = "$work/shared/practice" ] || fail "argument folder not used: '$(started_in)'"
cmp -s "$installed/0/planctas.dbf" "$work/shared/practice/0/planctas.dbf" || fail "argument folder not prepared"
launch "$home" || fail "launcher failed with a remembered folder"
[ "$(started_in)" = "$work/shared/practice" ] || fail "remembered folder not used: '$(started_in)'"
[ ! -e "$home/.local/share/numerova" ] || fail "the default folder was prepared although one is remembered"

# The remembered folder is gone (a shared folder not mounted): refused, and
# nothing is prepared in its place.
mv "$work/shared" "$work/unmounted"
rc=0; launch "$home" 2>"$work/err" || rc=$?
[ "$rc" = 1 ] || fail "a missing remembered folder gave exit $rc"
grep -q "$work/shared/practice" "$work/err" || fail "the message does not name the folder: $(cat "$work/err")"
[ ! -e "$work/shared" ] && [ ! -f "$work/started" ] || fail "a missing remembered folder was replaced or used"

# A start that fails before the program opened leaves the remembered folder as
# it was; so does a restored copy opened with --sin-recordar, which still starts
# the program in it.
rc=0; STANDIN_FAILS=1 launch "$home" "$work/failing" || rc=$?
[ "$rc" = 1 ] || fail "a failed start gave exit $rc"
[ "$(started_in)" = "$work/failing" ] || fail "the failing start ran in '$(started_in)'"
[ "$(remembered "$home")" = "$work/shared/practice" ] ||
  fail "a failed start changed the remembered folder to '$(remembered "$home")'"
launch "$home" --sin-recordar "$work/restored" || fail "launcher failed with --sin-recordar"
[ "$(started_in)" = "$work/restored" ] || fail "--sin-recordar started in '$(started_in)'"
[ -f "$work/restored/usuario.dbf" ] || fail "--sin-recordar did not prepare its folder"
[ "$(remembered "$home")" = "$work/shared/practice" ] ||
  fail "--sin-recordar changed the remembered folder to '$(remembered "$home")'"

# Folders that exist: empty (a share mounted at it, a file system's lost+found,
# a start cut short while preparing it) they are prepared, adding only what they
# lack; with the program's table in any letter case they are used as they are;
# with other files they are refused before anything is written in them or
# remembered. Entries ending in / are folders.
home=$work/home4; mkdir "$home"
n=0
while IFS='|' read -r entries outcome; do
  n=$((n + 1)); folder=$work/existing$n
  mkdir "$folder"
  for e in $entries; do
    case $e in */) mkdir "$folder/$e" ;; *) echo theirs >"$folder/$e" ;; esac
  done
  before=$(listing "$folder")
  rc=0; launch "$home" "$folder" 2>"$work/err" || rc=$?
  case $outcome in
    prepared)
      [ "$rc" = 0 ] || fail "'$entries' gave exit $rc: $(cat "$work/err")"
      [ "$(started_in)" = "$folder" ] || fail "'$entries': started in '$(started_in)'"
      for f in usuario.dbf _suario.dbf 0/planctas.dbf; do
        cmp -s "$installed/$f" "$folder/$f" || fail "'$entries': $f not prepared"
      done
      for e in $entries; do [ -e "$folder/$e" ] || fail "'$entries': $e removed"; done
      [ -z "$(find "$folder" -name '.*preparando*')" ] || fail "'$entries': the preparation left $(ls -A "$folder")"
      [ "$(remembered "$home")" = "$folder" ] || fail "'$entries': not remembered" ;;
    as-is)
      [ "$rc" = 0 ] || fail "'$entries' gave exit $rc: $(cat "$work/err")"
      [ "$(started_in)" = "$folder" ] || fail "'$entries': started in '$(started_in)'"
      [ "$(listing "$folder")" = "$before" ] || fail "'$entries': the program's folder was changed" ;;
    refused)
      [ "$rc" = 1 ] || fail "'$entries' gave exit $rc"
      grep -q "$folder" "$work/err" || fail "'$entries': the message does not name the folder: $(cat "$work/err")"
      # What is in the way, named: a hidden file leaves the folder looking empty.
      for e in $entries; do
        [ "$e" = lost+found/ ] || grep -qF -- "$e" "$work/err" || fail "'$entries': the message does not name $e: $(cat "$work/err")"
      done
      [ ! -f "$work/started" ] || fail "'$entries': the program was started"
      [ "$(listing "$folder")" = "$before" ] || fail "'$entries': written in a folder not the program's"
      [ "$(remembered "$home")" != "$folder" ] || fail "'$entries': a refused folder was remembered" ;;
  esac
done <<CASES
|prepared
lost+found/|prepared
img/ 0/|prepared
USUARIO.DBF|as-is
notas.txt|refused
lost+found/ informe.pdf|refused
.DS_Store|refused
CASES

# Links others planted in a parent they can write, under the names the
# preparation of a new folder might take (the next few hundred process ids),
# pointing at a folder of someone's: the links are left alone, nothing is
# removed or written through them, and the folder is prepared all the same.
mkdir -p "$work/victim" "$work/planted"
echo precious >"$work/victim/keep.dbf"
# One process plants them all, so that the ids stay free for the launcher.
python3 - "$work" <<'PLANT'
import os, sys
work = sys.argv[1]
last = int(open("/proc/sys/kernel/ns_last_pid").read())
for pid in range(last + 1, last + 401):
    os.symlink(work + "/victim", "%s/planted/.practica.preparando.%d" % (work, pid))
PLANT
launch "$home" "$work/planted/practica" 2>"$work/err" || fail "planted links made the launcher fail: $(cat "$work/err")"
[ "$(ls -A "$work/victim")" = keep.dbf ] && [ "$(cat "$work/victim/keep.dbf")" = precious ] ||
  fail "the linked folder was changed: $(ls -A "$work/victim")"
[ "$(find "$work/planted" -maxdepth 1 -type l | wc -l)" = 400 ] || fail "planted links were removed"
cmp -s "$installed/0/planctas.dbf" "$work/planted/practica/0/planctas.dbf" || fail "not prepared beside planted links"
[ "$(started_in)" = "$work/planted/practica" ] || fail "started in '$(started_in)' beside planted links"

# A folder a group shares (setgid, writable by the group) stays the group's to
# write whatever the umask of the member who prepares a folder in it, new or
# existing empty, and its folders pass the group on.
mkdir "$work/group"; chmod 2775 "$work/group"
mkdir "$work/group/empty"; chmod 2775 "$work/group/empty"
for folder in "$work/group/new" "$work/group/empty"; do
  UMASK=022 launch "$home" "$folder" || fail "launcher failed in a group's folder"
  for f in "$folder" "$folder/0" "$folder/copias"; do
    [ "$(mode "$f")" = 2775 ] || fail "${f#"$work"/} has mode $(mode "$f") in a group's folder, not 2775"
  done
  for f in usuario.dbf 0/planctas.dbf; do
    [ "$(mode "$folder/$f")" = 664 ] || fail "${folder#"$work"/}/$f has mode $(mode "$folder/$f") in a group's folder, not 664"
  done
done

# Wrong command lines and a folder argument that is a file.
touch "$work/afile"
while IFS='|' read -r expected args; do
  rc=0; eval "launch \"$home\" $args" >/dev/null 2>&1 || rc=$?
  [ "$rc" = "$expected" ] || fail "arguments '$args' gave exit $rc, not $expected"
  [ ! -f "$work/started" ] || fail "arguments '$args' started the program"
done <<CASES
2|-x
2|"$work/a" "$work/b"
2|""
1|"$work/afile"
CASES
echo ok
