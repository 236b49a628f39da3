#!/usr/bin/env bash
# fuzz/make_image_seeds.sh TESTDATA CORPUS: small files of every kind the image reader takes,
# converted from the shared crops with the formats' own tools, as seeds for image_read.
# Existing seeds are kept; a missing tool only means fewer seeds.
set -uo pipefail
src="$1"
out="$2"
mkdir -p "$out"
colour="$src/crop_5x3.bmp"
grey="$src/crop_gray_129x130.bmp"
small="$src/crop_101x67.bmp"
seed() { [ -e "$out/$1" ] || "${@:2}" 2>/dev/null || true; }
if command -v convert >/dev/null; then
  seed c.png convert "$colour" "$out/c.png"
  seed g.png convert "$grey" -resize 16x16 "$out/g.png"
  seed p.png convert "$small" -resize 12x8 -colors 16 PNG8:"$out/p.png"
  seed a.png convert "$colour" -alpha set -channel A -evaluate set 50% "$out/a.png"
  seed i.png convert "$colour" -interlace PNG "$out/i.png"
  seed c16.png convert "$colour" -depth 16 PNG48:"$out/c16.png"
  seed c.tif convert "$colour" -compress none "$out/c.tif"
  seed l.tif convert "$colour" -compress lzw "$out/l.tif"
  seed g.tif convert "$grey" -resize 16x16 -compress zip "$out/g.tif"
  seed o.tif convert "$colour" -orient RightTop "$out/o.tif"
  seed c.ppm convert "$colour" "$out/c.ppm"
  seed g.pgm convert "$grey" -resize 16x16 "$out/g.pgm"
  seed c.pbm convert "$colour" -monochrome "$out/c.pbm"
  seed a.ppm convert "$colour" -compress none "$out/a.ppm"
  seed c.jpg convert "$small" -resize 16x16 "$out/c.jpg"
  seed k.jpg convert "$small" -resize 16x16 -colorspace CMYK "$out/k.jpg"
  seed o.jpg convert "$small" -resize 16x8 -orient RightTop "$out/o.jpg"
fi
if command -v cjpeg >/dev/null; then
  seed p.jpg sh -c "convert '$small' -resize 24x16 ppm:- | cjpeg -progressive > '$out/p.jpg'"
  seed g.jpg sh -c "convert '$small' -resize 16x16 ppm:- | cjpeg -grayscale > '$out/g.jpg'"
fi
if command -v cwebp >/dev/null && [ -e "$out/c.png" ]; then
  seed c.webp cwebp -quiet -lossless "$out/c.png" -o "$out/c.webp"
  seed l.webp cwebp -quiet -q 50 "$out/c.png" -o "$out/l.webp"
  [ -e "$out/a.png" ] && seed a.webp cwebp -quiet -lossless -exact "$out/a.png" -o "$out/a.webp"
fi
exit 0
