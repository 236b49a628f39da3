#!/usr/bin/env bash
# The gdk-pixbuf loader, the Qt 6 image plug-in and the thumbnailer entry as installed under a
# fresh prefix and used by programs that do not link Ondrel: each reads .let files to exactly
# the pixels of ondrel-cli decompress, a thumbnail keeps the image's proportions, a damaged file
# is refused, and a Qt program writes a .let file at the quality asked for.
# Arguments: BUILD_DIR VECTORS_DIR TESTDATA_DIR SAME_PIXELS PIXBUF_TO_PNG QT_IMAGE_CONVERT
set -euo pipefail
build=$1 vectors=$2 testdata=$3 same=$4 pixbuf=$5 qtconvert=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
for component in library tools plugins common; do
  cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
done
cli=$prefix/bin/ondrel-cli
libdir=$(dirname "$(find "$prefix" -name 'libondrel.so.1')")
export LD_LIBRARY_PATH=$libdir
fail() { echo "$*" >&2; exit 1; }

# gdk-pixbuf, through the cache that the install wrote beside the installed loader.
cache=$(find "$prefix" -name loaders.cache)
[ -n "$cache" ] || fail "no gdk-pixbuf loader cache was installed"
grep -q '"image/x-ondrel-let"' "$cache" || fail "the installed cache does not list the loader"
export GDK_PIXBUF_MODULE_FILE=$cache
# Qt 6, through the installed plug-in folder.
qtplugins=$(dirname "$(dirname "$(find "$prefix" -path '*qt6*/imageformats/libqondrel.so')")")
export QT_PLUGIN_PATH=$qtplugins QT_QPA_PLATFORM=offscreen

for name in c1-default g1-default c3-nonstd-b16-space-h2v1 g2-daub6-b128-bysubband; do
  let=$vectors/$name.let
  "$cli" decompress "$let" -o "$work/$name.bmp" >/dev/null
  "$pixbuf" "$let" "$work/$name.gdk.png" || fail "gdk-pixbuf did not read $name"
  "$same" "$work/$name.gdk.png" "$work/$name.bmp" || fail "gdk-pixbuf read $name to other pixels"
  "$qtconvert" "$let" "$work/$name.qt.png" >/dev/null || fail "QImageReader did not read $name"
  "$same" "$work/$name.qt.png" "$work/$name.bmp" || fail "QImageReader read $name to other pixels"
done

# The thumbnailer entry names a program that reads through the loader; its thumbnail of the
# 101 x 67 image fits 32 x 32 with the same proportions.
thumbnailer=$(find "$prefix" -name ondrel.thumbnailer)
grep -q '^MimeType=.*image/x-ondrel-let;' "$thumbnailer" || fail "thumbnailer entry without the type"
exec_line=$(sed -n 's/^Exec=//p' "$thumbnailer")
command=${exec_line//%s/32}
command=${command//%u/$vectors/c1-default.let}
command=${command//%o/$work/thumb.png}
$command || fail "the thumbnailer failed: $command"
"$pixbuf" "$work/thumb.png" "$work/thumb-copy.png"
"$qtconvert" "$work/thumb.png" "$work/thumb-copy.png" | grep -qx "32 x 21" ||
  fail "the thumbnail is not 32 x 21"

# Damaged files are refused by both, without a picture.
head -c 600 "$vectors/c1-default.let" >"$work/cut.let"
if "$pixbuf" "$work/cut.let" "$work/cut.png" 2>/dev/null; then fail "gdk-pixbuf read a truncated file"; fi
if "$qtconvert" "$work/cut.let" "$work/cut.png" 2>/dev/null; then fail "Qt read a truncated file"; fi

# Qt writes: the quality is a target PSNR (75 asks for 40 dB), and the file decodes.
"$qtconvert" "$testdata/crop_101x67.bmp" "$work/written.let" --quality 75 >/dev/null
"$cli" decompress "$work/written.let" -o "$work/written.bmp" >/dev/null
psnr=$("$cli" psnr "$testdata/crop_101x67.bmp" "$work/written.bmp")
awk -v p="$psnr" 'BEGIN { exit !(p >= 40.0) }' || fail "quality 75 gave $psnr dB"
echo "plug-ins: gdk-pixbuf, Qt 6 and the thumbnailer read and write as expected"
