#!/usr/bin/env bash
# launcher_enlaces.sh SOURCE LAUNCHER
# A hostile member of the group that shares the program folder's parent plants
# links (to the member's private books, to a private file), FIFOs and folders of
# its own under every name the launcher uses, before it starts and while it runs
# (testsupport/plantar.py, on inotify). Whatever the launcher then does, the
# private books and file keep their modes, contents and names, the program is
# never started in them, and what is remembered is never a link but the folder
# the program started in. As root the launcher runs as one member and the
# planter as another, both under umask 022 in a setgid folder of their group.
set -euo pipefail
source=$1 launcher=$2
work=$(mktemp -d)
planter=
trap '[ -z "$planter" ] || kill "$planter" 2>/dev/null || true; rm -rf -- "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
chmod 755 "$work"

member=64101 other=64102 group=64100
# as UID COMMAND...: runs COMMAND as that member of the group when root, else as is.
as() {
  local uid=$1; shift
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid="$uid" --regid="$group" --clear-groups "$@"
  else
    "$@"
  fi
}
give() { [ "$(id -u)" != 0 ] || chown -R "$1:$group" "${@:2}"; }

prefix=$work/usr
mkdir -p "$prefix/bin" "$prefix/share/numerova/0" "$prefix/share/numerova/img"
cp "$launcher" "$prefix/bin/numerova-launcher"
# The planter is run from a copy: the source tree may lie where members cannot reach.
cp "$source/testsupport/plantar.py" "$work/plantar.py"; chmod 644 "$work/plantar.py"
# The stand-in tells where it started (its folder's device and inode, then its
# path) and that it opened, as the program does once its window stands.
cat >"$prefix/bin/numerova" <<'STUB'
#!/usr/bin/env bash
{ stat -c %d:%i .; readlink "/proc/$$/cwd"; } >"$STARTED"
[ -z "${NUMEROVA_AVISO_INICIO:-}" ] || printf A >&"$NUMEROVA_AVISO_INICIO"
STUB
chmod 755 "$prefix/bin/numerova"
installed=$prefix/share/numerova
echo shipped >"$installed/usuario.dbf"
echo shipped >"$installed/0/planctas.dbf"
echo icon >"$installed/img/icon-flechita.png"
chmod -R a+rX,go-w "$prefix"

# The member's own: a home, private books (a program folder) and a private file.
home=$work/home
mkdir -p "$home/libros"
echo privado >"$home/libros/usuario.dbf"
echo secreto >"$home/secreto"
chmod 700 "$home/libros"; chmod 600 "$home/libros/usuario.dbf" "$home/secreto"
give "$member" "$home"
# Where the stand-in writes, the member's to write.
mkdir -m 777 "$work/run"
state() { (cd "$home" && find libros secreto -printf '%p %m %s %i\n' | sort; cat libros/usuario.dbf secreto); }
before=$(state)

n=0
# One case a line: what is planted before the start (shell run as the other
# member in the group's folder G), then the planter's rules.
while IFS='#' read -r setup rules; do
  n=$((n + 1))
  g=$work/g$n
  mkdir "$g"; chmod 2775 "$g"; give 0 "$g"
  [ "$(id -u)" != 0 ] || chgrp "$group" "$g"
  (cd "$g" && as "$other" bash -c "umask 022; $setup") || fail "case $n: setup '$setup' failed"
  rm -rf "$home/.config"
  started=$work/run/started$n
  planter=
  if [ -n "$rules" ]; then
    eval "set -- $rules"
    exec {ready}< <(as "$other" /usr/bin/python3 "$work/plantar.py" "$@")
    planter=$!
    read -r -u "$ready" _ || fail "case $n: the planter did not start"
  fi
  rc=0
  (cd "$work" && as "$member" env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" STARTED="$started" \
     QT_QPA_PLATFORM=offscreen bash -c 'umask 022; exec "$@"' sh "$prefix/bin/numerova-launcher" "$g/practica") \
     >"$work/out$n" 2>&1 || rc=$?
  [ -z "$planter" ] || { kill "$planter" 2>/dev/null || true; exec {ready}<&-; planter=; }
  what="case $n ('$setup' / $rules, exit $rc: $(cat "$work/out$n"))"

  [ "$(state)" = "$before" ] || fail "$what: the member's private files changed:
$(state)"
  if [ -f "$started" ]; then
    [ "$(sed -n 1p "$started")" != "$(stat -c %d:%i "$home/libros")" ] || fail "$what: started in the private books"
    case $(sed -n 2p "$started") in "$g"/*) ;; *) fail "$what: started in $(sed -n 2p "$started")" ;; esac
    # What was planted before the start is refused; what the planter does once the
    # launcher checked is its own doing in a folder it may write.
    table=$(sed -n 2p "$started")/usuario.dbf
    [ -n "$rules" ] || { [ -f "$table" ] && [ ! -L "$table" ]; } ||
      fail "$what: started over a usuario.dbf that is no table file"
  else
    [ "$rc" != 0 ] || fail "$what: nothing started and no failure told"
  fi
  remembered=$(sed -n 's/^carpeta=//p' "$home/.config/numerova/numerova.conf" 2>/dev/null || true)
  if [ -n "$remembered" ]; then
    [ ! -L "$remembered" ] && [ -d "$remembered" ] || fail "$what: remembered $remembered, not a folder"
    [ -f "$started" ] && [ "$(stat -c %d:%i "$remembered")" = "$(sed -n 1p "$started")" ] ||
      fail "$what: remembered $remembered, not the folder the program started in"
  fi
done <<CASES
ln -s "$home/libros" practica#
mkfifo practica#
mkdir practica && ln -s "$home/libros" practica/img#
mkdir practica && ln -s "$home/secreto" practica/usuario.dbf#
mkdir practica && mkfifo practica/usuario.dbf#
#"\$g|create|.practica.preparando.*|\$g|link|=|$home/libros"
#"\$g|create|.practica.preparando.*|\$g|link|practica|$home/libros"
#"\$g|create|.practica.preparando.*|\$g|fifo|practica|"
#"\$g|create|.practica.preparando.*|\$g|dir|practica|"
#"\$g|moved|practica|\$g|link|practica|$home/libros"
mkdir -m 2775 practica#"\$g/practica|create|.numerova.preparando.*|\$g/practica|link|=|$home/libros"
mkdir -m 2775 practica#"\$g/practica|create|.numerova.preparando.*|\$g/practica|link|img|$home/libros" "\$g/practica|create|.numerova.preparando.*|\$g/practica|link|usuario.dbf|$home/secreto"
mkdir -m 2775 practica#"\$g/practica|create|.numerova.preparando.*|\$g/practica|fifo|usuario.dbf|"
mkdir -m 2775 practica#"\$g/practica|moved|usuario.dbf|\$g|link|practica|$home/libros"
CASES
echo ok
