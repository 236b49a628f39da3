#!/usr/bin/env bash
# bench/compare.sh: whole-process speed, kernel time, page faults, peak memory and quality of
# ondrel-cli compress and decompress at default settings, on the Kodak images and the large
# photograph, in colour and greyscale, measured side by side with the peers (other formats'
# codecs: cjpeg/djpeg, opj_compress/opj_decompress, cwebp/dwebp), interleaved run by run. A
# benchmark, never part of a test run. Installs what it lacks (scripts/setup.sh,
# ONDREL_BENCH_PACKAGES).
#
# usage: bench/compare.sh [--no-peers] [--before CLI] [--runs N] [--large-runs N] [--build DIR]
#                         [--kodak-only] [--large-only] [--warm]
#   --before CLI   an earlier ondrel-cli, run interleaved with this one (rows "before"; its
#                  ratio is its time / this build's time, and its .let files are compared)
#   --no-peers     Ondrel alone
#   --warm         without the step that hands memory back before every run (see run below)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SHARED=${ONDREL_SHARED_DIR:-$ROOT/../shared}
BUILD=$ROOT/build-bench
RUNS=5
LARGE_RUNS=3
WITH_PEERS=1
KODAK_ONLY=0
LARGE_ONLY=0
BEFORE=
WARM=0
while [ $# -gt 0 ]; do
  case "$1" in
    --with-peers) WITH_PEERS=1 ;;
    --no-peers) WITH_PEERS=0 ;;
    --before) BEFORE=$(readlink -f "$2"); shift ;;
    --runs) RUNS=$2; shift ;;
    --large-runs) LARGE_RUNS=$2; shift ;;
    --build) BUILD=$(cd "$2" 2>/dev/null && pwd || echo "$2"); shift ;;
    --kodak-only) KODAK_ONLY=1 ;;
    --large-only) LARGE_ONLY=1 ;;
    --warm) WARM=1 ;;
    -h|--help) sed -n 2,16p "$0"; exit 0 ;;
    *) echo "compare.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

# The shared photographs: ONDREL_SHARED_DIR, else beside the clone, else where the build looks.
if [ -z "${ONDREL_SHARED_DIR:-}" ] && [ ! -d "$SHARED/testdata" ] && [ -f "$BUILD/CMakeCache.txt" ]; then
  SHARED=$(sed -n 's/^ONDREL_SHARED_DIR:PATH=//p' "$BUILD/CMakeCache.txt")
fi

# The peers, GNU time (peak memory, kernel time, faults) and ImageMagick (the large photograph
# to a bitmap, the PNG that cwebp reads).
# shellcheck source=../scripts/setup.sh
source "$ROOT/scripts/setup.sh"
need=(time imagemagick)
[ "$WITH_PEERS" = 1 ] && need=("${ONDREL_BENCH_PACKAGES[@]}")
missing=()
for tool_pkg in /usr/bin/time:time convert:imagemagick cjpeg:libjpeg-turbo-progs \
                opj_compress:libopenjp2-tools cwebp:webp; do
  tool=${tool_pkg%%:*}; pkg=${tool_pkg#*:}
  [[ " ${need[*]} " == *" $pkg "* ]] || continue
  command -v "$tool" >/dev/null || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] || ondrel_install_missing "${missing[@]}"

