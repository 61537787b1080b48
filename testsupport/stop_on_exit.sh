# stop_on_exit FOLDER (sourced by the scripts that start the program)
# At the script's exit, whatever the way: ends the process whose id the script
# keeps in `pid` while it runs, removes FOLDER, and keeps the script's exit code.
stop_on_exit() {
  _stop_on_exit_folder=$1
  trap _stop_on_exit EXIT
}
_stop_on_exit() {
  local rc=$?
  if [ -n "${pid:-}" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf -- "$_stop_on_exit_folder"
  exit "$rc"
}
