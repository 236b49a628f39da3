#!/usr/bin/env bash
# bench/compare.sh: whole-process speed, peak memory and quality of ondrel-cli compress and
# decompress at default settings, on the Kodak images and the large photograph, in colour and
# greyscale. A benchmark, never part of a test run.
#
# By default only Ondrel is run; beside its figures the script prints the reference figures of
# the peer tools quoted in the performance issue (measured on the same 2-core machine) and the
# ratio of each to Ondrel's. With --with-peers it installs the peers from Debian's packages when
# they are missing (libjpeg-turbo-progs, libopenjp2-tools, webp) and measures them side by side,
# interleaved with Ondrel run by run.
#
# usage: bench/compare.sh [--with-peers] [--runs N] [--large-runs N] [--build DIR] [--kodak-only]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SHARED=${ONDREL_SHARED_DIR:-$ROOT/../shared}
BUILD=$ROOT/build-bench
RUNS=5
LARGE_RUNS=3
WITH_PEERS=0
KODAK_ONLY=0
while [ $# -gt 0 ]; do
  case "$1" in
    --with-peers) WITH_PEERS=1 ;;
    --runs) RUNS=$2; shift ;;
    --large-runs) LARGE_RUNS=$2; shift ;;
    --build) BUILD=$(cd "$2" 2>/dev/null && pwd || echo "$2"); shift ;;
    --kodak-only) KODAK_ONLY=1 ;;
    -h|--help) sed -n 2,14p "$0"; exit 0 ;;
    *) echo "compare.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

# Tools: GNU time for the peak resident memory, ImageMagick's convert for the large photograph.
if [ ! -x /usr/bin/time ]; then
  echo "compare.sh: installing GNU time for peak-memory figures" >&2
  apt-get install -y time >/dev/null
fi
command -v convert >/dev/null || { echo "compare.sh: ImageMagick's convert is needed" >&2; exit 1; }

