#!/usr/bin/env python3
"""The table of bench/percept_ablation's output (its "variant" and "point" lines, from the files
named or standard input): per variant, the Bjøntegaard delta rate against `full` on RGB PSNR and
on luma SSIM (per image over its points, then the mean; bench/bdrate.py), and its encoding CPU
time over full's on the same images. "(n)": only n images' curves overlapped enough to compare."""
import collections
import fileinput
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bdrate import bd_rate  # noqa: E402


def main():
    what = {}
    curves = collections.defaultdict(lambda: collections.defaultdict(list))
    seams = collections.defaultdict(list)
    for line in fileinput.input():
        words = line.split()
        if len(words) >= 3 and words[0] == "variant":
            what.setdefault(words[1], " ".join(words[2:]))
        elif len(words) == 9 and words[0] == "point" and words[1] != "image":
            _, image, variant, _, size, _, psnr, ssim, seconds = words
            curves[image][variant].append((float(size), float(psnr), float(ssim), float(seconds)))
        elif len(words) == 6 and words[0] == "seam" and words[1] != "image":
            edge, inside = float(words[4]), float(words[5])
            if inside > 0:
                seams[words[2]].append(edge / inside)
    images = sorted(curves)
    print(f"Over {len(images)} image(s):")
    print("| variant | BD-rate on RGB PSNR | BD-rate on luma SSIM | encode CPU time / full's | "
          "what it is |\n|---|---:|---:|---:|---|")
    for variant in what:
        rates = {1: [], 2: []}
        seconds = full_seconds = 0.0
        for image in images:
            ref, test = curves[image]["full"], curves[image][variant]
            for measure in rates:
                rate = bd_rate([p[0] for p in ref], [p[measure] for p in ref],
                               [p[0] for p in test], [p[measure] for p in test])
                if rate is not None:
                    rates[measure].append(rate)
            full_seconds += sum(p[3] for p in ref)
            seconds += sum(p[3] for p in test)

        def cell(values):
            if not values:
                return "n/a"
            text = f"{sum(values) / len(values):+.1f} %"
            return text if len(values) == len(images) else f"{text} ({len(values)})"

        ratio = seconds / full_seconds if full_seconds > 0 else 0.0
        print(f"| {variant} | {cell(rates[1])} | {cell(rates[2])} | {ratio:.2f} | {what[variant]} |")
    if seams:
        # For information only: how much more the luma error jumps across block edges than
        # inside blocks (1: no seam to see), the mean over every point measured.
        print("\n| variant | error jump at block edges / inside blocks |\n|---|---:|")
        for variant in what:
            if seams[variant]:
                print(f"| {variant} | {sum(seams[variant]) / len(seams[variant]):.3f} |")


if __name__ == "__main__":
    main()
