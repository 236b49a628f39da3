# tests/smoke/xdisplay.sh: sourced (bash) by every script that runs a program on a virtual X
# server.
#   xdisplay_missing [TOOL...]  prints the first tool not installed among those it needs and
#                               the caller's (status 0), or nothing (status 1)
#   xdisplay_start SCREEN       starts Xvfb (SCREEN e.g. 1024x768x24) and returns once the
#                               display answers, with DISPLAY and XAUTHORITY exported
#   xdisplay_report             prints the display number and the server's own log
#   xdisplay_stop               ends the server and removes its files (call it on EXIT)
#
# Why not xvfb-run -a: its server resets whenever its last client disconnects, and a reset drops
# every client still in its connection handshake. The smoke run polled the display with xwininfo
# while the program was starting, so now and then the program was connecting just as an xwininfo
# left, and it failed with "could not connect to display". -noreset keeps the server as it is
# between clients (which also makes the readiness probe below harmless); -displayfd has the
# server take a free number by binding it, instead of a guess from lock files, and report it
# once it listens.

xdisplay_dir=
xdisplay_pid=
xdisplay_num=

xdisplay_missing() {
  local tool
  for tool in Xvfb xauth xdpyinfo "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "$tool"
      return 0
    fi
  done
  return 1
}

xdisplay_start() {
  local screen=$1 cookie fifo _
  xdisplay_dir=$(mktemp -d "${TMPDIR:-/tmp}/xdisplay.XXXXXX") || return 1
  fifo=$xdisplay_dir/displayfd
  mkfifo "$fifo" || return 1
  # A cookie of our own, as xvfb-run made, so only this run's clients reach the display. The
  # server takes every cookie in its file whatever display an entry names; the clients' entry
  # has to name the number, known only once the server runs.
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  : >"$xdisplay_dir/server.auth"
  : >"$xdisplay_dir/Xauthority"
  xauth -q -f "$xdisplay_dir/server.auth" add :0 . "$cookie" || return 1
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset -auth "$xdisplay_dir/server.auth" \
    3>"$fifo" </dev/null >"$xdisplay_dir/xvfb.log" 2>&1 &
  xdisplay_pid=$!
  # The read ends with the number, or at once if the server dies first (the fifo closes).
  if ! read -r -t 60 xdisplay_num <"$fifo" || ! [[ $xdisplay_num =~ ^[0-9]+$ ]]; then
    echo "FAIL: Xvfb reported no display number"
    xdisplay_report
    return 1
  fi
  xauth -q -f "$xdisplay_dir/Xauthority" add ":$xdisplay_num" . "$cookie" || return 1
  export DISPLAY=":$xdisplay_num" XAUTHORITY="$xdisplay_dir/Xauthority"
  for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && return 0
    kill -0 "$xdisplay_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL: the virtual display does not answer"
  xdisplay_report
  return 1
}

xdisplay_report() {
  local state="not running"
  if [ -n "$xdisplay_pid" ] && kill -0 "$xdisplay_pid" 2>/dev/null; then
    state="running as process $xdisplay_pid"
  fi
  echo "virtual display: :${xdisplay_num:-?} (Xvfb $state); the server's log"
  echo "(\"server already running\" there names a number taken before it found a free one):"
  if [ -s "$xdisplay_dir/xvfb.log" ]; then
    sed 's/^/  /' "$xdisplay_dir/xvfb.log"
  else
    echo "  (empty)"
  fi
}

xdisplay_stop() {
  local _
  if [ -n "$xdisplay_pid" ]; then
    kill "$xdisplay_pid" 2>/dev/null || true
    # Waited for, so that no server outlives the run that started it.
    for _ in $(seq 50); do
      kill -0 "$xdisplay_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$xdisplay_pid" 2>/dev/null || true
    wait "$xdisplay_pid" 2>/dev/null || true
    xdisplay_pid=
  fi
  if [ -n "$xdisplay_dir" ]; then
    rm -rf "$xdisplay_dir"
    xdisplay_dir=
  fi
  return 0
}
