#!/usr/bin/env bash
# bench/pairs.sh: two commands run in turn, A B A B ..., on whatever memory the machine has warm,
# after one untimed run of each. Prints the median wall-clock time of each and the median of the
# pair-by-pair ratio B / A (above 1: A is faster), which stays meaningful when the machine's
# speed drifts during the runs. The time is taken around the command by the shell itself, so no
# wrapper's own start counts; the commands' output is thrown away. A benchmark, never a test.
#
# usage: bench/pairs.sh [-n PAIRS] -- COMMAND_A... -- COMMAND_B...
set -euo pipefail

PAIRS=10
if [ "${1:-}" = -n ]; then PAIRS=$2; shift 2; fi
[ "${1:-}" = -- ] || { sed -n 2,8p "$0" >&2; exit 2; }
shift
A=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do A+=("$1"); shift; done
[ "${1:-}" = -- ] || { echo "pairs.sh: no second command" >&2; exit 2; }
shift
B=("$@")
[ ${#A[@]} -gt 0 ] && [ ${#B[@]} -gt 0 ] || { echo "pairs.sh: empty command" >&2; exit 2; }

# One run of the command: its wall-clock time in microseconds into T. No subshell, so the shell
# forks only the command itself.
T=0
timed() {
  local t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || { echo "pairs.sh: failed: $*" >&2; exit 1; }
  local t1=$EPOCHREALTIME
  # Microseconds since the epoch: the digits alone, whatever the locale's decimal mark.
  T=$(( 10#${t1//[!0-9]/} - 10#${t0//[!0-9]/} ))
}

timed "${A[@]}"
timed "${B[@]}"
rows=()
for ((i = 0; i < PAIRS; ++i)); do
  timed "${A[@]}"; a=$T
  timed "${B[@]}"; b=$T
  rows+=("$a $b")
done
printf '%s\n' "${rows[@]}" | awk -v n="$PAIRS" '
  function median(x, k,   i, j, t) {
    for (i = 2; i <= k; ++i) for (j = i; j > 1 && x[j - 1] > x[j]; --j) { t = x[j]; x[j] = x[j - 1]; x[j - 1] = t }
    return k % 2 ? x[(k + 1) / 2] : (x[k / 2] + x[k / 2 + 1]) / 2
  }
  { a[NR] = $1 / 1e6; b[NR] = $2 / 1e6; r[NR] = $2 / $1 }
  END { printf "A %.4f s   B %.4f s   B/A pair by pair %.3f   (%d pairs)\n", median(a, NR), median(b, NR), median(r, NR), n }'
