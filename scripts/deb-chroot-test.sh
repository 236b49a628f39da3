#!/usr/bin/env bash
# scripts/deb-chroot-test.sh [DEB_DIR [BUILD_DIR]]: Ondrel's Debian packages on a clean Debian 12.
# A minimal system made by debootstrap (kept in /var/tmp as a base, copied fresh for every run)
# gets the packages with `apt-get install ./*.deb`, which takes their dependencies from Debian's
# archive (the mirror this machine's apt uses); then everything is checked from the installed
# paths: ondrel-cli, the README's C example built with pkg-config alone, gdk-pixbuf through the
# installed loader and its trigger-made cache, a Qt 6 QImageReader program, Pillow, the
# thumbnailer entry. Runs as root, downloads, takes minutes: a script to run before a release,
# not a ctest. DEB_DIR defaults to build-deb (scripts/make-deb.sh), BUILD_DIR to build (where
# same_pixels and qt_image_convert were built).
set -euo pipefail
cd "$(dirname "$0")/.."
debs=$(cd "${1:-build-deb}" && pwd)
build=$(cd "${2:-build}" && pwd)
shared=${ONDREL_SHARED_DIR:-$(pwd)/../shared}
source scripts/setup.sh
ondrel_install_missing "${ONDREL_DEB_PACKAGES[@]}"

base=/var/tmp/ondrel-chroot-base
mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '/^deb / { print $2; exit }' /etc/apt/sources.list)
if [ ! -x "$base/usr/bin/apt-get" ]; then
  debootstrap --variant=minbase bookworm "$base" "$mirror"
fi
root=$(mktemp -d /var/tmp/ondrel-chroot-XXXXXX)
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
cp -a "$base/." "$root/"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mkdir -p "$root/check/debs" "$root/check/vectors" "$root/check/bin"
cp "$debs"/*.deb "$root/check/debs/"
cp "$shared"/vectors/*.let "$root/check/vectors/"
cp "$shared"/testdata/crop_101x67.bmp "$root/check/"
cp "$build/tests/same_pixels" "$build/tests/plugins/qt_image_convert" "$root/check/bin/"
awk '/^```c$/ { on = 1; next } /^```$/ { on = 0 } on' README.md >"$root/check/let2pnm.c"

cat >"$root/check/run.sh" <<'CHECK'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
cd /check
apt-get update -qq
# What the README tells a user to run, plus a compiler and pkg-config for the C example and
# gdk-pixbuf's thumbnailer for the thumbnailer entry.
apt-get install -y -qq --no-install-recommends ./debs/*.deb gcc libc6-dev pkg-config \
  libgdk-pixbuf2.0-bin >/dev/null
fail() { echo "FAILED: $*" >&2; exit 1; }
echo "installed: $(dpkg-query -W -f='${Package} ' 'libondrel*' 'ondrel*' python3-ondrel)"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror -o let2pnm let2pnm.c $(pkg-config --cflags --libs ondrel)
export QT_QPA_PLATFORM=offscreen
for name in c1-default g1-default k1-kodim01-default; do
  ondrel-cli decompress "vectors/$name.let" -o "$name.bmp" >/dev/null
  ./let2pnm "vectors/$name.let" >"$name.pnm"
  bin/same_pixels "$name.pnm" "$name.bmp" || fail "C example: $name"
  bin/qt_image_convert "vectors/$name.let" "$name.qt.png" >/dev/null
  bin/same_pixels "$name.qt.png" "$name.bmp" || fail "Qt 6: $name"
  python3 -c "import ondrel, sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])" \
    "vectors/$name.let" "$name.py.png"
  bin/same_pixels "$name.py.png" "$name.bmp" || fail "Pillow: $name"
done
head -c 700 vectors/c1-default.let >cut.let
if ./let2pnm cut.let >/dev/null 2>err.txt; then fail "a damaged file was decoded"; fi
grep -qx "truncated file" err.txt || fail "no status for the damaged file"
# gdk-pixbuf's own trigger has renewed its loader cache, with the loader in it.
gdk-pixbuf-thumbnailer -s 48 vectors/c1-default.let thumb.png
bin/qt_image_convert thumb.png thumb2.png | grep -qx "48 x 32" || fail "thumbnail proportions"
[ -f /usr/share/thumbnailers/ondrel.thumbnailer ] || fail "no thumbnailer entry"
grep -q 'image/x-ondrel-let' /usr/share/mime/packages/ondrel-let.xml || fail "no MIME entry"
grep -q 'image/x-ondrel-let' /usr/share/mime/globs2 || fail "MIME database not updated"
ondrel-cli decompress vectors/k1-kodim01-default.let --scale 1/8 -o small.png >/dev/null
bin/qt_image_convert small.png small2.png | grep -qx "96 x 64" || fail "--scale 1/8"
man -w ondrel-cli >/dev/null 2>&1 || [ -f /usr/share/man/man1/ondrel-cli.1.gz ] || fail "no manual page"
[ -f /usr/share/bash-completion/completions/ondrel-cli ] || fail "no completion"
echo "all checks passed on a clean Debian 12"
CHECK
chroot "$root" /bin/bash /check/run.sh
