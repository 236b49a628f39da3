#!/usr/bin/env bash
# bench/quality.sh: rate-distortion of ondrel-cli compress (default settings with the keep found
# for a size, and --target-size --optimize) against JPEG (cjpeg -optimize) and JPEG 2000
# (opj_compress) on the twelve Kodak photographs at 0.25, 0.5 and 1.0 bits per pixel, the
# --target-psnr row, and the time of --optimize against a default compression. Writes the table
# and the curve picture (bench/quality-curves.png) for bench/RESULTS.md. A benchmark, never part
# of a test run; it installs its peers from Debian's packages when they are missing.
#
# usage: bench/quality.sh [--build DIR] [--images N] [--out DIR]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SHARED=${ONDREL_SHARED_DIR:-$ROOT/../shared}
BUILD=$ROOT/build-bench
IMAGES=12
OUT=$ROOT/build-bench/quality
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$(cd "$2" 2>/dev/null && pwd || echo "$2"); shift ;;
    --images) IMAGES=$2; shift ;;
    --out) OUT=$2; shift ;;
    -h|--help) sed -n 2,9p "$0"; exit 0 ;;
    *) echo "quality.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

# shellcheck source=../scripts/setup.sh
source "$ROOT/scripts/setup.sh"
ondrel_install_missing "${ONDREL_QUALITY_BENCH_PACKAGES[@]}"

if [ ! -x "$BUILD/cli/ondrel-cli" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_GUI=OFF \
        -DBUILD_TESTING=OFF -DBUILD_BENCH=ON -DONDREL_SHARED_DIR="$SHARED" >/dev/null
fi
cmake --build "$BUILD" --target ondrel-cli >/dev/null

# The photographs as 24-bit bitmaps, converted once.
DATA=$BUILD/bench-data/kodak-bmp
mkdir -p "$DATA" "$OUT"
LIST=()
for i in $(seq -f "%02g" 1 "$IMAGES"); do
  PNG=$SHARED/testdata/kodak-png/kodim$i.png
  BMP=$DATA/kodim$i.bmp
  [ -f "$BMP" ] || convert "$PNG" -type TrueColor "BMP3:$BMP"
  LIST+=("$BMP")
done

python3 "$ROOT/bench/quality.py" --cli "$BUILD/cli/ondrel-cli" --images "${LIST[@]}" --out "$OUT"

gnuplot <<GP
set terminal pngcairo size 900,600 font "DejaVu Sans,11" noenhanced
set output "$ROOT/bench/quality-curves.png"
set title "Mean PSNR of the Kodak photographs 1-$IMAGES against bits per pixel"
set xlabel "bits per pixel (file size x 8 / pixels)"
set ylabel "PSNR (dB, 24-bit)"
set key left top
set grid
plot "$OUT/curves.tsv" index 0 with linespoints lw 2 title "Ondrel, default settings (keep found)", \
     "" index 1 with linespoints lw 2 title "Ondrel --optimize", \
     "" index 2 with linespoints lw 2 title "JPEG, cjpeg -optimize", \
     "" index 3 with linespoints lw 2 title "JPEG 2000, opj_compress -I"
GP
echo "quality.sh: table in $OUT/table.md, curves in bench/quality-curves.png"
