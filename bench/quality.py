#!/usr/bin/env python3
"""Rate-distortion of Ondrel against the other formats' encoders on photographs, at fixed bits per
pixel: every encoder's file is the largest it makes within the byte budget (the peers' quality
knob searched, Ondrel's own --target-size), decoded by the format's own decoder and measured by
`ondrel-cli compare` (RGB PSNR, luma PSNR, luma SSIM and MS-SSIM) and, at some rates,
butteraugli. Reports means per rate, Bjøntegaard delta rates against JPEG on every measure,
times, a markdown table and the curves for gnuplot.

Every measured point is kept in OUT/points.jsonl, keyed by photograph, row and rate (Ondrel's
rows also by the hash of the ondrel-cli binary), so an interrupted run resumes and a run after
an encoder change redoes only Ondrel's rows."""
import argparse
import hashlib
import json
import math
import os
import resource
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bdrate import bd_rate  # noqa: E402

MEASURES = [("psnr", "RGB PSNR (dB)"), ("luma_psnr", "luma PSNR (dB)"), ("ssim", "luma SSIM"),
            ("ms_ssim", "luma MS-SSIM")]


def cpu_run(args, env=None):
    """Runs a command to its end; returns the user + system CPU seconds it took."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if p.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(args), p.returncode,
                                                   p.stderr.decode(errors="replace")[-500:]))
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


SINGLE = dict(os.environ, ONDREL_THREADS="1")


class Peer:
    """Another format's encoder with one quality knob, mapped to t so that a larger t gives a
    larger file. kind 'int' steps t by whole numbers; 'float' is continuous."""

    def __init__(self, key, label, ext, kind, lo, hi, guess, slope, min_gap, encode, decode,
                 decoded_ext="png"):
        self.key, self.label, self.ext, self.decoded_ext = key, label, ext, decoded_ext
        self.kind, self.lo, self.hi, self.guess = kind, lo, hi, guess
        # How far t moves when the file doubles (a first guess from another rate's knob), and
        # the smallest step of t that still changes the file.
        self.slope, self.min_gap = slope, min_gap
        self.encode, self.decode = encode, decode  # (src, t, out) -> args; (file, out png) -> args

    def signature(self):
        return self.key


def make_peers():
    return {
        "jpeg": Peer("jpeg", "JPEG, `cjpeg -optimize`", "jpg", "int", 1, 100,
                     {0.25: 12, 0.5: 45, 1.0: 82, 2.0: 95}, 20, 1,
                     lambda s, t, o: ["cjpeg", "-optimize", "-quality", str(int(t)), "-outfile", o, s["bmp"]],
                     lambda f, out: ["djpeg", "-bmp", "-outfile", out, f], decoded_ext="bmp"),
        "j2k": Peer("j2k", "JPEG 2000, `opj_compress -I -r`", "j2k", "float", -math.log(1000.0), 0.0,
                    {0.25: -math.log(96), 0.5: -math.log(48), 1.0: -math.log(24), 2.0: -math.log(12)},
                    math.log(2), 1e-4,
                    lambda s, t, o: ["opj_compress", "-i", s["bmp"], "-o", o, "-I", "-r", "%.6f" % math.exp(-t)],
                    lambda f, out: ["opj_decompress", "-i", f, "-o", out]),
        "webp": Peer("webp", "WebP, `cwebp -m 6`", "webp", "float", 0.0, 100.0,
                     {0.25: 20.0, 0.5: 60.0, 1.0: 85.0, 2.0: 95.0}, 20, 0.05,
                     lambda s, t, o: ["cwebp", "-quiet", "-m", "6", "-q", "%.4f" % t, s["png"], "-o", o],
                     lambda f, out: ["dwebp", "-quiet", f, "-o", out]),
        "avif444": Peer("avif444", "AVIF, `avifenc -s 4`, 4:4:4", "avif", "int", 0, 63,
                        {0.25: 63 - 44, 0.5: 63 - 36, 1.0: 63 - 26, 2.0: 63 - 16}, 9, 1,
                        lambda s, t, o: ["avifenc", "-j", "1", "-s", "4", "-y", "444", "--min", str(63 - int(t)),
                                         "--max", str(63 - int(t)), s["png"], o],
                        lambda f, out: ["avifdec", "-j", "1", "-d", "8", f, out]),
        "avif420": Peer("avif420", "AVIF, `avifenc -s 4`, 4:2:0", "avif", "int", 0, 63,
                        {0.25: 63 - 42, 0.5: 63 - 34, 1.0: 63 - 24, 2.0: 63 - 14}, 9, 1,
                        lambda s, t, o: ["avifenc", "-j", "1", "-s", "4", "-y", "420", "--min", str(63 - int(t)),
                                         "--max", str(63 - int(t)), s["png"], o],
                        lambda f, out: ["avifdec", "-j", "1", "-d", "8", f, out]),
        "jxl": Peer("jxl", "JPEG XL, `cjxl -e 7`", "jxl", "float", -math.log(25.0), -math.log(0.05),
                    {0.25: -math.log(6.0), 0.5: -math.log(3.5), 1.0: -math.log(1.8), 2.0: -math.log(0.9)},
                    0.6, 1e-3,
                    lambda s, t, o: ["cjxl", "--quiet", "--num_threads=1", "-e", "7", "-d", "%.5f" % math.exp(-t),
                                     s["png"], o],
                    lambda f, out: ["djxl", "--quiet", "--num_threads=1", f, out]),
    }


def largest_under(size_of, peer, budget, guess, tol=0.995, max_probes=12):
    """The knob t whose file is the largest not above budget bytes, and that file's size, or None
    when even the smallest setting is too large. Brackets the budget from the guess, then
    interpolates log size between the bracket's ends (bisecting when that stalls)."""
    integer = peer.kind == "int"
    probes = {}

    def probe(t):
        t = min(max(t, peer.lo), peer.hi)
        if integer:
            t = int(round(t))
        if t not in probes:
            probes[t] = size_of(t)
        return t, probes[t]

    under, over = None, None

    def note(t, s):
        nonlocal under, over
        if s <= budget:
            if under is None or t > under[0]:
                under = (t, s)
        elif over is None or t < over[0]:
            over = (t, s)

    note(*probe(guess))
    step = (peer.hi - peer.lo) / 16
    while (under is None or over is None) and len(probes) < max_probes:
        if under is None:
            if over[0] <= peer.lo:
                return None
            note(*probe(over[0] - step))
        else:
            if under[0] >= peer.hi:
                break
            note(*probe(under[0] + step))
        step *= 2
    width_before = None
    while under and over and len(probes) < max_probes:
        if under[1] >= tol * budget:
            break
        gap = over[0] - under[0]
        if gap <= peer.min_gap:
            break
        if width_before is not None and gap > 0.5 * width_before:
            x = under[0] + gap / 2  # the last interpolation barely moved the bracket
        else:
            la, lb = math.log(under[1]), math.log(over[1])
            x = under[0] + gap * (math.log(budget * (1 + tol) / 2) - la) / (lb - la)
            x = min(max(x, under[0] + 0.05 * gap), over[0] - 0.05 * gap)
        if integer:
            x = min(max(int(round(x)), under[0] + 1), over[0] - 1)
        width_before = gap
        note(*probe(x))
    return under