# A Release build of the tool and of the grey converter (the benchmarks' folder).
if [ ! -x "$BUILD/cli/ondrel-cli" ] || [ ! -x "$BUILD/bench/make_grey_bmp" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_GUI=OFF \
        -DBUILD_TESTING=OFF -DBUILD_BENCH=ON -DONDREL_SHARED_DIR="$SHARED" >/dev/null
fi
cmake --build "$BUILD" --target ondrel-cli make_grey_bmp >/dev/null
CLI=$BUILD/cli/ondrel-cli

# The large photograph, converted once into the build folder.
DATA=$BUILD/bench-data
mkdir -p "$DATA"
if [ "$KODAK_ONLY" = 0 ]; then
  if [ ! -f "$DATA/kleiber.bmp" ]; then
    convert "$SHARED/testdata/large/kleiber-6028x3391.jpg" -type TrueColor "BMP3:$DATA/kleiber.bmp"
  fi
  if [ ! -f "$DATA/kleiber_gray.bmp" ]; then
    "$BUILD/bench/make_grey_bmp" "$DATA/kleiber.bmp" "$DATA/kleiber_gray.bmp"
  fi
fi

if [ "$WITH_PEERS" = 1 ]; then
  need=()
  command -v cjpeg >/dev/null || need+=(libjpeg-turbo-progs)
  command -v opj_compress >/dev/null || need+=(libopenjp2-tools)
  command -v cwebp >/dev/null || need+=(webp)
  if [ ${#need[@]} -gt 0 ]; then
    echo "compare.sh: installing ${need[*]}" >&2
    apt-get install -y "${need[@]}" >/dev/null
  fi
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ondrel-compare-XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# run TAG CMD...: one timed run; appends "seconds kilobytes" to $WORK/TAG.
run() {
  local tag=$1; shift
  local t0 t1
  t0=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$WORK/mem" "$@" >/dev/null 2>"$WORK/err" || {
    echo "compare.sh: failed: $*" >&2; cat "$WORK/err" >&2; return 1; }
  t1=$EPOCHREALTIME
  echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.4f", b-a}') $(tail -1 "$WORK/mem")" >>"$WORK/$tag"
}
median() {  # column $2 of file $1
  awk -v c="$2" '{print $c}' "$1" | sort -g | awk '{v[NR]=$1} END{
    if (NR%2) printf "%.4f", v[(NR+1)/2]; else printf "%.4f", (v[NR/2]+v[NR/2+1])/2}'
}
psnr() { "$CLI" psnr "$1" "$2" 2>/dev/null | awk '{print $1}'; }

printf '%s\n' "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
printf '%s\n' "runs: $RUNS per Kodak image, $LARGE_RUNS on the large photograph; medians; wall-clock of the whole process"
printf '%s\n' "ratio: the peer's time / Ondrel's time for the same job (above 1: Ondrel is faster);"
printf '%s\n' "       on the '1 worker' rows, one worker's time / the default's (the speed-up of all cores)"
echo
FMT='%-13s %6s %-25s %-6s %9s %8s %9s %6s %7s %8s %7s\n'
printf "$FMT" image MP tool job "median s" "MP/s" "peak MB" "B/px" bpp PSNR ratio

# Reference figures quoted in the issue for the 20-megapixel photograph (MP/s).
declare -A REF=([cjpeg]=59 [djpeg]=59 [opj_compress]=3.5 [opj_decompress]=7.5)

images=(kodim01.bmp kodim03.bmp kodim05.bmp kodim08.bmp kodim02_gray.bmp kodim04_gray.bmp)
[ "$KODAK_ONLY" = 0 ] && images+=("$DATA/kleiber.bmp" "$DATA/kleiber_gray.bmp")

declare -a SUMMARY=()
for image in "${images[@]}"; do
  case "$image" in /*) path=$image ;; *) path=$SHARED/testdata/$image ;; esac
  name=$(basename "$image" .bmp)
  n=$RUNS; case "$name" in kleiber*) n=$LARGE_RUNS ;; esac
  read -r w h bits < <(python3 - "$path" <<'PY' 2>/dev/null || od -An -tu4 -j18 -N8 "$path" | awk '{print $1, $2, 0}'
import struct, sys
d = open(sys.argv[1], 'rb').read(30)
w, h = struct.unpack('<ii', d[18:26]); b = struct.unpack('<H', d[28:30])[0]
print(w, abs(h), b)
PY
)
  mp=$(awk -v w="$w" -v h="$h" 'BEGIN{printf "%.3f", w*h/1e6}')
  rm -f "$WORK"/*.t
  # cwebp does not take bitmaps: it reads the same pixels from a lossless PNG made beforehand.
  [ "$WITH_PEERS" = 1 ] && convert "$path" "$WORK/in.png"
  for ((r = 0; r < n; r++)); do
    run oc.t "$CLI" compress "$path" -o "$WORK/o.let" -f
    run od.t "$CLI" decompress "$WORK/o.let" -o "$WORK/o.bmp" -f
    if [[ "$name" == kleiber && "$(nproc)" -gt 1 ]]; then
      ONDREL_THREADS=1 run o1c.t "$CLI" compress "$path" -o "$WORK/o1.let" -f
      ONDREL_THREADS=1 run o1d.t "$CLI" decompress "$WORK/o1.let" -o "$WORK/o1.bmp" -f
    fi
    if [ "$WITH_PEERS" = 1 ]; then
      run jc.t cjpeg -quality 75 -outfile "$WORK/j.jpg" "$path"
      run jd.t djpeg -bmp -outfile "$WORK/j.bmp" "$WORK/j.jpg"
      run pc.t opj_compress -I -r 20 -i "$path" -o "$WORK/p.jp2"
      run pd.t opj_decompress -i "$WORK/p.jp2" -o "$WORK/p.bmp"
      run wc.t cwebp -quiet -q 75 "$WORK/in.png" -o "$WORK/w.webp"
      run wd.t dwebp -quiet "$WORK/w.webp" -bmp -o "$WORK/w.bmp"
    fi
  done
  oc=$(median "$WORK/oc.t" 1); od=$(median "$WORK/od.t" 1)
  bytes() { stat -c %s "$1"; }
  bpp() { awk -v b="$(bytes "$1")" -v p="$mp" 'BEGIN{printf "%.3f", b*8/(p*1e6)}'; }
  line() {  # tool job tag output-for-bpp psnr ratio
    local s mem
    s=$(median "$WORK/$3" 1); mem=$(median "$WORK/$3" 2)
    printf "$FMT" "$name" "$mp" "$1" "$2" "$s" "$(awk -v p="$mp" -v s="$s" 'BEGIN{printf "%.1f", p/s}')" \
      "$(awk -v k="$mem" 'BEGIN{printf "%.1f", k/1024}')" \
      "$(awk -v k="$mem" -v p="$mp" 'BEGIN{printf "%.1f", k*1024/(p*1e6)}')" "$4" "$5" "$6"
  }
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }
  opsnr=$(psnr "$path" "$WORK/o.bmp")
  line ondrel-cli compress oc.t "$(bpp "$WORK/o.let")" "$opsnr" "-"
  line ondrel-cli decompress od.t "-" "-" "-"
  SUMMARY+=("$name $mp $oc $od")
  if [ -f "$WORK/o1c.t" ]; then
    line "ondrel-cli 1 worker" compress o1c.t "-" "-" "$(ratio "$(median "$WORK/o1c.t" 1)" "$oc")"
    line "ondrel-cli 1 worker" decompress o1d.t "-" "-" "$(ratio "$(median "$WORK/o1d.t" 1)" "$od")"
  fi
  if [ "$WITH_PEERS" = 1 ]; then
    line "cjpeg -quality 75" compress jc.t "$(bpp "$WORK/j.jpg")" "$(psnr "$path" "$WORK/j.bmp")" \
      "$(ratio "$(median "$WORK/jc.t" 1)" "$oc")"
    line "djpeg -bmp" decompress jd.t - - "$(ratio "$(median "$WORK/jd.t" 1)" "$od")"
    line "opj_compress -I -r 20" compress pc.t "$(bpp "$WORK/p.jp2")" "$(psnr "$path" "$WORK/p.bmp")" \
      "$(ratio "$(median "$WORK/pc.t" 1)" "$oc")"
    line "opj_decompress" decompress pd.t - - "$(ratio "$(median "$WORK/pd.t" 1)" "$od")"
    line "cwebp -q 75" compress wc.t "$(bpp "$WORK/w.webp")" "$(psnr "$path" "$WORK/w.bmp")" \
      "$(ratio "$(median "$WORK/wc.t" 1)" "$oc")"
    line "dwebp" decompress wd.t - - "$(ratio "$(median "$WORK/wd.t" 1)" "$od")"
  elif [ "$name" = kleiber ]; then
    # The issue's figures for the peers on this photograph; the peers themselves are not run.
    for peer in cjpeg djpeg opj_compress opj_decompress; do
      case $peer in
        cjpeg) label="cjpeg -quality 75 (ref)"; job=compress; ot=$oc ;;
        djpeg) label="djpeg -bmp (ref)"; job=decompress; ot=$od ;;
        opj_compress) label="opj_compress (ref)"; job=compress; ot=$oc ;;
        opj_decompress) label="opj_decompress (ref)"; job=decompress; ot=$od ;;
      esac
      mps=${REF[$peer]}
      s=$(awk -v p="$mp" -v m="$mps" 'BEGIN{printf "%.4f", p/m}')
      printf "$FMT" "$name" "$mp" "$label" "$job" "$s" "$mps" - - - - "$(ratio "$s" "$ot")"
    done
  fi
done

# Cost per megapixel of the large photograph against the mean of the Kodak colour images.
echo
printf '%s\n' "${SUMMARY[@]}" | awk '
  $1 ~ /^kodim0[1358]$/ { kc += $3/$2; kd += $4/$2; k++ }
  $1 == "kleiber" { lc = $3/$2; ld = $4/$2 }
  END {
    if (k) printf "seconds per MP, Kodak colour mean: compress %.4f, decompress %.4f\n", kc/k, kd/k
    if (k && lc) printf "seconds per MP, large photograph: compress %.4f (%+.0f %%), decompress %.4f (%+.0f %%)\n",
      lc, (lc/(kc/k)-1)*100, ld, (ld/(kd/k)-1)*100
  }'
