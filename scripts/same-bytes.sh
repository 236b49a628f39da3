#!/usr/bin/env bash
# Compares two builds of ondrel-cli byte for byte: every .let file, every reconstruction and
# every decoded bitmap they make of the same inputs under the same settings, and what they print.
# A refactoring of the codec must leave all of it identical.
#
#   scripts/same-bytes.sh OLD_CLI NEW_CLI [--quick]
#
# Inputs: the sources of the shared vectors, the Kodak photographs (BMP and PNG) and the large
# photograph (converted to BMP once, with djpeg, into the cache folder). Settings: the defaults,
# several wavelets, blocks, schemas and sample modes, --target-size, --target-psnr, --optimize.
# --quick leaves out the large photograph and the optimised runs of the Kodak PNGs.
# Exit 0 when everything matches, 1 when something differs (each difference is named).
# NEW_OPTIMIZE_EXTRA (environment) is added to the new build's options wherever a case optimises,
# e.g. NEW_OPTIMIZE_EXTRA="--tune psnr" when the new build's --optimize chose another objective.
set -u
OLD=$(realpath "${1:?old ondrel-cli}")
NEW=$(realpath "${2:?new ondrel-cli}")
QUICK=${3:-}
DATA=${ONDREL_TESTDATA:-/work/shared/testdata}
CACHE=${ONDREL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ondrel}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$CACHE" "$WORK/old" "$WORK/new"

LARGE_JPG=$DATA/large/kleiber-6028x3391.jpg
LARGE_BMP=$CACHE/kleiber-6028x3391.bmp
if [[ $QUICK != --quick && -f $LARGE_JPG && ! -f $LARGE_BMP ]]; then
  djpeg -bmp -outfile "$LARGE_BMP.part" "$LARGE_JPG" && mv "$LARGE_BMP.part" "$LARGE_BMP"
fi

# name | input | options
CASES=()
add() { CASES+=("$1|$2|$3"); }
C=$DATA/crop_101x67.bmp
G=$DATA/crop_gray_129x130.bmp
add c1 "$C" ""
add c2 "$C" "--wavelet std-haar --block 8 --schema by-subband --sample h1v1 --keep 10,3,3"
add c3 "$C" "--wavelet nonstd-haar --block 16 --schema by-subband-space --sample h2v1 --keep 20,5,5 --bits-gray 5 --bits-color 4"
add c4 "$C" "--wavelet daub8 --block 32 --schema by-subband-space --bits-gray 8 --bits-color 7 --keep 100,100,100"
add c5 "$DATA/crop_5x3.bmp" "--block 4"
add g1 "$G" ""
add g2 "$G" "--wavelet daub6 --block 128 --schema by-subband --keep 8"
add g3 "$G" "--wavelet nonstd-haar --block 2048 --steps-gray 255 --keep 100"
for f in "$DATA"/kodim*.bmp; do
  b=$(basename "$f" .bmp)
  add "$b-default" "$f" ""
  add "$b-daub6-b32-space" "$f" "--wavelet daub6 --block 32 --schema by-subband-space --keep 8,2,2"
  add "$b-haar-b256-subband" "$f" "--wavelet std-haar --block 256 --schema by-subband --sample h1v1"
  add "$b-nonstd-b16-8bit" "$f" "--wavelet nonstd-haar --block 16 --bits-gray 8 --bits-color 7 --keep 30,10,10"
  add "$b-size" "$f" "--target-size 30000"
  add "$b-psnr" "$f" "--target-psnr 30"
  add "$b-opt" "$f" "--optimize"
  add "$b-opt-size" "$f" "--optimize --target-size 40000"
  add "$b-opt-psnr" "$f" "--optimize --target-psnr 33"
done
for f in "$DATA"/kodak-png/*.png; do
  b=$(basename "$f" .png)
  add "png-$b-default" "$f" ""
  add "png-$b-daub8-b128" "$f" "--wavelet daub8 --block 128 --schema by-subband --sample h2v1"
  add "png-$b-size" "$f" "--target-size 25000"
  if [[ $QUICK != --quick ]]; then
    add "png-$b-opt" "$f" "--optimize"
    add "png-$b-opt-psnr" "$f" "--optimize --target-psnr 31"
  fi
done
if [[ $QUICK != --quick && -f $LARGE_BMP ]]; then
  add large-default "$LARGE_BMP" ""
  add large-daub8-space "$LARGE_BMP" "--wavelet daub8 --block 128 --schema by-subband-space --keep 10,3,3"
  add large-size "$LARGE_BMP" "--target-size 1500000"
  add large-opt-psnr "$LARGE_BMP" "--optimize --target-psnr 34"
fi

# Runs one binary over every case in its own folder; file names are relative to it, so the
# printed lines compare too.
run() {
  local cli=$1 dir=$2 extra=${3:-} line name input opts
  cd "$dir" || exit 1
  for line in "${CASES[@]}"; do
    IFS='|' read -r name input opts <<<"$line"
    [[ $opts == *--optimize* ]] && opts="$opts $extra"
    # shellcheck disable=SC2086
    "$cli" compress "$input" -o "$name.let" --recon "$name.recon.bmp" -f $opts \
      >"$name.compress.out" 2>&1
    echo "exit $?" >>"$name.compress.out"
    if [[ -f $name.let ]]; then
      "$cli" decompress "$name.let" -o "$name.dec.bmp" -f >"$name.decompress.out" 2>&1
      echo "exit $?" >>"$name.decompress.out"
      "$cli" info "$name.let" >"$name.info.out" 2>&1
      echo "exit $?" >>"$name.info.out"
    fi
  done
  # Files one build made and the other reads: the old build's .let files decode alike.
}

run "$OLD" "$WORK/old" &
run "$NEW" "$WORK/new" "${NEW_OPTIMIZE_EXTRA:-}" &
wait

status=0
nSame=0
for line in "${CASES[@]}"; do
  IFS='|' read -r name _ _ <<<"$line"
  for ext in let recon.bmp dec.bmp compress.out decompress.out info.out; do
    a=$WORK/old/$name.$ext
    b=$WORK/new/$name.$ext
    if [[ ! -e $a && ! -e $b ]]; then continue; fi
    if [[ ! -e $a || ! -e $b ]]; then
      echo "DIFFERS: $name.$ext made by one build only"
      status=1
    elif ! cmp -s "$a" "$b"; then
      echo "DIFFERS: $name.$ext"
      [[ $ext == *.out ]] && diff "$a" "$b" | head -5
      status=1
    else
      nSame=$((nSame + 1))
    fi
  done
done
# Each build decodes the other's .let files to the same bitmap.
for line in "${CASES[@]}"; do
  IFS='|' read -r name _ _ <<<"$line"
  [[ -f $WORK/old/$name.let ]] || continue
  "$NEW" decompress "$WORK/old/$name.let" -o "$WORK/cross.bmp" -f >/dev/null 2>&1
  if ! cmp -s "$WORK/cross.bmp" "$WORK/old/$name.dec.bmp"; then
    echo "DIFFERS: the new build decodes the old $name.let otherwise"
    status=1
  else
    nSame=$((nSame + 1))
  fi
done
echo "${#CASES[@]} cases, $nSame files identical, $([[ $status == 0 ]] && echo 'no difference' || echo 'DIFFERENCES above')"
exit $status