# A Release build of the tool and of the grey converter (the benchmarks' folder).
ondrel_bench_build "$BUILD" "$SHARED" ondrel-cli make_grey_bmp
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

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ondrel-compare-XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# run TAG CMD...: one timed run; appends "seconds kilobytes system-seconds minor-faults user-seconds"
# to $WORK/TAG.
# On a virtual machine that hands freed memory back to its host, a process pays several times
# over for memory the host has taken back, and how much of that it meets depends on what ran
# before it. Every timed run therefore follows the same untimed step that touches and frees
# SETTLE_MB megabytes, so each tool starts on memory as warm as the others'. Whether the host
# has taken that memory back yet when the tool starts varies, which makes the large rows
# bimodal; --warm leaves the step out, for the memory a process on a quiet machine gets.
SETTLE_MB=64
run() {
  local tag=$1; shift
  local t0 t1
  [ "$WARM" = 1 ] || dd if=/dev/zero of=/dev/null bs="${SETTLE_MB}M" count=1 2>/dev/null
  t0=$EPOCHREALTIME
  /usr/bin/time -f '%M %S %R %U' -o "$WORK/mem" "$@" >/dev/null 2>"$WORK/err" || {
    echo "compare.sh: failed: $*" >&2; cat "$WORK/err" >&2; return 1; }
  t1=$EPOCHREALTIME
  echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.4f", b-a}') $(tail -1 "$WORK/mem")" >>"$WORK/$tag"
}
median() {  # column $2 of file $1
  awk -v c="$2" '{print $c}' "$1" | sort -g | awk '{v[NR]=$1} END{
    if (NR%2) printf "%.4f", v[(NR+1)/2]; else printf "%.4f", (v[NR/2]+v[NR/2+1])/2}'
}
psnr() { "$CLI" psnr "$1" "$2" 2>/dev/null | awk '{print $1}'; }

printf '%s\n' "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%s\n' "runs: $RUNS per Kodak image, $LARGE_RUNS on the large photograph, every tool in turn within each run, each run"
printf '%s\n' "      starting one tool further on; medians"
printf '%s\n' "s: wall-clock of the whole process; cpu: its user + kernel time of all threads (s);"
printf '%s\n' "   sys: its kernel time (s); faults: minor page faults"
printf '%s\n' "ratio: the other tool's time / this Ondrel's time for the same job (above 1: Ondrel is faster);"
printf '%s\n' "       on the '1 worker' rows, one worker's time / the default's (the speed-up of all cores)"
echo
FMT='%-13s %6s %-23s %-10s %8s %6s %6s %6s %7s %6s %6s %6s %7s %6s\n'
printf "$FMT" image MP tool job "median s" "MP/s" "cpu s" "sys s" faults "peakMB" "B/px" bpp PSNR ratio

images=()
[ "$LARGE_ONLY" = 0 ] && images+=(kodim01.bmp kodim03.bmp kodim05.bmp kodim08.bmp kodim02_gray.bmp kodim04_gray.bmp)
[ "$KODAK_ONLY" = 0 ] && images+=("$DATA/kleiber.bmp" "$DATA/kleiber_gray.bmp")

