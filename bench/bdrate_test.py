"""Known cases of the Bjøntegaard delta rate (run by hand: python3 bench/bdrate_test.py; the
benchmark is no part of the test suite)."""
import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bdrate import bd_rate  # noqa: E402


class BdRate(unittest.TestCase):
    def test_half_the_rate_everywhere_is_minus_fifty_per_cent(self):
        q = [28.0, 31.0, 34.5, 38.0]
        r = [0.25, 0.5, 1.0, 2.0]
        self.assertAlmostEqual(bd_rate(r, q, [x / 2 for x in r], q), -50.0, places=9)
        self.assertAlmostEqual(bd_rate([x / 2 for x in r], q, r, q), 100.0, places=9)

    def test_curves_sampled_at_different_qualities(self):
        # Quality 30 + 4 ln r against 31 + 4 ln r: the second needs e^(-1/4) times the rate at
        # every quality; each curve has its own rates, so the fits and the overlap are real.
        ref_r = [0.2, 0.45, 1.1, 2.3]
        test_r = [0.3, 0.6, 0.9, 2.0]
        ref_q = [30 + 4 * math.log(r) for r in ref_r]
        test_q = [31 + 4 * math.log(r) for r in test_r]
        self.assertAlmostEqual(bd_rate(ref_r, ref_q, test_r, test_q),
                               (math.exp(-0.25) - 1) * 100, places=9)

    def test_cubic_log_rate_is_fitted_exactly(self):
        # ln r = q^3 / 1000 - 0.1 against q^3 / 1000, at qualities close together and far from 0.
        ref_q = [0.90, 0.93, 0.96, 0.99]
        test_q = [0.91, 0.94, 0.95, 0.98]
        ref_r = [math.exp(q ** 3 / 1000) for q in ref_q]
        test_r = [math.exp(q ** 3 / 1000 - 0.1) for q in test_q]
        self.assertAlmostEqual(bd_rate(ref_r, ref_q, test_r, test_q),
                               (math.exp(-0.1) - 1) * 100, places=7)

    def test_overlap_only(self):
        # The test curve is 20 % cheaper where they overlap and diverges where only it reaches.
        ref_q = [30.0, 32.0, 34.0, 36.0]
        ref_r = [math.exp((q - 30) / 3) for q in ref_q]
        test_q = [33.0, 35.0, 37.0, 40.0]
        test_r = [0.8 * math.exp((q - 30) / 3) for q in test_q]
        self.assertAlmostEqual(bd_rate(ref_r, ref_q, test_r, test_q), -20.0, places=6)

    def test_no_value_without_overlap_or_points(self):
        self.assertIsNone(bd_rate([1, 2], [30, 31], [1, 2], [32, 33]))
        self.assertIsNone(bd_rate([1], [30], [1, 2], [29, 33]))

    def test_three_points_take_a_quadratic(self):
        q = [30.0, 33.0, 36.0]
        r = [0.5, 1.0, 2.0]
        self.assertAlmostEqual(bd_rate(r, q, [x * 1.1 for x in r], q), 10.0, places=9)


if __name__ == "__main__":
    unittest.main()
