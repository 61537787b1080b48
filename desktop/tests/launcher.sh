#!/usr/bin/env bash
# launcher.sh LAUNCHER
# numerova-launcher, installed in a prefix of its own with a stand-in for the
# program beside it, picks the program folder, prepares only a new one, and
# starts the program in it.
set -euo pipefail
launcher=$1
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$work/usr
mkdir -p "$prefix/bin" "$prefix/share/numerova/0" "$prefix/share/numerova/img" \
         "$prefix/share/numerova/copias"
cp "$launcher" "$prefix/bin/numerova-launcher"
# The stand-in says where it was started and with which arguments.
cat >"$prefix/bin/numerova" <<'STUB'
#!/usr/bin/env bash
pwd >"$STARTED"
printf '%s' "$*" >"$STARTED.args"
STUB
chmod +x "$prefix/bin/numerova"
installed=$prefix/share/numerova
echo shipped >"$installed/usuario.dbf"
echo template >"$installed/_suario.dbf"
echo shipped >"$installed/0/planctas.dbf"
echo icon >"$installed/img/icon-flechita.png"
chmod -R go-w "$installed"

# launch HOME [ARG...]: the launcher in the user's environment, umask 002 as in a
# practice whose folder is shared by a group.
launch() {
  local home=$1; shift
  rm -f "$work/started" "$work/started.args"
  (umask 002; env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" STARTED="$work/started" \
     QT_QPA_PLATFORM=offscreen ${EXTRA_ENV:-} "$prefix/bin/numerova-launcher" "$@")
}
started_in() { [ -f "$work/started" ] && cat "$work/started"; }
mode() { stat -c %a -- "$1"; }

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
