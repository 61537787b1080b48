#!/usr/bin/env bash
# package.sh BUILD VERSION APP_ID
# Makes the Debian package from the build (into BUILD/package) and checks it:
# the files it installs, its dependencies, its desktop entry and metainfo by
# their validators, and the installed launcher started as a new user with an
# empty home, which prepares ~/.local/share/numerova and opens the program there.
set -euo pipefail
build=$1 version=$2 id=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf -- "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

rm -rf -- "$build/package"
cpack --config "$build/CPackConfig.cmake" -B "$build/package" -G DEB >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$build/package"/numerova_"$version"_*.deb) || fail "no package numerova_${version}_*.deb"
rm -rf -- "$build/package/_CPack_Packages"
echo "package: $deb"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
for f in /usr/bin/numerova /usr/bin/numerova-db /usr/bin/numerova-launcher \
         /usr/share/numerova/usuario.dbf /usr/share/numerova/0/planctas.dbf \
         /usr/share/numerova/img/icon-flechita.png /usr/share/numerova/translation/qtbase_es.qm \
         /usr/share/numerova/copias/ \
         "/usr/share/applications/$id.desktop" "/usr/share/metainfo/$id.metainfo.xml" \
         "/usr/share/icons/hicolor/scalable/apps/$id.svg" \
         /usr/share/man/man1/numerova-db.1.gz; do
  grep -qxF -- "$f" "$work/files" || fail "the package lacks $f"
done
# The program builds index files in each folder; one shipped would be copied
# into every new folder whatever its tables.
! grep -E '\.(cdx|lck)$' "$work/files" || fail "the package ships index or lock files"
for size in 16 24 32 48 64 128 256; do
  grep -qxF "/usr/share/icons/hicolor/${size}x${size}/apps/$id.png" "$work/files" ||
    fail "the package lacks the ${size}x${size} icon"
done

# Run-time libraries only: nothing the tests or the build use.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for p in libqt5widgets5 libdw1 fonts-liberation2; do
  grep -q "\b$p\b" <<<"$depends" || fail "Depends lacks $p"
done
for p in libgtest xvfb xdotool python3 ledger imagemagick -dev cmake; do
  ! grep -q -- "$p" <<<"$depends" || fail "Depends names $p"
done

# Debian's own checks of a package: nothing left but what the package's overrides
# name with their reason, and none of the hardening tags (told as information
# only) on the programs, which are built with Debian's hardening flags.
lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 ||
  { cat "$work/lintian"; fail "lintian"; }
grep -E '^[EW]: ' "$work/lintian" && fail "lintian reports the lines above"
grep -E '^[EWI]: .*hardening-' "$work/lintian" && fail "lintian finds the programs built without hardening"
for f in /usr/share/doc/numerova/copyright /usr/share/doc/numerova/changelog.gz \
         /usr/share/man/man1/numerova.1.gz /usr/share/man/man1/numerova-launcher.1.gz; do
  grep -qxF -- "$f" "$work/files" || fail "the package lacks $f"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
# The fonts compiled in ask that every copy carry their notice and licence: the
# one atop the licence's text and the one each face holds in its name table.
copyright=$root/usr/share/doc/numerova/copyright
grep -qF "$(head -n1 "$here/../../resources/fonts/OFL.txt" | sed 's/^Copyright //')" "$copyright" ||
  fail "the copyright file lacks the notice of the fonts' licence"
for face in "$here"/../../resources/fonts/*.ttf; do
  notice=$(/usr/bin/python3 - "$face" <<'NAME'
import struct, sys
data = open(sys.argv[1], "rb").read()
tables = {data[12 + 16 * i:16 + 16 * i]: struct.unpack(">II", data[20 + 16 * i:28 + 16 * i])
          for i in range(struct.unpack(">H", data[4:6])[0])}
at, _ = tables[b"name"]
_, count, offset = struct.unpack(">HHH", data[at:at + 6])
strings = at + offset
for i in range(count):
    platform, _, _, name, length, offset = struct.unpack(">6H", data[at + 6 + 12 * i:at + 18 + 12 * i])
    if name == 0 and platform == 3:
        print(data[strings + offset:strings + offset + length].decode("utf-16-be"))
        break
NAME
)
  [ -n "$notice" ] || fail "$(basename "$face") holds no copyright notice"
  grep -qF "${notice#Copyright }" "$copyright" || fail "the copyright file lacks $(basename "$face")'s notice: $notice"
done
grep -qF "SIL OPEN FONT LICENSE Version 1.1" "$root/usr/share/doc/numerova/copyright" ||
  fail "the copyright file lacks the fonts' licence"
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
grep -qx "Icon=$id" "$root/usr/share/applications/$id.desktop" || fail "the entry's icon is not $id"
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$id.desktop")
[ -x "$root/usr/bin/${exec_line%% *}" ] || fail "the entry runs '$exec_line', which the package lacks"
# The error report's "Called from" lines need numerova's line tables; the other
# two programs read none of theirs and are stripped.
readelf -S "$root/usr/bin/numerova" | grep -q '\.debug_line' || fail "numerova lost its line tables"
for p in numerova-db numerova-launcher; do
  ! readelf -S "$root/usr/bin/$p" | grep -E '\.(debug_|symtab|comment)' || fail "$p is not stripped"
done
"$root/usr/bin/numerova" --version | grep -qx "numerova $version" || fail "installed numerova --version"

# A new user starts the program from the menu.
home=$work/home
mkdir "$home"
folder=$home/.local/share/numerova
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" QT_QPA_PLATFORM=offscreen \
  "$root/usr/bin/numerova-launcher" >"$work/out" 2>&1 &
pid=$!
# The program builds the program folder's index files at start, just before its
# window is shown.
for _ in $(seq 600); do
  [ -f "$folder/usuario.cdx" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/out"; fail "the program ended"; }
  sleep 0.1
done
[ -f "$folder/usuario.cdx" ] || fail "the program did not open the prepared folder"
cmp -s "$root/usr/share/numerova/translation/qtbase_es.qm" "$folder/translation/qtbase_es.qm" ||
  fail "the translation was not prepared"
sleep 1
kill -0 "$pid" 2>/dev/null || { cat "$work/out"; fail "the program ended after opening"; }
[ "$(readlink "/proc/$pid/exe")" = "$root/usr/bin/numerova" ] || fail "not the installed program running"
[ "$(readlink "/proc/$pid/cwd")" = "$folder" ] || fail "the program runs in $(readlink "/proc/$pid/cwd")"
echo ok