class Bench:
    def __init__(self, cli, out, butteraugli_bpp):
        self.cli = cli
        self.out = out
        self.work = os.path.join(out, "work")
        os.makedirs(self.work, exist_ok=True)
        self.butteraugli_bpp = butteraugli_bpp
        self.butteraugli = shutil.which("butteraugli")
        self.points_path = os.path.join(out, "points.jsonl")
        self.points = {}
        if os.path.exists(self.points_path):
            with open(self.points_path) as f:
                for line in f:
                    if line.strip():
                        rec = json.loads(line)
                        self.points[rec["key"]] = rec
        with open(cli, "rb") as f:
            self.cli_hash = hashlib.sha256(f.read()).hexdigest()[:16]

    def keep(self, rec):
        self.points[rec["key"]] = rec
        with open(self.points_path, "a") as f:
            f.write(json.dumps(rec, sort_keys=True) + "\n")

    def measure(self, src, decoded, bpp, rec):
        out = subprocess.run([self.cli, "compare", "--json", src["bmp"], decoded], check=True,
                             stdout=subprocess.PIPE).stdout.decode()
        m = json.loads(out)
        for key, _ in MEASURES:
            rec[key] = m[key] if m[key] is not None else (99.0 if "psnr" in key else 1.0)
        if self.butteraugli and bpp in self.butteraugli_bpp:
            png = decoded
            if not decoded.endswith(".png"):
                png = os.path.join(self.work, "butteraugli.png")
                subprocess.run(["convert", decoded, png], check=True)
            b = subprocess.run(["butteraugli", src["png"], png], check=True,
                               stdout=subprocess.PIPE).stdout.decode().split()
            rec["butteraugli"] = float(b[0])

    def guess(self, peer, src, bpp):
        """A first knob: from this photograph's nearest other rate when one is measured, else
        the peer's typical knob for the rate."""
        known = [r for r in self.points.values() if r.get("image") == src["name"]
                 and r.get("row") == peer.key and r.get("knob") is not None]
        if known:
            r = min(known, key=lambda r: abs(math.log(r["bpp"] / bpp)))
            return r["knob"] + peer.slope * math.log2(bpp / r["bpp"])
        return peer.guess.get(bpp, (peer.lo + peer.hi) / 2)

    def peer_point(self, peer, src, bpp, budget):
        key = "%s|%s|%.4f" % (src["name"], peer.signature(), bpp)
        if key in self.points:
            return self.points[key]
        times = {}

        def size_of(t):
            path = os.path.join(self.work, "%s-%s.%s" % (peer.key, repr(t), peer.ext))
            times[t] = cpu_run(peer.encode(src, t, path))
            return os.path.getsize(path)

        found = largest_under(size_of, peer, budget, self.guess(peer, src, bpp))
        rec = {"key": key, "image": src["name"], "row": peer.key, "bpp": bpp, "budget": budget,
               "pixels": src["pixels"]}
        if found is not None:
            t, size = found
            path = os.path.join(self.work, "%s-%s.%s" % (peer.key, repr(t), peer.ext))
            decoded = os.path.join(self.work, "%s-decoded.%s" % (peer.key, peer.decoded_ext))
            rec.update(knob=t, bytes=size, encode_s=times[t], probes=len(times),
                       decode_s=cpu_run(peer.decode(path, decoded)))
            self.measure(src, decoded, bpp, rec)
        for t in times:
            path = os.path.join(self.work, "%s-%s.%s" % (peer.key, repr(t), peer.ext))
            if os.path.exists(path):
                os.remove(path)
        self.keep(rec)
        return rec

    def ondrel_point(self, row, args, src, bpp, budget):
        key = "%s|ondrel:%s:%s|%.4f" % (src["name"], " ".join(args), self.cli_hash, bpp)
        if key in self.points:
            return self.points[key]
        let = os.path.join(self.work, "o.let")
        decoded = os.path.join(self.work, "o.bmp")
        rec = {"key": key, "image": src["name"], "row": row, "bpp": bpp, "budget": budget,
               "pixels": src["pixels"]}
        try:
            rec["encode_s"] = cpu_run([self.cli, "compress", src["bmp"], "-o", let, "-f",
                                       "--target-size", str(budget)] + args, env=SINGLE)
            rec["bytes"] = os.path.getsize(let)
            rec["decode_s"] = cpu_run([self.cli, "decompress", let, "-o", decoded, "-f"], env=SINGLE)
            self.measure(src, decoded, bpp, rec)
            info = json.loads(subprocess.run([self.cli, "info", "--json", let], check=True,
                                             stdout=subprocess.PIPE).stdout.decode())
            s = info["settings"]
            rec["settings"] = "%s block %d %s" % (s["sample"], s["block_size"], s["wavelet"])
        except RuntimeError as e:
            print("  %s %s %.2f bpp: %s" % (src["name"], row, bpp, e), file=sys.stderr)
        self.keep(rec)
        return rec

    def ondrel_default_time(self, src):
        """CPU seconds of a default compression of the photograph (the median of three)."""
        key = "%s|ondrel-default-time:%s" % (src["name"], self.cli_hash)
        if key not in self.points:
            let = os.path.join(self.work, "d.let")
            runs = sorted(cpu_run([self.cli, "compress", src["bmp"], "-o", let, "-f"], env=SINGLE)
                          for _ in range(3))
            self.keep({"key": key, "image": src["name"], "row": "default-time", "seconds": runs[1]})
        return self.points[key]["seconds"]


