#!/usr/bin/env bash
# tests/smoke/view_smoke.sh ONDREL SHOTCHECK PHOTO.jpg DATA_DIR
# The 20-megapixel photograph in the real program on a virtual X server (1400 x 1000, the screen
# new users tried it on), driven by key presses: it must open fitted to the window, zoom to 100 %
# and to 800 % (Ctrl+Alt+0, then Ctrl+= six times), compress (Ctrl+P, Enter in the options
# dialog and on the PSNR message), show Compare (Ctrl+3) and Error Map (Ctrl+4) with a picture
# on the screen, save the reconstruction as PNG (Ctrl+2, Ctrl+S, the name typed into the file
# dialog) while its window keeps turning and painting, the file decoding whole to the
# photograph's size, and end on Ctrl+Q (answering No to saving). The photograph is converted to a
# bitmap once into DATA_DIR. Skipped (exit 77) without Xvfb, xdotool or ImageMagick.
set -euo pipefail
ondrel=$1
shotcheck=$2
jpeg=$3
data=$4

source "$(dirname "$0")/xdisplay.sh"
if tool=$(xdisplay_missing xdotool convert import identify); then
  echo "$tool is not installed; skipping the view smoke run"
  exit 77
fi
[ -f "$jpeg" ] || { echo "missing photograph $jpeg"; exit 1; }
mkdir -p "$data"
photo=$data/kleiber.bmp
if [ ! -f "$photo" ]; then
  convert "$jpeg" -type TrueColor "BMP3:$photo.tmp" && mv "$photo.tmp" "$photo"
fi

work=$(mktemp -d)
trap 'xdisplay_stop; rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
export QT_QPA_PLATFORM=xcb
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/lsan.supp"

