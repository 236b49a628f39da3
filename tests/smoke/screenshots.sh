#!/usr/bin/env bash
# tests/smoke/screenshots.sh BUILD_DIR: retakes the README's screenshots (docs/screenshots/) on a
# virtual X server with a shared test photograph, and shrinks them to 256-colour PNG files when
# ImageMagick is installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
out=$root/docs/screenshots
photo=${ONDREL_SHARED_DIR:-$root/../shared}/testdata/kodim03.bmp
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
export QT_QPA_PLATFORM=xcb
cmake --build "$build" --target ondrel_screenshots
xvfb-run -a -s "-screen 0 1280x800x24" "$build/tests/smoke/ondrel_screenshots" "$photo" "$work"
for shot in options-dialog main-window compare error-map; do
  if command -v convert >/dev/null 2>&1; then
    convert "$work/$shot.png" -dither FloydSteinberg -colors 256 "PNG8:$out/$shot.png"
  else
    cp "$work/$shot.png" "$out/$shot.png"
  fi
  echo "docs/screenshots/$shot.png: $(stat -c %s "$out/$shot.png") bytes"
done
