#!/usr/bin/env bash
# bench/optimize-large.sh: time and peak memory of ondrel-cli compress --optimize with a target on
# the large photograph (20 MP), against a default compression of the same bitmap, as whole
# processes in the same run; prints the ratios the time goal is judged on (at most 40 times a
# default compression). A benchmark, never part of a test run.
#
# usage: bench/optimize-large.sh [--build DIR] [--runs N]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SHARED=${ONDREL_SHARED_DIR:-$ROOT/../shared}
BUILD=$ROOT/build-bench
RUNS=3
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$(cd "$2" 2>/dev/null && pwd || echo "$2"); shift ;;
    --runs) RUNS=$2; shift ;;
    -h|--help) sed -n 2,7p "$0"; exit 0 ;;
    *) echo "optimize-large.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

# shellcheck source=../scripts/setup.sh
source "$ROOT/scripts/setup.sh"
ondrel_install_missing time imagemagick

ondrel_bench_build "$BUILD" "$SHARED" ondrel-cli
CLI=$BUILD/cli/ondrel-cli

DATA=$BUILD/bench-data
mkdir -p "$DATA"
BMP=$DATA/kleiber.bmp
[ -f "$BMP" ] || convert "$SHARED/testdata/large/kleiber-6028x3391.jpg" -type TrueColor "BMP3:$BMP"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
PIXELS=$((6028 * 3391))

# Median wall-clock seconds and the largest peak resident memory (KB) of RUNS runs.
measure() {
  local times=() mem=0 m
  for _ in $(seq "$RUNS"); do
    /usr/bin/time -f '%e %M' -o "$WORK/t" "$@" >"$WORK/out"
    times+=("$(cut -d' ' -f1 "$WORK/t")")
    m=$(cut -d' ' -f2 "$WORK/t")
    [ "$m" -gt "$mem" ] && mem=$m
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v m="$mem" '{a[NR]=$1} END {print a[int((NR+1)/2)], m}'
}

read -r DT DM < <(measure "$CLI" compress "$BMP" -o "$WORK/d.let" -f)
printf '%-34s %8s s %8s MB\n' "default compression" "$DT" "$((DM / 1024))"
for BPP in 0.5 1.0; do
  BYTES=$(awk -v p=$PIXELS -v b=$BPP 'BEGIN {printf "%d", p * b / 8}')
  read -r OT OM < <(measure "$CLI" compress "$BMP" -o "$WORK/o.let" -f --target-size "$BYTES" --optimize --json)
  PSNR=$(sed -n 's/.*"psnr":\([0-9.]*\).*/\1/p' "$WORK/out")
  SIZE=$(stat -c %s "$WORK/o.let")
  printf '%-34s %8s s %8s MB  %5.1fx time %4.1fx memory  %s dB, %s bytes\n' \
    "--target-size $BYTES ($BPP bpp)" "$OT" "$((OM / 1024))" \
    "$(awk -v a="$OT" -v b="$DT" 'BEGIN {print a / b}')" "$(awk -v a="$OM" -v b="$DM" 'BEGIN {print a / b}')" \
    "$PSNR" "$SIZE"
done
