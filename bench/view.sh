#!/usr/bin/env bash
# bench/view.sh [BUILD_DIR] [benchmark options]: converts the large photograph to a bitmap once
# into the build folder and runs the view benchmark (open to screen, repaint at Fit to Window,
# 100 % and 800 %) on Qt's offscreen platform. A benchmark, never part of a test run.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SHARED=${ONDREL_SHARED_DIR:-$ROOT/../shared}
BUILD=${1:-$ROOT/build}
shift || true
command -v convert >/dev/null || { echo "view.sh: ImageMagick's convert is needed" >&2; exit 1; }
cmake -S "$ROOT" -B "$BUILD" -DBUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --target view_bench
DATA=$(sed -n 's/^ONDREL_BENCH_DATA_DIR:PATH=//p' "$BUILD/CMakeCache.txt")
DATA=${DATA:-$BUILD/bench-data}
mkdir -p "$DATA"
if [ ! -f "$DATA/kleiber.bmp" ]; then
  convert "$SHARED/testdata/large/kleiber-6028x3391.jpg" -type TrueColor "BMP3:$DATA/kleiber.bmp"
fi
QT_QPA_PLATFORM=offscreen "$BUILD/bench/view_bench" "$@"