declare -a SUMMARY=()
for image in "${images[@]}"; do
  case "$image" in /*) path=$image ;; *) path=$SHARED/testdata/$image ;; esac
  name=$(basename "$image" .bmp)
  n=$RUNS; case "$name" in kleiber*) n=$LARGE_RUNS ;; esac
  SETTLE_MB=64; case "$name" in kleiber*) SETTLE_MB=512 ;; esac
  read -r w h < <(od -An -tu4 -j18 -N8 "$path" | awk '{h=$2; if (h >= 2^31) h = 2^32 - h; print $1, h}')
  mp=$(awk -v w="$w" -v h="$h" 'BEGIN{printf "%.3f", w*h/1e6}')
  rm -f "$WORK"/*.t
  # cwebp does not take bitmaps: it reads the same pixels from a lossless PNG made beforehand.
  [ "$WITH_PEERS" = 1 ] && convert "$path" "$WORK/in.png"
  # Each tool's compression and decompression, one pair a step. A process's cost depends on the
  # one before it (on a virtual machine, memory another process has just given back is slow to
  # touch again), so every round starts one pair further on and no tool always follows the
  # same one. Each decompression after the first round reads its compression's file of the
  # round before, which holds the same bytes.
  pairs=(ondrel)
  [ -n "$BEFORE" ] && pairs+=(before)
  [[ "$name" == kleiber* && "$(nproc)" -gt 1 ]] && pairs+=(one)
  [ "$WITH_PEERS" = 1 ] && pairs+=(jpeg j2k webp)
  pair() {
    case "$1" in
      ondrel)
        run oc.t "$CLI" compress "$path" -o "$WORK/o.let" -f
        run od.t "$CLI" decompress "$WORK/o.let" -o "$WORK/o.bmp" -f ;;
      before)
        run bc.t "$BEFORE" compress "$path" -o "$WORK/b.let" -f
        run bd.t "$BEFORE" decompress "$WORK/b.let" -o "$WORK/b.bmp" -f ;;
      one)
        ONDREL_THREADS=1 run o1c.t "$CLI" compress "$path" -o "$WORK/o1.let" -f
        ONDREL_THREADS=1 run o1d.t "$CLI" decompress "$WORK/o1.let" -o "$WORK/o1.bmp" -f ;;
      jpeg)
        run jc.t cjpeg -quality 75 -outfile "$WORK/j.jpg" "$path"
        run jd.t djpeg -bmp -outfile "$WORK/j.bmp" "$WORK/j.jpg" ;;
      j2k)
        run pc.t opj_compress -I -r 20 -i "$path" -o "$WORK/p.jp2"
        run pd.t opj_decompress -i "$WORK/p.jp2" -o "$WORK/p.bmp" ;;
      webp)
        run wc.t cwebp -quiet -q 75 "$WORK/in.png" -o "$WORK/w.webp"
        run wd.t dwebp -quiet "$WORK/w.webp" -bmp -o "$WORK/w.bmp" ;;
    esac
  }
  for ((r = 0; r < n; r++)); do
    for ((i = 0; i < ${#pairs[@]}; i++)); do
      pair "${pairs[(i + r) % ${#pairs[@]}]}"
    done
  done
  oc=$(median "$WORK/oc.t" 1); od=$(median "$WORK/od.t" 1)
  bytes() { stat -c %s "$1"; }
  bpp() { awk -v b="$(bytes "$1")" -v p="$mp" 'BEGIN{printf "%.3f", b*8/(p*1e6)}'; }
  line() {  # tool job tag bpp psnr ratio
    local s mem sys faults cpu
    s=$(median "$WORK/$3" 1); mem=$(median "$WORK/$3" 2); sys=$(median "$WORK/$3" 3)
    faults=$(median "$WORK/$3" 4)
    cpu=$(awk '{print $3 + $5}' "$WORK/$3" | sort -g | awk '{v[NR]=$1} END{
      if (NR%2) printf "%.2f", v[(NR+1)/2]; else printf "%.2f", (v[NR/2]+v[NR/2+1])/2}')
    printf "$FMT" "$name" "$mp" "$1" "$2" "$s" "$(awk -v p="$mp" -v s="$s" 'BEGIN{printf "%.1f", p/s}')" \
      "$cpu" "$(awk -v v="$sys" 'BEGIN{printf "%.2f", v}')" "$(awk -v v="$faults" 'BEGIN{printf "%d", v}')" \
      "$(awk -v k="$mem" 'BEGIN{printf "%.1f", k/1024}')" \
      "$(awk -v k="$mem" -v p="$mp" 'BEGIN{printf "%.1f", k*1024/(p*1e6)}')" "$4" "$5" "$6"
  }
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }
  opsnr=$(psnr "$path" "$WORK/o.bmp")
  line ondrel-cli compress oc.t "$(bpp "$WORK/o.let")" "$opsnr" "-"
  line ondrel-cli decompress od.t "-" "-" "-"
  SUMMARY+=("$name $mp $oc $od")
  if [ -n "$BEFORE" ]; then
    same=same; cmp -s "$WORK/o.let" "$WORK/b.let" && cmp -s "$WORK/o.bmp" "$WORK/b.bmp" || same=DIFFERENT
    line "ondrel-cli before" compress bc.t "$(bpp "$WORK/b.let")" "$same" "$(ratio "$(median "$WORK/bc.t" 1)" "$oc")"
    line "ondrel-cli before" decompress bd.t - - "$(ratio "$(median "$WORK/bd.t" 1)" "$od")"
  fi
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
  fi
done

# Cost per megapixel of the large photograph against the mean of the Kodak colour images.
echo
printf '%s\n' "${SUMMARY[@]}" | awk '
  $1 ~ /^kodim0[1358]$/ { kc += $3/$2; kd += $4/$2; k++ }
  $1 == "kleiber" { lc = $3/$2; ld = $4/$2 }
  END {
    if (k) printf "seconds per MP, Kodak colour mean: compress %.4f, decompress %.4f\n", kc/k, kd/k
    if (k && lc) printf "Kodak per MP against the large photograph: compress %.2f x, decompress %.2f x\n",
      (kc/k)/lc, (kd/k)/ld
  }'
