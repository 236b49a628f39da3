"""Bjøntegaard delta rate: how many more bytes (per cent; negative means fewer) one encoder needs
than another for the same quality, averaged over the range of quality both curves cover.

Each curve's natural logarithm of the rate is fitted by a polynomial in the quality (cubic for
four points or more, least squares beyond four; lower degree for fewer points), both fits are
integrated over the overlap of the two curves' quality ranges, and the mean difference of log
rates is turned back into a ratio. Plain Python, so the benchmark needs no extra package."""
import math


def _solve(a, b):
    """Solves the square system a x = b by Gaussian elimination with partial pivoting."""
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(m[r][col]))
        if abs(m[pivot][col]) < 1e-300:
            raise ValueError("singular fit")
        m[col], m[pivot] = m[pivot], m[col]
        for r in range(col + 1, n):
            f = m[r][col] / m[col][col]
            for c in range(col, n + 1):
                m[r][c] -= f * m[col][c]
    x = [0.0] * n
    for r in range(n - 1, -1, -1):
        x[r] = (m[r][n] - sum(m[r][c] * x[c] for c in range(r + 1, n))) / m[r][r]
    return x


class Fit:
    """A least-squares polynomial y(x) of the given degree; x is centred and scaled first, so
    that qualities close together (SSIM near 1) still give a well-conditioned system."""

    def __init__(self, xs, ys, degree):
        self.centre = sum(xs) / len(xs)
        spread = max(abs(x - self.centre) for x in xs)
        self.scale = spread if spread > 0 else 1.0
        us = [(x - self.centre) / self.scale for x in xs]
        n = degree + 1
        a = [[sum(u ** (i + j) for u in us) for j in range(n)] for i in range(n)]
        b = [sum(y * u ** i for u, y in zip(us, ys)) for i in range(n)]
        self.coeffs = _solve(a, b)

    def integral(self, lo, hi):
        """The integral of y over x from lo to hi."""
        def primitive(x):
            u = (x - self.centre) / self.scale
            return self.scale * sum(c * u ** (i + 1) / (i + 1) for i, c in enumerate(self.coeffs))
        return primitive(hi) - primitive(lo)


def bd_rate(rates_ref, quality_ref, rates_test, quality_test):
    """Per cent more rate the test curve needs than the reference at the same quality, or None
    when the curves' quality ranges do not overlap or a curve has fewer than two points."""
    if len(rates_ref) < 2 or len(rates_test) < 2:
        return None
    lo = max(min(quality_ref), min(quality_test))
    hi = min(max(quality_ref), max(quality_test))
    if hi <= lo:
        return None
    fits = []
    for rates, quality in ((rates_ref, quality_ref), (rates_test, quality_test)):
        degree = min(3, len(rates) - 1)
        fits.append(Fit(quality, [math.log(r) for r in rates], degree))
    mean_diff = (fits[1].integral(lo, hi) - fits[0].integral(lo, hi)) / (hi - lo)
    return (math.exp(mean_diff) - 1.0) * 100.0
