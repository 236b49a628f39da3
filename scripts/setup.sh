# scripts/setup.sh: sourced by run.sh and test.sh. Installs what a fresh Debian 12 machine lacks
# (quietly skipped when everything is there) and configures and builds the tree.

ONDREL_PACKAGES=(g++ cmake ninja-build pkg-config zlib1g-dev libgtest-dev libgmock-dev
                 libpng-dev libjpeg62-turbo-dev libtiff-dev libwebp-dev libopenjp2-7-dev
                 libbenchmark-dev qt6-base-dev libgl-dev xvfb xauth fonts-dejavu-core
                 xdotool x11-utils libgdk-pixbuf-2.0-dev libgdk-pixbuf2.0-bin qtbase5-dev
                 python3-pil parallel)
# The other formats' own tools: the tests and the fuzz seeds convert the shared photographs
# with them at run time (nothing converted is kept in the repository); ImageMagick also makes
# the view's smoke run photograph and screenshots.
ONDREL_TEST_TOOLS=(imagemagick libjpeg-turbo-progs webp lximage-qt dbus-daemon clang-format)
# libFuzzer and the sanitizer runtimes come with Debian's clang.
ONDREL_FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# scripts/make-deb.sh and scripts/deb-chroot-test.sh only: the packages' checker and a clean
# Debian 12 to install them in.
ONDREL_DEB_PACKAGES=(lintian debootstrap dpkg-dev file)
# bench/compare.sh only: the peers it measures Ondrel against (other formats' codecs: cjpeg and
# djpeg, opj_compress and opj_decompress, cwebp and dwebp), GNU time and ImageMagick.
ONDREL_BENCH_PACKAGES=(libjpeg-turbo-progs libopenjp2-tools webp time imagemagick)
# The quality benchmark's peers (cjpeg, opj_compress, cwebp, avifenc, cjxl and their decoders),
# butteraugli, ImageMagick and gnuplot (bench/quality.sh installs them; no test needs them).
ONDREL_QUALITY_BENCH_PACKAGES=(libjpeg-turbo-progs libopenjp2-tools webp libavif-bin libjxl-tools butteraugli
                               imagemagick gnuplot-nox python3)

ondrel_install_missing() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "error: missing packages (${missing[*]}) and no root rights to install them" >&2
      return 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq || return 1
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" || return 1
}

# ondrel_bench_build BUILD_DIR SHARED_DIR TARGET...: the benchmarks' Release build (no GUI, no
# tests), configured once, then the targets they run.
ondrel_bench_build() {
  local dir="$1" shared="$2"
  shift 2
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$(dirname "${BASH_SOURCE[0]}")/.." -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DBUILD_GUI=OFF -DBUILD_TESTING=OFF -DBUILD_BENCH=ON -DONDREL_SHARED_DIR="$shared" \
          >/dev/null || return 1
  fi
  cmake --build "$dir" --target "$@" >/dev/null
}

# ondrel_build BUILD_DIR [cmake options...]
ondrel_build() {
  local dir="$1"
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" || return 1
  elif [ $# -gt 0 ]; then
    cmake "$dir" "$@" >/dev/null || return 1
  fi
  cmake --build "$dir" --parallel "$(nproc)"
}
