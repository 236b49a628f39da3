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
if tool=$(xdisplay_missing xwininfo); then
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

xdisplay_start 1024x768x24 || exit 1
"$ondrel" --smoke-test --screenshot="$work/shot.png" "$photo" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
# Looks for the window for as long as the program runs: on a loaded machine, or in a sanitizer
# build, it can take many seconds to show.
window=no
deadline=$((SECONDS + 90))
while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
  tree=$(xwininfo -root -tree 2>/dev/null || true)
  if grep -qF "\"$title\"" <<<"$tree"; then
    window=yes
    break
  fi
  sleep 0.05
done
[ "$window" = yes ] || kill "$pid" 2>/dev/null || true
rc=0
wait "$pid" || rc=$?

status=0
echo "exit status: $rc"
[ "$rc" = "0" ] || { echo "FAIL: the program did not end cleanly"; status=1; }
if ! grep -qxF "title: $title" "$work/out.txt"; then
  echo "FAIL: expected the title '$title', the program reported:"
  cat "$work/out.txt"
  status=1
fi
if [ "$window" = yes ]; then
  echo "window with the expected title found on the display"
else
  echo "FAIL: no window titled '$title' appeared on the display"
  status=1
fi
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
