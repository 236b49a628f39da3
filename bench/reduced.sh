#!/usr/bin/env bash
# bench/reduced.sh: reduced-size decoding measured. On the 20-megapixel photograph (Ondrel's
# default settings), `ondrel-cli decompress --scale 1/8` against a full decode of the same file,
# and against `djpeg -scale 1/8` of the same photograph saved as a quality-75 JPEG, each pair run
# in turn by bench/pairs.sh in the same run; then the PSNR of every reduced picture against the
# full decode reduced by area averaging, for the shared photographs and the large one.
#
# usage: bench/reduced.sh [--build DIR] [--pairs N]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$ROOT/build-bench
PAIRS=10
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$(cd "$2" && pwd); shift ;;
    --pairs) PAIRS=$2; shift ;;
    *) sed -n 2,9p "$0" >&2; exit 2 ;;
  esac
  shift
done
SHARED=${ONDREL_SHARED_DIR:-$ROOT/../shared}
source "$ROOT/scripts/setup.sh"
ondrel_install_missing "${ONDREL_BENCH_PACKAGES[@]}" libbenchmark-dev

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_GUI=OFF \
    -DBUILD_TESTING=OFF -DBUILD_BENCH=ON >/dev/null
fi
cmake --build "$BUILD" --target ondrel-cli reduced_psnr >/dev/null
CLI=$BUILD/cli/ondrel-cli
DATA=$BUILD/bench-data
mkdir -p "$DATA"
large=$SHARED/testdata/large/kleiber-6028x3391.jpg
[ -f "$DATA/large.bmp" ] || convert "$large" -type TrueColor "BMP3:$DATA/large.bmp"
[ -f "$DATA/large.let" ] || "$CLI" compress "$DATA/large.bmp" -o "$DATA/large.let" -f >/dev/null
[ -f "$DATA/large-q75.jpg" ] || cjpeg -quality 75 "$DATA/large.bmp" >"$DATA/large-q75.jpg"
ls -l "$DATA/large.let" "$DATA/large-q75.jpg" | awk '{ print $5, $NF }'

echo "== full decode (A) against --scale 1/8 (B), the large photograph"
"$ROOT/bench/pairs.sh" -n "$PAIRS" -- "$CLI" decompress "$DATA/large.let" -o "$DATA/full.bmp" -f \
  -- "$CLI" decompress "$DATA/large.let" --scale 1/8 -o "$DATA/small.bmp" -f
echo "== djpeg -scale 1/8 of the quality-75 JPEG (A) against --scale 1/8 (B)"
"$ROOT/bench/pairs.sh" -n "$PAIRS" -- sh -c "djpeg -scale 1/8 -bmp '$DATA/large-q75.jpg' >'$DATA/small-jpeg.bmp'" \
  -- "$CLI" decompress "$DATA/large.let" --scale 1/8 -o "$DATA/small.bmp" -f

echo "== PSNR (dB) of each reduced picture against the full decode reduced by area averaging"
lets=("$DATA/large.let")
for photo in "$SHARED"/testdata/kodim*.bmp "$SHARED"/testdata/kodak-png/*.png; do
  name=$(basename "${photo%.*}")
  [ -f "$DATA/$name.let" ] || "$CLI" compress "$photo" -o "$DATA/$name.let" -f >/dev/null
  lets+=("$DATA/$name.let")
done
"$BUILD/bench/reduced_psnr" "${lets[@]}"