def mean(xs):
    return sum(xs) / len(xs) if xs else None


def report(rows, labels, recs, images, bpps, butteraugli_bpp, default_times):
    """The markdown tables."""
    lines = []

    def cell(v, fmt):
        return fmt % v if v is not None else "n/a"

    def at(row, bpp, key):
        vals = [recs[(img, row, bpp)].get(key) for img in images]
        return mean(vals) if all(v is not None for v in vals) else None

    # Bjøntegaard delta rates against JPEG, per photograph, then their mean.
    bd = {}
    for row in rows:
        for key, _ in MEASURES:
            per_image = []
            for img in images:
                ref = [recs[(img, "jpeg", b)] for b in bpps if recs[(img, "jpeg", b)].get("bytes")]
                test = [recs[(img, row, b)] for b in bpps if recs[(img, row, b)].get("bytes")]
                v = bd_rate([r["bytes"] for r in ref], [r[key] for r in ref],
                            [r["bytes"] for r in test], [r[key] for r in test])
                if v is not None:
                    per_image.append(v)
            bd[(row, key)] = (mean(per_image), len(per_image))

    lines.append("| encoder | BD-rate on RGB PSNR | BD-rate on luma PSNR | BD-rate on luma SSIM | "
                 "BD-rate on MS-SSIM | encode CPU s | decode CPU s |")
    lines.append("|---|---:|---:|---:|---:|---:|---:|")
    for row in rows:
        cells = []
        for key, _ in MEASURES:
            v, n = bd[(row, key)]
            cells.append("n/a" if v is None else ("%+.1f %%" % v) + ("" if n == len(images) else " (%d)" % n))
        enc = mean([r["encode_s"] for r in (recs[(i, row, b)] for i in images for b in bpps) if "encode_s" in r])
        dec = mean([r["decode_s"] for r in (recs[(i, row, b)] for i in images for b in bpps) if "decode_s" in r])
        lines.append("| %s | %s | %s | %s |" % (labels[row], " | ".join(cells), cell(enc, "%.3f"), cell(dec, "%.3f")))
    lines.append("")

    for key, title in MEASURES:
        lines.append("| mean %s at bits per pixel | %s |" % (title, " | ".join("%.2f" % b for b in bpps)))
        lines.append("|---|" + "---:|" * len(bpps))
        fmt = "%.2f" if "psnr" in key else "%.4f"
        for row in rows:
            lines.append("| %s | %s |" % (labels[row], " | ".join(cell(at(row, b, key), fmt) for b in bpps)))
        lines.append("")

    if butteraugli_bpp:
        shown = [b for b in bpps if b in butteraugli_bpp]
        lines.append("| mean butteraugli distance (lower is better) at bits per pixel | %s |"
                     % " | ".join("%.2f" % b for b in shown))
        lines.append("|---|" + "---:|" * len(shown))
        for row in rows:
            lines.append("| %s | %s |" % (labels[row], " | ".join(cell(at(row, b, "butteraugli"), "%.3f") for b in shown)))
        lines.append("")

    lines.append("| file size / budget, mean (min) at bits per pixel | %s |" % " | ".join("%.2f" % b for b in bpps))
    lines.append("|---|" + "---:|" * len(bpps))
    for row in rows:
        cells = []
        for b in bpps:
            fills = [recs[(i, row, b)]["bytes"] / recs[(i, row, b)]["budget"] for i in images
                     if recs[(i, row, b)].get("bytes")]
            cells.append("%.4f (%.4f)" % (mean(fills), min(fills)) if len(fills) == len(images) else
                         "n/a (%d of %d)" % (len(fills), len(images)))
        lines.append("| %s | %s |" % (labels[row], " | ".join(cells)))
    lines.append("")

    ondrel_rows = [r for r in rows if r.startswith("ondrel")]
    for ref in ("jpeg", "j2k"):
        if ref not in rows or not ondrel_rows:
            continue
        for key, title in (("psnr", "RGB PSNR (dB)"), ("ssim", "luma SSIM")):
            lines.append("| %s minus %s's, mean (min to max over the photographs) at bits per pixel | %s |"
                         % (title, "JPEG" if ref == "jpeg" else "JPEG 2000", " | ".join("%.2f" % b for b in bpps)))
            lines.append("|---|" + "---:|" * len(bpps))
            fmt = "%+.2f" if key == "psnr" else "%+.4f"
            for row in ondrel_rows:
                cells = []
                for b in bpps:
                    d = [recs[(i, row, b)][key] - recs[(i, ref, b)][key] for i in images
                         if recs[(i, row, b)].get("bytes") and recs[(i, ref, b)].get("bytes")]
                    cells.append(((fmt + " (" + fmt + " to " + fmt + ")") % (mean(d), min(d), max(d)))
                                 if len(d) == len(images) else "n/a")
                lines.append("| %s | %s |" % (labels[row], " | ".join(cells)))
            lines.append("")
    if ondrel_rows and default_times:
        lines.append("| Ondrel encode CPU time / a default compression's, mean (max) at bits per pixel | %s |"
                     % " | ".join("%.2f" % b for b in bpps))
        lines.append("|---|" + "---:|" * len(bpps))
        for row in ondrel_rows:
            cells = []
            for b in bpps:
                ratios = [recs[(i, row, b)]["encode_s"] / default_times[i] for i in images
                          if "encode_s" in recs[(i, row, b)] and default_times[i] > 0]
                cells.append("%.1f (%.1f)" % (mean(ratios), max(ratios)) if ratios else "n/a")
            lines.append("| %s | %s |" % (labels[row], " | ".join(cells)))
        lines.append("")
    return "\n".join(lines), bd


