#!/usr/bin/env python3
"""Rate-distortion and time of Ondrel against JPEG (cjpeg -optimize) and JPEG 2000 (opj_compress)
on the Kodak photographs, at fixed bits per pixel. Every peer's file is the largest its encoder
makes within the byte budget; PSNR is the one ondrel-cli psnr computes (24-bit, the codec's
formula). Writes a table (markdown) and the points of the curves (TSV)."""
import argparse
import json
import math
import os
import subprocess
import sys
import tempfile
import time

def run(args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)

class Bench:
    def __init__(self, cli, work):
        self.cli = cli
        self.work = work

    def psnr(self, a, b):
        out = run([self.cli, "psnr", a, b]).stdout.decode()
        return float(out.split()[0]) if out.split()[0] != "inf" else 99.0

    def ondrel(self, bmp, args):
        out = os.path.join(self.work, "o.let")
        start = time.monotonic()
        p = subprocess.run([self.cli, "compress", bmp, "-o", out, "-f", "--json", "-j", "1"] + args,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        seconds = time.monotonic() - start
        if p.returncode != 0:
            return None
        rec = json.loads(p.stdout.decode().splitlines()[0])
        # The PSNR of what ondrel-cli decompress makes of the written file.
        dec = os.path.join(self.work, "o.bmp")
        run([self.cli, "decompress", out, "-o", dec, "-f"])
        psnr = self.psnr(bmp, dec)
        if abs(psnr - rec["psnr"]) > 0.0015:
            print("  reported PSNR %.3f differs from the decoded file's %.3f" % (rec["psnr"], psnr), file=sys.stderr)
        return {"bytes": os.path.getsize(out), "psnr": psnr, "seconds": seconds, "json": rec}

    def jpeg_at(self, bmp, quality):
        out = os.path.join(self.work, "j.jpg")
        run(["cjpeg", "-optimize", "-quality", str(quality), "-outfile", out, bmp])
        dec = os.path.join(self.work, "j.bmp")
        run(["djpeg", "-bmp", "-outfile", dec, out])
        return os.path.getsize(out), dec

    def jpeg_size(self, bmp, target):
        """Largest cjpeg -optimize file not above target bytes (quality 1..100 bisected)."""
        lo, hi, best = 1, 100, None
        while lo <= hi:
            q = (lo + hi) // 2
            size, dec = self.jpeg_at(bmp, q)
            if size <= target:
                best = (size, self.psnr(bmp, dec), q)
                lo = q + 1
            else:
                hi = q - 1
        return best

    def jpeg_psnr(self, bmp, target):
        """Smallest cjpeg -optimize file reaching target dB."""
        lo, hi, best = 1, 100, None
        while lo <= hi:
            q = (lo + hi) // 2
            size, dec = self.jpeg_at(bmp, q)
            p = self.psnr(bmp, dec)
            if p >= target:
                best = (size, p, q)
                hi = q - 1
            else:
                lo = q + 1
        return best

    def j2k_size(self, bmp, target):
        """Largest opj_compress (9/7, -I) file not above target bytes: the ratio is bisected."""
        raw = os.path.getsize(bmp) - 54
        out = os.path.join(self.work, "k.j2k")
        dec = os.path.join(self.work, "k.bmp")
        lo, hi, best = raw / target * 0.9, raw / target * 1.6, None
        for _ in range(14):
            r = (lo + hi) / 2
            run(["opj_compress", "-i", bmp, "-o", out, "-I", "-r", "%.4f" % r])
            size = os.path.getsize(out)
            if size <= target:
                if best is None or size > best[0]:
                    run(["opj_decompress", "-i", out, "-o", dec])
                    best = (size, self.psnr(bmp, dec), r)
                hi = r
            else:
                lo = r
            if best and best[0] >= 0.995 * target:
                break
        return best

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--images", nargs="+", required=True, help="24-bit BMP photographs")
    ap.add_argument("--bpp", nargs="+", type=float, default=[0.25, 0.5, 1.0])
    ap.add_argument("--psnr-target", type=float, default=32.0)
    ap.add_argument("--peers", default="ondrel,opt,jpeg,j2k")
    ap.add_argument("--out", default=None, help="folder for table.md and curves.tsv")
    a = ap.parse_args()
    peers = a.peers.split(",")
    work = tempfile.mkdtemp(prefix="ondrel-quality-")
    b = Bench(a.cli, work)
    rows = {}  # (peer, bpp) -> list of (bytes, psnr, target)
    times = []  # (optimised seconds, default seconds)
    psnr_rows = []
    for bmp in a.images:
        name = os.path.basename(bmp)
        with open(bmp, "rb") as f:
            head = f.read(26)
        w = int.from_bytes(head[18:22], "little")
        h = abs(int.from_bytes(head[22:26], "little", signed=True))
        # A default compression takes about a tenth of a second: the median of three runs.
        runs = sorted((b.ondrel(bmp, []) for _ in range(3)), key=lambda r: r["seconds"])
        default = runs[1]
        for bpp in a.bpp:
            target = int(w * h * bpp / 8)
            res = {}
            if "ondrel" in peers:
                r = b.ondrel(bmp, ["--target-size", str(target)])
                res["ondrel"] = (r["bytes"], r["psnr"]) if r else None
            if "opt" in peers:
                r = b.ondrel(bmp, ["--target-size", str(target), "--optimize"])
                res["opt"] = (r["bytes"], r["psnr"]) if r else None
                if r:
                    times.append((r["seconds"], default["seconds"]))
                    s = r["json"]["settings"]
                    print("  %s %.2f bpp: %s block %d %s" % (name, bpp, s["sample"], s["block_size"], s["wavelet"]), file=sys.stderr)
            if "jpeg" in peers:
                r = b.jpeg_size(bmp, target)
                res["jpeg"] = r[:2] if r else None
            if "j2k" in peers:
                r = b.j2k_size(bmp, target)
                res["j2k"] = r[:2] if r else None
            for peer, v in res.items():
                rows.setdefault((peer, bpp), []).append((v[0], v[1], target) if v else None)
            print("%s %.2f bpp (%d bytes): %s" % (name, bpp, target, "  ".join(
                "%s %s" % (p, "%.3f dB %d B" % (v[1], v[0]) if v else "-") for p, v in res.items())), file=sys.stderr)
        if "opt" in peers and a.psnr_target:
            r = b.ondrel(bmp, ["--target-psnr", str(a.psnr_target), "--optimize"])
            j = b.jpeg_psnr(bmp, a.psnr_target) if "jpeg" in peers else None
            psnr_rows.append((name, r["psnr"] if r else None, r["bytes"] if r else None, j))
            print("%s target %.1f dB: ondrel %s, jpeg %s" % (name, a.psnr_target,
                  "%.3f dB %d B" % (r["psnr"], r["bytes"]) if r else "-", "%.3f dB %d B" % (j[1], j[0]) if j else "-"), file=sys.stderr)

    names = {"ondrel": "Ondrel, default settings, keep found for the size",
             "opt": "Ondrel `--target-size --optimize`",
             "jpeg": "JPEG, `cjpeg -optimize`",
             "j2k": "JPEG 2000, `opj_compress -I -r`"}
    lines = ["| mean PSNR (dB) at bits per pixel | " + " | ".join("%.2f" % x for x in a.bpp) + " |",
             "|---|" + "---:|" * len(a.bpp)]
    for peer in peers:
        cells = []
        for bpp in a.bpp:
            v = rows.get((peer, bpp), [])
            ok = [x for x in v if x]
            cells.append("%.2f" % (sum(x[1] for x in ok) / len(ok)) if ok and len(ok) == len(v) else "n/a")
        lines.append("| %s | %s |" % (names[peer], " | ".join(cells)))
    for peer, label in (("jpeg", "JPEG"), ("j2k", "JPEG 2000")):
        if "opt" not in peers or peer not in peers:
            continue
        cells = []
        for bpp in a.bpp:
            o = rows[("opt", bpp)]
            j = rows[(peer, bpp)]
            d = [x[1] - y[1] for x, y in zip(o, j) if x and y]
            cells.append("%+.2f" % (sum(d) / len(d)) if d else "n/a")
        lines.append("| `--optimize` minus %s | %s |" % (label, " | ".join(cells)))
    fill = []
    for bpp in a.bpp:
        for x in rows.get(("opt", bpp), []):
            if x:
                fill.append(x[0] / x[2])
    if fill:
        lines.append("")
        lines.append("`--optimize` file size / target: min %.4f, max %.4f (%d files)" % (min(fill), max(fill), len(fill)))
    if times:
        ratios = [t / d for t, d in times]
        lines.append("`--optimize` time / default compression time (whole process, wall clock; the default's the median of three runs): mean %.1f, max %.1f" % (sum(ratios) / len(ratios), max(ratios)))
    if psnr_rows:
        lines.append("")
        lines.append("| `--target-psnr %.1f --optimize` | PSNR (dB) | bytes | JPEG bytes at the same PSNR |" % a.psnr_target)
        lines.append("|---|---:|---:|---:|")
        for name, p, by, j in psnr_rows:
            lines.append("| %s | %s | %s | %s |" % (name, "%.3f" % p if p else "n/a", by or "n/a", "%d (%.3f dB)" % (j[0], j[1]) if j else "n/a"))
    table = "\n".join(lines)
    print(table)
    if a.out:
        os.makedirs(a.out, exist_ok=True)
        with open(os.path.join(a.out, "table.md"), "w") as f:
            f.write(table + "\n")
        with open(os.path.join(a.out, "curves.tsv"), "w") as f:
            for peer in peers:
                f.write("# %s\n" % names[peer])
                for bpp in a.bpp:
                    ok = [x for x in rows.get((peer, bpp), []) if x]
                    if ok:
                        f.write("%.4f\t%.4f\n" % (sum(8.0 * x[0] / (x[2] * 8 / bpp) for x in ok) / len(ok), sum(x[1] for x in ok) / len(ok)))
                f.write("\n\n")

if __name__ == "__main__":
    main()
