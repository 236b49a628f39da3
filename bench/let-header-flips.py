#!/usr/bin/env python3
"""How many single-bit flips of a .let header a build of ondrel-cli catches.

    bench/let-header-flips.py CLI [CLI ...] [--data DIR] [--check]

The flips: every bit of the header (all bytes before the stream: the fixed 15 bytes, the
precisions and both range tables) of each .let file that the FIRST CLI makes, with default
settings, of the shared photographs' bitmaps (DIR/*.bmp, sorted by name). Each flipped file is
decompressed by every CLI given and counted as
  refused     decompress exits non-zero (and, with --check, or 'info --check' does)
  same image  decompress succeeds with the bitmap of the unflipped file (a flip that changes
              nothing the decoder uses)
  wrong image decompress succeeds with another bitmap: damage reported as success
Printed per CLI and per part of the header (fixed fields, precisions, ranges).
"""
import argparse
import concurrent.futures
import glob
import os
import subprocess
import sys
import tempfile


def header_size(let):
    color = let[2] == 1
    subbands = let[8] + 1
    precisions = subbands * (2 if color else 1)
    ranges = subbands * (3 if color else 1)
    return 15 + precisions + 8 * ranges, precisions


def part_of(offset, precisions):
    if offset < 15:
        return "fixed"
    if offset < 15 + precisions:
        return "precisions"
    return "ranges"


def decode(cli, path, out, check):
    r = subprocess.run([cli, "decompress", path, "-o", out, "-f"], capture_output=True)
    if r.returncode != 0:
        return None
    if check:
        c = subprocess.run([cli, "info", "--check", path], capture_output=True)
        if c.returncode != 0:
            return None
    with open(out, "rb") as f:
        return f.read()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("clis", nargs="+")
    ap.add_argument("--data", default=os.environ.get("ONDREL_TESTDATA", "/work/shared/testdata"))
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--jobs", type=int, default=2)
    args = ap.parse_args()
    clis = [os.path.realpath(c) for c in args.clis]
    work = tempfile.mkdtemp()
    sources = sorted(glob.glob(os.path.join(args.data, "*.bmp")))
    flips = []  # (name, flipped path, part, reference bitmap per cli)
    for src in sources:
        name = os.path.splitext(os.path.basename(src))[0]
        let_path = os.path.join(work, name + ".let")
        subprocess.run([clis[0], "compress", src, "-o", let_path, "-f"], check=True,
                       capture_output=True)
        let = open(let_path, "rb").read()
        size, precisions = header_size(let)
        refs = [decode(c, let_path, os.path.join(work, name + ".ref%d.bmp" % i), False)
                for i, c in enumerate(clis)]
        for bit in range(8 * size):
            flipped = bytearray(let)
            flipped[bit // 8] ^= 1 << (bit % 8)
            path = os.path.join(work, "%s.%d.let" % (name, bit))
            with open(path, "wb") as f:
                f.write(flipped)
            flips.append((name, path, part_of(bit // 8, precisions), refs))
    print("%d files, %d header bits flipped" % (len(sources), len(flips)))

    def judge(item, i, cli):
        name, path, part, refs = item
        got = decode(cli, path, path + ".%d.bmp" % i, args.check)
        if os.path.exists(path + ".%d.bmp" % i):
            os.remove(path + ".%d.bmp" % i)
        kind = "refused" if got is None else ("same image" if got == refs[i] else "wrong image")
        return part, kind

    for i, cli in enumerate(clis):
        counts = {}
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for part, kind in pool.map(lambda it: judge(it, i, cli), flips):
                counts[(part, kind)] = counts.get((part, kind), 0) + 1
                counts[("all", kind)] = counts.get(("all", kind), 0) + 1
        print(cli)
        for part in ("fixed", "precisions", "ranges", "all"):
            row = [counts.get((part, k), 0) for k in ("refused", "same image", "wrong image")]
            print("  %-10s %5d flips: %5d refused, %5d same image, %5d wrong image"
                  % (part, sum(row), row[0], row[1], row[2]))
    subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    sys.exit(main())