def curves(rows, labels, recs, images, bpps, path):
    """One gnuplot data block per row: mean bpp and the mean of every measure."""
    with open(path, "w") as f:
        for row in rows:
            f.write("# %s\n" % labels[row])
            for b in bpps:
                got = [recs[(i, row, b)] for i in images if recs[(i, row, b)].get("bytes")]
                if len(got) != len(images):
                    continue
                f.write("%.4f" % mean([8.0 * r["bytes"] / r["pixels"] for r in got]))
                for key, _ in MEASURES:
                    f.write("\t%.5f" % mean([r[key] for r in got]))
                f.write("\n")
            f.write("\n\n")


def plot(rows, labels, data, out_dir, count):
    if not shutil.which("gnuplot"):
        print("quality.py: no gnuplot, no pictures", file=sys.stderr)
        return []
    made = []
    for column, key, title, ylabel in ((2, "psnr", "Mean RGB PSNR", "PSNR (dB, 24-bit)"),
                                       (4, "ssim", "Mean luma SSIM", "SSIM (luma, 11 x 11 Gaussian)")):
        png = os.path.join(out_dir, "quality-%s.png" % key)
        plots = ", ".join('"%s" index %d using 1:%d with linespoints lw 2 title "%s"'
                          % (data, i, column, labels[row].replace("`", "").replace('"', "'"))
                          for i, row in enumerate(rows))
        script = "\n".join([
            'set terminal pngcairo size 900,600 font "DejaVu Sans,11" noenhanced',
            'set output "%s"' % png,
            'set title "%s of the Kodak photographs 1-%d against bits per pixel"' % (title, count),
            'set xlabel "bits per pixel (file size x 8 / pixels)"',
            'set ylabel "%s"' % ylabel,
            "set logscale x 2", "set key right bottom", "set grid",
            "plot " + plots, ""])
        subprocess.run(["gnuplot"], input=script.encode(), check=True)
        made.append(png)
    return made


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--cli", required=True, help="the ondrel-cli under test (also the measure)")
    ap.add_argument("--sources", nargs="+", required=True,
                    help="NAME=BMP=PNG triples: each photograph as a 24-bit bitmap and as PNG")
    ap.add_argument("--bpp", nargs="+", type=float, default=[0.25, 0.5, 1.0, 2.0])
    ap.add_argument("--peers", default="jpeg,j2k,webp,avif444,avif420,jxl",
                    help="comma-separated subset of jpeg,j2k,webp,avif444,avif420,jxl (jpeg is "
                         "always run: it is the reference)")
    ap.add_argument("--ondrel", action="append", default=None, metavar="NAME=ARGS",
                    help="an Ondrel row: its name and the compress options beside --target-size "
                         "(default: 'default=' and 'optimize=--optimize'); repeat for more rows")
    ap.add_argument("--butteraugli-bpp", nargs="*", type=float, default=[0.5, 1.0])
    ap.add_argument("--out", required=True, help="folder for points.jsonl, table.md, curves.tsv, pictures")
    a = ap.parse_args()

    peers = make_peers()
    names = [p for p in a.peers.split(",") if p]
    for p in names:
        if p not in peers:
            ap.error("unknown peer %s" % p)
    if "jpeg" not in names:
        names.insert(0, "jpeg")
    ondrel = []
    for entry in a.ondrel or ["default=", "optimize=--optimize"]:
        name, _, args = entry.partition("=")
        ondrel.append(("ondrel-" + name, args.split()))
    labels = {p: peers[p].label for p in names}
    for row, args in ondrel:
        labels[row] = ("Ondrel, default settings, keep found for the size" if not args
                       else "Ondrel `--target-size %s`" % " ".join(args))
    rows = [r for r, _ in ondrel] + names

    os.makedirs(a.out, exist_ok=True)
    b = Bench(a.cli, a.out, a.butteraugli_bpp)
    if not b.butteraugli:
        print("quality.py: no butteraugli, its table is left out", file=sys.stderr)
    sources = []
    for entry in a.sources:
        name, bmp, png = entry.split("=")
        with open(bmp, "rb") as f:
            head = f.read(26)
        w = int.from_bytes(head[18:22], "little")
        h = abs(int.from_bytes(head[22:26], "little", signed=True))
        sources.append({"name": name, "bmp": bmp, "png": png, "pixels": w * h})

    recs = {}
    default_times = {}
    for src in sources:
        default_times[src["name"]] = b.ondrel_default_time(src)
        for bpp in a.bpp:
            budget = int(src["pixels"] * bpp / 8)
            for row, args in ondrel:
                recs[(src["name"], row, bpp)] = b.ondrel_point(row, args, src, bpp, budget)
            for p in names:
                recs[(src["name"], p, bpp)] = b.peer_point(peers[p], src, bpp, budget)
            print("%s %.2f bpp (%d bytes): %s" % (src["name"], bpp, budget, "  ".join(
                "%s %s" % (r, "%.2f dB %.4f %d B" % (recs[(src["name"], r, bpp)]["psnr"],
                                                     recs[(src["name"], r, bpp)]["ssim"],
                                                     recs[(src["name"], r, bpp)]["bytes"])
                           if recs[(src["name"], r, bpp)].get("bytes") else "-") for r in rows)),
                  file=sys.stderr)

    images = [s["name"] for s in sources]
    shown_b = [x for x in a.butteraugli_bpp if x in a.bpp] if b.butteraugli else []
    table, bd = report(rows, labels, recs, images, a.bpp, shown_b, default_times)
    print(table)
    with open(os.path.join(a.out, "table.md"), "w") as f:
        f.write(table + "\n")
    data = os.path.join(a.out, "curves.tsv")
    curves(rows, labels, recs, images, a.bpp, data)
    made = plot(rows, labels, data, a.out, len(images))
    with open(os.path.join(a.out, "summary.json"), "w") as f:
        json.dump({"rows": rows, "labels": labels, "images": images, "bpp": a.bpp,
                   "bd_rate": {"%s %s" % k: v[0] for k, v in bd.items()}, "pictures": made}, f, indent=1)


if __name__ == "__main__":
    main()
