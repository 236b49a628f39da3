#!/usr/bin/env bash
# bench/percept-ablation.sh: what each piece of `--optimize` (the balanced perceptual search) is
# worth. Builds bench/percept_ablation and runs it on Kodak photographs: each variant (one piece
# off or back to its simpler form, and --tune ssim and --tune psnr beside them) compresses each
# photograph to 0.25, 0.5, 1 and 2 bits per pixel as `--optimize --target-size` does, on one
# worker thread, and the RGB PSNR and luma SSIM of what the decoder makes of the file are kept.
#
# usage: bench/percept-ablation.sh [--build DIR] [--variants a,b,...] [--points FILE] [N...]
#   N: Kodak photograph numbers (default 1 2 3 4); the points, then their table, go to stdout
#   (the points also to BUILD/percept-ablation.txt).
#   --points FILE: the output of an earlier run; its points are taken, not measured again, so
#   that runs on parts of the photographs (in turn or side by side) make one table.
#
# Reading the table (bench/percept_ablation_table.py, over every photograph measured):
#   BD-rate: Bjontegaard delta rate against `full` (the product's balanced search), per
#   photograph over its four points, then the mean; as bench/bdrate.py computes it. Positive
#   means the variant needs that many per cent MORE bytes for the same quality, i.e. the piece
#   it turns off was worth that much; negative means the piece costs bytes on that measure.
#   A piece pays when both columns are positive for the variant that removes it.
#   encode CPU time / full's: the variant's CPU seconds over the full search's on the same
#   points (below 1: the piece costs time; above: it saves time).
#   A "(n)" after a value: only n photographs' curves overlapped enough to compare.
#   Error jump at block edges / inside blocks (for information, never a keep rule): the mean
#   |difference| of the luma error between neighbouring pixels across the blocks' edges over that
#   between neighbours inside a block, over every point; 1: no seam to see.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$ROOT/build-bench
ARGS=()
NUMBERS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$(cd "$2" && pwd); shift ;;
    --variants) ARGS+=(--variants "$2"); shift ;;
    --points) ARGS+=(--points "$(realpath "$2")"); shift ;;
    [0-9]*) NUMBERS+=("$1") ;;
    *) sed -n 2,25p "$0" >&2; exit 2 ;;
  esac
  shift
done
[ ${#NUMBERS[@]} -gt 0 ] || NUMBERS=(1 2 3 4)
SHARED=${ONDREL_SHARED_DIR:-$ROOT/../shared}
source "$ROOT/scripts/setup.sh"
ondrel_install_missing "${ONDREL_BENCH_PACKAGES[@]}" libbenchmark-dev

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_GUI=OFF \
    -DBUILD_TESTING=OFF -DBUILD_BENCH=ON >/dev/null
fi
cmake --build "$BUILD" --target percept_ablation >/dev/null
images=()
for n in "${NUMBERS[@]}"; do
  images+=("$SHARED/testdata/kodak-png/kodim$(printf %02d "$((10#$n))").png")
done
echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $(git -C "$ROOT" rev-parse --short HEAD), $(nproc) cores"
# One worker, so that the CPU times compare the work and not how well it spread.
# The points as they come, then their table.
ONDREL_THREADS=1 "$BUILD/bench/percept_ablation" "${ARGS[@]}" "${images[@]}" |
  tee "$BUILD/percept-ablation.txt"
echo
python3 "$ROOT/bench/percept_ablation_table.py" "$BUILD/percept-ablation.txt"
