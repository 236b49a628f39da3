#!/usr/bin/env bash
# A batch run by GNU parallel on this machine, one ondrel-cli per file, gives exactly the files of
# one `ondrel-cli -j` run over the same folder: compression is a pure function of each file, so
# a batch may be cut up across processes (or machines, with --sshlogin) freely.
# Arguments: ONDREL_CLI TESTDATA_DIR
set -euo pipefail
cli=$1 testdata=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/by-j" "$work/by-parallel" "$work/dec-j" "$work/dec-parallel"
cp "$testdata"/crop_101x67.bmp "$testdata"/crop_gray_129x130.bmp "$testdata"/crop_5x3.bmp \
  "$work/in/"
cp "$testdata"/kodak-png/kodim07.png "$work/in/"

"$cli" compress -j 2 "$work"/in/* -o "$work/by-j" --optimize >/dev/null
parallel --will-cite -j 2 "$cli" compress {} -o "$work/by-parallel/{/.}.let" --optimize ::: "$work"/in/* >/dev/null
diff -r "$work/by-j" "$work/by-parallel"

"$cli" decompress -j 2 "$work"/by-j/*.let -o "$work/dec-j" --scale 1/2 >/dev/null
parallel --will-cite "$cli" decompress {} -o "$work/dec-parallel/{/.}.bmp" --scale 1/2 ::: "$work"/by-j/*.let >/dev/null
diff -r "$work/dec-j" "$work/dec-parallel"
[ "$(ls "$work/by-parallel" | wc -l)" -eq 4 ]
echo "GNU parallel and ondrel-cli -j made the same $(ls "$work/by-j" | wc -l) files"
