#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest.
# ONDREL_SANITIZE=1 runs the whole suite in an AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh

ondrel_install_missing "${ONDREL_PACKAGES[@]}" "${ONDREL_TEST_TOOLS[@]}"

if [ "${ONDREL_SANITIZE:-0}" = "1" ]; then
  build=build-asan
  ondrel_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENABLE_SANITIZERS=ON
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
else
  build=build
  ondrel_build "$build"
fi

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600
