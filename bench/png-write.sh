#!/usr/bin/env bash
# bench/png-write.sh [ONDREL_CLI] [PHOTO]: how fast ondrel-cli writes a PNG of the 20-megapixel
# photograph against writing the same pixels as a BMP and against ImageMagick's convert (libpng
# at its default settings) turning that BMP into a PNG, all in this run; the median of three
# of each, as ratios, and the files' sizes against convert's.
set -euo pipefail
cli=${1:-build/cli/ondrel-cli}
photo=${2:-../shared/testdata/large/kleiber-6028x3391.jpg}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cli" compress "$photo" -o "$work/k.let" -f >/dev/null
median() { sort -n | sed -n 2p; }
run3() {
  for _ in 1 2 3; do
    /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1
  done | median
}
bmp=$(run3 "$cli" decompress "$work/k.let" -o "$work/k.bmp" -f)
png=$(run3 "$cli" decompress "$work/k.let" -o "$work/k.png" -f)
magick=$(run3 convert "$work/k.bmp" "$work/m.png")
size_png=$(stat -c %s "$work/k.png")
size_magick=$(stat -c %s "$work/m.png")
echo "decompress -o .bmp: ${bmp} s; -o .png: ${png} s; convert BMP to PNG: ${magick} s"
awk -v b="$bmp" -v p="$png" -v m="$magick" -v sp="$size_png" -v sm="$size_magick" 'BEGIN {
  printf "PNG / BMP time: %.2f (goal: within 2 x BMP + 1 s, i.e. %.2f s)\n", p / b, 2 * b + 1
  printf "PNG / convert time: %.2f\n", p / m
  printf "PNG size / convert size: %.3f (%d against %d bytes)\n", sp / sm, sp, sm
}'
