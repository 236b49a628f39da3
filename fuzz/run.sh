#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs each for a bounded time: fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]
# A finding stops the run with a non-zero exit; its input is written under build-fuzz/findings/.
# A run counts as hung after 30 seconds: generous, since a busy machine can starve one input.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
ondrel_install_missing "${ONDREL_FUZZ_PACKAGES[@]}" "${ONDREL_TEST_TOOLS[@]}"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(bmp_read let_read entropy_decode image_read deflate_same lib_decode)

build=build-fuzz
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DENABLE_FUZZERS=ON -DENABLE_SANITIZERS=ON -DBUILD_GUI=OFF -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)" >/dev/null

shared="${ONDREL_SHARED_DIR:-$(pwd)/../shared}"
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$build/findings/$target"
  # Seeds: the small shared photographs and vectors, and every input kept as a regression.
  case "$target" in
    bmp_read) cp -n "$shared"/testdata/crop_*.bmp tests/data/*.bmp "$corpus"/ 2>/dev/null || true ;;
    let_read | lib_decode) cp -n "$shared"/vectors/c*.let "$shared"/vectors/g*.let tests/data/*.let "$corpus"/ 2>/dev/null || true ;;
    image_read) fuzz/make_image_seeds.sh "$shared/testdata" "$corpus" ;;
  esac
  dict=fuzz/let.dict
  [ -f "fuzz/$target.dict" ] && dict="fuzz/$target.dict"
  cp -n fuzz/regressions/"$target"/* "$corpus"/ 2>/dev/null || true
  echo "fuzzing $target for ${seconds}s"
  log="$build/findings/$target.log"
  status=0
  # One worker: each input runs the same way every time, which the fuzzer relies on.
  ONDREL_THREADS=1 ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1" \
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
      -dict="$dict" -artifact_prefix="$build/findings/$target/" -print_final_stats=1 \
      "$corpus" >"$log" 2>&1 || status=$?
  grep -E "^(#[0-9]+ *DONE|stat::number_of_executed_units|stat::peak_rss_mb|SUMMARY)" "$log" || true
  if [ "$status" -ne 0 ]; then
    grep -A30 -E "==[0-9]+==ERROR|runtime error|ALARM|out-of-memory" "$log" | head -40 >&2 || true
    echo "fuzz_$target found a problem; inputs in $build/findings/$target/" >&2
    exit 1
  fi
done
