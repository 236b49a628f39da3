#!/usr/bin/env bash
# bench/quality.sh: rate-distortion of ondrel-cli against the other formats' encoders on the
# Kodak photographs at 0.25, 0.5, 1 and 2 bits per pixel: JPEG (cjpeg -optimize), JPEG 2000
# (opj_compress -I -r), WebP (cwebp -m 6), AVIF (avifenc -s 4, 4:4:4 and 4:2:0) and JPEG XL
# (cjxl -e 7), each decoded by its own decoder, against Ondrel's rows (by default its default
# settings with the keep found for the size, and --target-size --optimize). Reports mean RGB
# PSNR, luma PSNR, luma SSIM and MS-SSIM per rate, Bjøntegaard delta rates against JPEG,
# butteraugli at 0.5 and 1 bpp, and CPU times (bench/quality.py does the work). A benchmark,
# never part of a test run; it installs its peers from Debian's packages when they are missing.
#
# Every point is kept in OUT/points.jsonl: a run that stops resumes where it was, and after a
# change to the encoder only Ondrel's rows are measured again. A full run (12 photographs, every
# peer, the default rows) also draws bench/quality-psnr.png and bench/quality-ssim.png.
#
# usage: bench/quality.sh [--build DIR | --cli PATH] [--images N] [--peers jpeg,webp,...]
#                         [--ondrel NAME=ARGS]... [--bpp "0.5 1"] [--no-butteraugli] [--out DIR]
#   --ondrel tune=--optimize --ondrel ssim="--optimize --tune ssim"   two Ondrel rows
#   --cli PATH   measure this ondrel-cli as it is (nothing is built)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SHARED=${ONDREL_SHARED_DIR:-$ROOT/../shared}
BUILD=$ROOT/build-bench
IMAGES=12
PEERS=jpeg,j2k,webp,avif444,avif420,jxl
BPP="0.25 0.5 1 2"
BUTTERAUGLI=(--butteraugli-bpp 0.5 1)
OUT=
CLI=
ONDREL=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$(cd "$2" 2>/dev/null && pwd || echo "$2"); shift ;;
    --cli) CLI=$(realpath "$2"); shift ;;
    --images) IMAGES=$2; shift ;;
    --peers) PEERS=$2; shift ;;
    --ondrel) ONDREL+=(--ondrel "$2"); shift ;;
    --bpp) BPP=$2; shift ;;
    --no-butteraugli) BUTTERAUGLI=(--butteraugli-bpp) ;;
    --out) OUT=$2; shift ;;
    -h|--help) sed -n 2,19p "$0"; exit 0 ;;
    *) echo "quality.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
OUT=${OUT:-$BUILD/quality}

# shellcheck source=../scripts/setup.sh
source "$ROOT/scripts/setup.sh"
ondrel_install_missing "${ONDREL_QUALITY_BENCH_PACKAGES[@]}"

if [ -z "$CLI" ]; then
  ondrel_bench_build "$BUILD" "$SHARED" ondrel-cli
  CLI=$BUILD/cli/ondrel-cli
fi

# The photographs as 24-bit bitmaps too (cjpeg, opj_compress and Ondrel read those), converted once.
DATA=$OUT/kodak-bmp
mkdir -p "$DATA"
SOURCES=()
for i in $(seq -f "%02g" 1 "$IMAGES"); do
  PNG=$SHARED/testdata/kodak-png/kodim$i.png
  BMP=$DATA/kodim$i.bmp
  [ -f "$BMP" ] || convert "$PNG" -type TrueColor "BMP3:$BMP"
  SOURCES+=("kodim$i=$BMP=$PNG")
done

# shellcheck disable=SC2086
python3 "$ROOT/bench/quality.py" --cli "$CLI" --sources "${SOURCES[@]}" \
  --peers "$PEERS" --bpp $BPP "${BUTTERAUGLI[@]}" "${ONDREL[@]}" --out "$OUT"

if [ "$IMAGES" = 12 ] && [ "$PEERS" = jpeg,j2k,webp,avif444,avif420,jxl ] && \
   [ ${#ONDREL[@]} -eq 0 ] && [ "$BPP" = "0.25 0.5 1 2" ]; then
  cp "$OUT/quality-psnr.png" "$OUT/quality-ssim.png" "$ROOT/bench/"
  echo "quality.sh: table in $OUT/table.md, pictures in bench/quality-psnr.png and bench/quality-ssim.png"
else
  echo "quality.sh: table in $OUT/table.md, pictures in $OUT"
fi
