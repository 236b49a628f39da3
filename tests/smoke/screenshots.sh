#!/usr/bin/env bash
# tests/smoke/screenshots.sh BUILD_DIR: retakes the README's screenshots (docs/screenshots/) on a
# virtual X server with a shared test photograph (and the large one for its PNG save), and
# shrinks them to 256-colour PNG files when ImageMagick is installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
out=$root/docs/screenshots
photo=${ONDREL_SHARED_DIR:-$root/../shared}/testdata/kodim03.bmp
large=${ONDREL_SHARED_DIR:-$root/../shared}/testdata/large/kleiber-6028x3391.jpg
source "$root/tests/smoke/xdisplay.sh"
if tool=$(xdisplay_missing); then
  echo "$tool is not installed" >&2
  exit 1
fi
mkdir -p "$out"
work=$(mktemp -d)
trap 'xdisplay_stop; rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
export QT_QPA_PLATFORM=xcb
cmake --build "$build" --target ondrel_screenshots
xdisplay_start 1280x800x24 || exit 1
if ! "$build/tests/smoke/ondrel_screenshots" "$photo" "$work" "$large"; then
  xdisplay_report
  exit 1
fi
for shot in options-dialog main-window compare error-map compare-jpeg readout batch save-png; do
  if command -v convert >/dev/null 2>&1; then
    convert "$work/$shot.png" -dither FloydSteinberg -colors 256 "PNG8:$out/$shot.png"
  else
    cp "$work/$shot.png" "$out/$shot.png"
  fi
  echo "docs/screenshots/$shot.png: $(stat -c %s "$out/$shot.png") bytes"
done
