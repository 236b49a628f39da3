#!/usr/bin/env python3
"""Independent reference values for tests/image/CSsimTest.cpp: SSIM and MS-SSIM written straight
from their definition (every window summed as a whole 2-D window with math.fsum, no separable
filter, no streaming), on the same generated images as the test. Run once by hand; its output
is pasted into the test's table."""
import math
import struct


def to_float(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def lcg_pair(w, h, seed, amp, colour):
    """The test's fixture: a structured image and a noisy copy, as rows of luma."""
    s = seed
    a_rows, b_rows = [], []
    for y in range(h):
        ra, rb = [], []
        for x in range(w):
            chans_a, chans_b = [], []
            for c in range(3 if colour else 1):
                s = (s * 1103515245 + 12345) & 0x7FFFFFFF
                n = (s >> 16) % (2 * amp + 1) - amp
                v = (x * (5 + c) + y * (3 + 2 * c) + ((x * y) >> (3 + c))) & 255
                chans_a.append(v)
                chans_b.append(min(255, max(0, v + n)))
            if colour:  # channels are R, G, B
                ra.append(to_float(0.299 * chans_a[0] + 0.587 * chans_a[1] + 0.114 * chans_a[2]))
                rb.append(to_float(0.299 * chans_b[0] + 0.587 * chans_b[1] + 0.114 * chans_b[2]))
            else:
                ra.append(float(chans_a[0]))
                rb.append(float(chans_b[0]))
        a_rows.append(ra)
        b_rows.append(rb)
    return a_rows, b_rows


def taps(n):
    g = [math.exp(-((i - (n - 1) / 2) ** 2) / (2 * 1.5 * 1.5)) for i in range(n)]
    s = math.fsum(g)
    return [t / s for t in g]


C1 = (0.01 * 255) ** 2
C2 = (0.03 * 255) ** 2


def scale_means(A, B):
    h, w = len(A), len(A[0])
    kx, ky = min(w, 11), min(h, 11)
    gx, gy = taps(kx), taps(ky)
    ssim, cs = [], []
    for Y in range(h - ky + 1):
        for X in range(w - kx + 1):
            wts = [(gy[j] * gx[i], A[Y + j][X + i], B[Y + j][X + i]) for j in range(ky) for i in range(kx)]
            ma = math.fsum(g * a for g, a, b in wts)
            mb = math.fsum(g * b for g, a, b in wts)
            va = math.fsum(g * (a - ma) ** 2 for g, a, b in wts)
            vb = math.fsum(g * (b - mb) ** 2 for g, a, b in wts)
            cab = math.fsum(g * (a - ma) * (b - mb) for g, a, b in wts)
            l = (2 * ma * mb + C1) / (ma * ma + mb * mb + C1)
            c = (2 * cab + C2) / (va + vb + C2)
            ssim.append(l * c)
            cs.append(c)
    return math.fsum(ssim) / len(ssim), math.fsum(cs) / len(cs)


def halve(A):
    h, w = len(A) // 2, len(A[0]) // 2
    return [[(A[2 * y][2 * x] + A[2 * y][2 * x + 1] + A[2 * y + 1][2 * x] + A[2 * y + 1][2 * x + 1]) / 4
             for x in range(w)] for y in range(h)]


def ms_ssim(A, B):
    weights = [0.0448, 0.2856, 0.3001, 0.2363, 0.1333]
    w, h, m = len(A[0]), len(A), 1
    while m < 5 and w // 2 >= 11 and h // 2 >= 11:
        w, h, m = w // 2, h // 2, m + 1
    wt = weights if m == 5 else [x / sum(weights[:m]) for x in weights[:m]]
    result = 1.0
    for j in range(m):
        s, c = scale_means(A, B)
        result *= max(c if j < m - 1 else s, 0.0) ** wt[j]
        A, B = halve(A), halve(B)
    return result



CASES = [  # width, height, seed, noise amplitude, colour
    (37, 29, 1, 20, False),
    (7, 5, 2, 30, False),
    (16, 40, 3, 10, True),
    (180, 177, 4, 25, False),
]

for w, h, seed, amp, colour in CASES:
    A, B = lcg_pair(w, h, seed, amp, colour)
    s, _ = scale_means(A, B)
    print("{%d, %d, %d, %d, %s, %.17g, %.17g}," % (w, h, seed, amp, "true" if colour else "false", s, ms_ssim(A, B)))
