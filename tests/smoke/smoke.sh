#!/usr/bin/env bash
# tests/smoke/smoke.sh ONDREL SHOTCHECK PHOTO (a .bmp, .png, .jpg, ... file)
# Runs the desktop program on a virtual X server with a photograph: the window must carry the
# photograph's name in its title, the screen must show a picture, and the program must end with
# status 0 once its window is closed (--smoke-test closes it after it has been shown).
set -euo pipefail
ondrel=$1
shotcheck=$2
photo=$3

source "$(dirname "$0")/xdisplay.sh"
if tool=$(xdisplay_missing); then
  echo "$tool is not installed; skipping the smoke run"
  exit 77
fi
[ -f "$photo" ] || { echo "missing photograph $photo"; exit 1; }

work=$(mktemp -d)
trap 'xdisplay_stop; rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
# The program's settings and desktop files go to the temporary folder, never the user's.
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
export QT_QPA_PLATFORM=xcb  # the suite runs offscreen otherwise
# In a sanitizer build: system libraries of a real display keep some memory until the end.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/lsan.supp"

title="Ondrel -- Wavelet Image Compressor ( $(basename "$photo") )"

cat >"$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
# Runs on the virtual display: starts the program and, while it runs, looks for its window.
"$1" --smoke-test --screenshot="$2/shot.png" "$3" >"$2/out.txt" 2>"$2/err.txt" &
pid=$!
if command -v xwininfo >/dev/null 2>&1; then
  for _ in $(seq 100); do
    if xwininfo -root -tree 2>/dev/null | grep -qF "\"$4\""; then
      echo yes >"$2/window"
      break
    fi
    sleep 0.05
  done
else
  echo "no xwininfo" >"$2/window"
fi
wait "$pid"
echo $? >"$2/rc"
INSIDE
chmod +x "$work/inside.sh"

xdisplay_start 1024x768x24 || exit 1
"$work/inside.sh" "$ondrel" "$work" "$photo" "$title"

status=0
rc=$(cat "$work/rc" 2>/dev/null || echo missing)
echo "exit status: $rc"
[ "$rc" = "0" ] || { echo "FAIL: the program did not end cleanly"; status=1; }
if ! grep -qxF "title: $title" "$work/out.txt"; then
  echo "FAIL: expected the title '$title', the program reported:"
  cat "$work/out.txt"
  status=1
fi
case "$(cat "$work/window" 2>/dev/null || echo no)" in
  yes) echo "window with the expected title found on the display" ;;
  "no xwininfo") echo "xwininfo not installed: window title checked through the program only" ;;
  *) echo "FAIL: no window titled '$title' appeared on the display"; status=1 ;;
esac
if ! "$shotcheck" "$work/shot.png"; then
  echo "FAIL: the screenshot is blank or missing"
  status=1
fi
if [ -s "$work/err.txt" ]; then
  echo "program's error output:"
  cat "$work/err.txt"
fi
[ "$status" -eq 0 ] || xdisplay_report
exit "$status"