cat >"$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
# On the virtual display: start the program, wait for each state in its log, press the keys.
work=$1
photo=$3
"$2" --log-view "$3" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
# Each step is also printed as it happens, with the seconds since the start: a run that ctest
# ends for taking too long still shows how far it got.
log() {
  echo "$*" >>"$work/steps.txt"
  echo "[${SECONDS} s] $*"
}
# Waits (up to $2 seconds) for a log line matching the pattern $1.
wait_for() {
  local i
  for i in $(seq $(($2 * 10))); do
    grep -qE "$1" "$work/out.txt" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
key() {
  local w
  w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1)
  [ -n "$w" ] || return 1
  xdotool windowfocus --sync "$w" 2>/dev/null || true
  xdotool key --clearmodifiers "${@:2}"
}
shot() { import -window root "$work/$1.png" 2>/dev/null; }
run() {
  wait_for 'kleiber\.bmp \) \| [0-9.]+ %' 60 || { log "FAIL: no window with the photograph"; return; }
  # Fitted: the zoom is below 100 % at once.
  if grep -qE 'kleiber\.bmp \) \| ([1-9]|[1-9][0-9])(\.[0-9])? %$' "$work/out.txt"; then
    log "opened fitted"
  else
    log "FAIL: not opened fitted"
  fi
  key "Ondrel --" ctrl+alt+0
  wait_for '\| 100 %$' 10 && log "zoomed to 100 %" || log "FAIL: no 100 %"
  key "Ondrel --" ctrl+equal ctrl+equal ctrl+equal ctrl+equal ctrl+equal ctrl+equal
  wait_for '\| 800 %$' 10 && log "zoomed to 800 %" || log "FAIL: no 800 %"
  key "Ondrel --" ctrl+0
  key "Ondrel --" ctrl+p
  # The options dialog takes its time to show on a busy machine: Enter goes to it once it does.
  local i dialog=no
  for i in $(seq 120); do
    key "Wavelet Compress Options" Return && dialog=yes && break
    sleep 0.5
  done
  [ "$dialog" = yes ] || log "FAIL: no options dialog"
  # The PSNR message ends the compression; Enter closes it. A sanitizer build on a busy machine
  # takes minutes to compress 20 megapixels, so it is looked for as long as ctest allows.
  for i in $(seq 1200); do
    kill -0 "$pid" 2>/dev/null || break
    w=$(xdotool search --onlyvisible --name "^Ondrel$" 2>/dev/null | tail -1)
    if [ -n "$w" ]; then
      xdotool windowfocus --sync "$w" 2>/dev/null || true
      xdotool key Return
      break
    fi
    sleep 0.5
  done
  wait_for 'Compressed kleiber' 20 && log "compressed" || log "FAIL: no compressed image"
  key "Ondrel --" ctrl+3
  wait_for 'Compare kleiber' 10 && log "compare shown" || log "FAIL: no compare"
  sleep 1
  shot compare
  key "Ondrel --" ctrl+4
  wait_for 'Error Map kleiber' 20 && log "error map shown" || log "FAIL: no error map"
  sleep 1
  shot errormap
  save_png
}
# Ctrl+S with the reconstruction shown, "recon.png" typed into the file dialog: the save runs on
# a worker thread, and the program prints "busy:" lines from its window's thread meanwhile.
save_png() {
  local i w typed=no
  key "Ondrel --" ctrl+2
  # The log's last line, since the compressed image was shown before.
  for i in $(seq 200); do
    tail -1 "$work/out.txt" | grep -q '( Compressed kleiber\.bmp )' && break
    sleep 0.1
  done
  tail -1 "$work/out.txt" | grep -q '( Compressed kleiber\.bmp )' ||
    log "FAIL: no compressed image to save"
  key "Ondrel --" ctrl+s
  for i in $(seq 120); do
    w=$(xdotool search --onlyvisible --name "Save image file" 2>/dev/null | tail -1)
    if [ -n "$w" ]; then
      xdotool windowfocus --sync "$w" 2>/dev/null || true
      xdotool key --clearmodifiers ctrl+a
      xdotool type --delay 20 "$work/recon.png"
      xdotool key Return
      typed=yes
      break
    fi
    sleep 0.5
  done
  [ "$typed" = yes ] || { log "FAIL: no save dialog"; return; }
  # The window takes the saved file's name when the save has ended; a sanitizer build on a busy
  # machine takes minutes, so it is waited for as long as ctest allows.
  wait_for '^view: .*recon' 1200 && log "saved as PNG" || { log "FAIL: the save did not end"; return; }
  # Two lines or more while it ran, the later after more paints: the window's thread turned and
  # painted while the worker wrote the file.
  local lines first last
  lines=$(grep -E '^busy: Saving the image' "$work/out.txt" || true)
  first=$(echo "$lines" | head -1 | sed -nE 's/.*\| ([0-9]+) paints$/\1/p')
  last=$(echo "$lines" | tail -1 | sed -nE 's/.*\| ([0-9]+) paints$/\1/p')
  if [ "$(echo "$lines" | grep -c .)" -ge 2 ] && [ -n "$first" ] && [ "$last" -gt "$first" ]; then
    log "painting while saving: $(echo "$lines" | head -1) ... $(echo "$lines" | tail -1)"
  else
    log "FAIL: the window did not paint while saving: ${lines:-no busy line}"
  fi
  local size want
  size=$(identify -format '%w x %h' "$work/recon.png" 2>/dev/null || true)
  want=$(identify -format '%w x %h' "$photo" 2>/dev/null)
  if [ -n "$size" ] && [ "$size" = "$want" ] &&
    [ "$(convert "$work/recon.png" -depth 8 rgb:- | wc -c)" = "$((${want% x *} * ${want#* x } * 3))" ]; then
    log "the PNG decodes whole to $size"
  else
    log "FAIL: the PNG is ${size:-missing or unreadable}, not $want"
  fi
}
run
# Ctrl+Q, then No to saving the compression.
key "Ondrel --" ctrl+q
sleep 1
w=$(xdotool search --onlyvisible --name "^Ondrel$" 2>/dev/null | tail -1)
if [ -n "$w" ]; then
  xdotool windowfocus --sync "$w" 2>/dev/null || true
  xdotool key alt+n
fi
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  log "FAIL: the program did not end on Ctrl+Q"
  kill "$pid"
fi
wait "$pid"
echo $? >"$work/rc"
INSIDE
chmod +x "$work/inside.sh"

xdisplay_start 1400x1000x24 || exit 1
"$work/inside.sh" "$work" "$ondrel" "$photo"

status=0
grep -q FAIL "$work/steps.txt" 2>/dev/null && status=1
[ -s "$work/steps.txt" ] || { echo "FAIL: no steps ran"; status=1; }
rc=$(cat "$work/rc" 2>/dev/null || echo missing)
echo "exit status: $rc"
[ "$rc" = "0" ] || { echo "FAIL: the program did not end cleanly"; status=1; }
# The heat map has at most 256 colours of its own.
for shot in compare:1000 errormap:100; do
  if ! "$shotcheck" "$work/${shot%%:*}.png" "${shot##*:}"; then
    echo "FAIL: the ${shot%%:*} screenshot is blank or missing"
    status=1
  fi
done
if [ "$status" -ne 0 ]; then
  echo "program's log:"
  cat "$work/out.txt"
  cat "$work/err.txt"
  xdisplay_report
fi
exit "$status"
