#!/usr/bin/env bash
# Installs what is missing, builds a Release build, and starts Ondrel (with an optional file).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh

ondrel_install_missing "${ONDREL_PACKAGES[@]}"
ondrel_build build

if [ ! -x build/app/ondrel ]; then
  echo "The desktop program is not built yet. What can be run now:"
  echo "  ./test.sh                      runs every test"
  [ -x build/cli/ondrel-cli ] && echo "  build/cli/ondrel-cli --help     the command-line tool"
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display to open a window on. Ondrel's codec runs headless as well:"
  echo "  build/cli/ondrel-cli compress photo.jpg        writes photo.let (BMP, PNG, JPEG, TIFF, WebP, PNM)"
  echo "  build/cli/ondrel-cli decompress photo.let      writes photo.bmp"
  echo "  build/cli/ondrel-cli --help"
  exit 0
fi
exec build/app/ondrel "$@"
