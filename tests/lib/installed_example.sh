#!/usr/bin/env bash
# The library as another program meets it: the build installed under a fresh prefix, the
# README's C example compiled against it with pkg-config alone, its pixels equal to those of the
# installed ondrel-cli, a damaged file refused with the status's words, nothing exported but the
# interface, and a CMake project finding the package.
# Arguments: BUILD_DIR SOURCE_DIR VECTORS_DIR SAME_PIXELS
# ONDREL_EXAMPLE_CFLAGS (environment) is added to the example's compiler flags.
set -euo pipefail
build=$1 source=$2 vectors=$3 same=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
for component in library development tools; do
  cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
done

export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name ondrel.pc)")
libdir=$(pkg-config --variable=libdir ondrel)
awk '/^```c$/ { on = 1; next } /^```$/ { on = 0 } on' "$source/README.md" >"$work/let2pnm.c"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror ${ONDREL_EXAMPLE_CFLAGS:-} -o "$work/let2pnm" "$work/let2pnm.c" \
  $(pkg-config --cflags --libs ondrel)
export LD_LIBRARY_PATH=$libdir

for name in c1-default g1-default c3-nonstd-b16-space-h2v1; do
  "$work/let2pnm" "$vectors/$name.let" >"$work/$name.pnm"
  "$prefix/bin/ondrel-cli" decompress "$vectors/$name.let" -o "$work/$name.bmp" >/dev/null
  "$same" "$work/$name.pnm" "$work/$name.bmp"
done

head -c 700 "$vectors/c1-default.let" >"$work/cut.let"
if "$work/let2pnm" "$work/cut.let" >/dev/null 2>"$work/err"; then
  echo "a truncated file was decoded" >&2
  exit 1
fi
grep -qx "truncated file" "$work/err" || { cat "$work/err" >&2; exit 1; }

exported=$(nm -D --defined-only "$libdir/libondrel.so.1" | awk '$2 == "T" { print $3 }' | grep -v '^ondrel_' || true)
[ -z "$exported" ] || { echo "exported beyond the interface: $exported" >&2; exit 1; }
[ "$(readelf -d "$libdir/libondrel.so.1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')" = libondrel.so.1 ]

mkdir "$work/consumer"
cat >"$work/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(consumer C)
find_package(Ondrel 0.1 REQUIRED)
add_executable(let2pnm let2pnm.c)
target_link_libraries(let2pnm PRIVATE Ondrel::ondrel)
CMAKE
cp "$work/let2pnm.c" "$work/consumer/"
cmake -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="${ONDREL_EXAMPLE_CFLAGS:-}" >/dev/null
cmake --build "$work/consumer/build" >/dev/null
"$work/consumer/build/let2pnm" "$vectors/g1-default.let" | cmp - "$work/g1-default.pnm"
echo "installed library: example, exports and CMake package as expected"
