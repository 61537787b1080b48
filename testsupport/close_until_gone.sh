# close_until_gone WINDOW PID (sourced by the scripts that close the program)
# Asks WINDOW to close as a window manager does, and asks again every second
# until PID has ended, for at most 30 s: on a heavily loaded X server the first
# close message can be dropped while the window is still settling. Fails when the
# program is still running at the end.
close_until_gone() {
  local window=$1 pid=$2 here
  here=$(dirname "${BASH_SOURCE[0]}")
  for _ in $(seq 30); do
    /usr/bin/python3 "$here/close_window.py" "$window" 2>/dev/null || true
    timeout 1 tail --pid="$pid" -f /dev/null && return 0
  done
  ! kill -0 "$pid" 2>/dev/null
}
