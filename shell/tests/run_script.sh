#!/usr/bin/env bash
# run_script.sh SOURCE PREPARE-FOLDER
# scripts/run starts the program built in NUMEROVA_BUILD inside the program
# folder, whether the build folder is given as an absolute or a relative path.
# Installing and building are stubbed: the copy of scripts/ below has its own,
# which puts the real preparation tool where a build puts it.
set -euo pipefail
source=$1
export PREPARE_TOOL=$2
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/tree/scripts"
cp "$source/scripts/run" "$source/scripts/prepare-folder" "$work/tree/scripts/"
printf '#!/usr/bin/env bash\n' >"$work/tree/scripts/install-deps"
# The stub build writes a "program" that tells where it was started.
cat >"$work/tree/scripts/build" <<'STUB'
#!/usr/bin/env bash
build=${NUMEROVA_BUILD:?}
mkdir -p "$build/program-folder" "$build/scripts"
cp "$PREPARE_TOOL" "$build/scripts/prepare-folder"
printf '#!/usr/bin/env bash\npwd >started-in\n' >"$build/numerova"
chmod +x "$build/numerova"
STUB
chmod +x "$work/tree/scripts/"*

for build in "$work/absolute-build" "relative-build"; do
  rm -rf "$work/folder"
  (cd "$work" && NUMEROVA_BUILD=$build bash tree/scripts/run "$work/folder") ||
    fail "run failed with NUMEROVA_BUILD=$build"
  [ "$(cat "$work/folder/started-in")" = "$work/folder" ] ||
    fail "the program did not start in its folder with NUMEROVA_BUILD=$build"
done
echo ok
