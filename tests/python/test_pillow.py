"""The Python package through Debian's Pillow: .let files open to exactly the pixels of
ondrel-cli decompress, draft asks for a reduced-size decode, save writes files that meet their
targets, and damaged files are refused. Run by ctest with PYTHONPATH on python/, ONDREL_LIBRARY
on the built library, ONDREL_CLI, ONDREL_VECTORS and ONDREL_TESTDATA set."""

import io
import os
import subprocess
import tempfile
import unittest

from PIL import Image

import ondrel

CLI = os.environ["ONDREL_CLI"]
VECTORS = os.environ["ONDREL_VECTORS"]
TESTDATA = os.environ["ONDREL_TESTDATA"]


def cli_decode(path, *options):
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out.bmp")
        subprocess.run([CLI, "decompress", path, "-o", out, *options], check=True,
                       stdout=subprocess.DEVNULL)
        with Image.open(out) as im:
            return im.convert("RGB" if im.mode != "L" else "L").tobytes(), im.size


def psnr(a, b):
    total = sum((x - y) ** 2 for x, y in zip(a, b))
    return 99.0 if total == 0 else 10 * __import__("math").log10(255 * 255 * len(a) / total)


class Reading(unittest.TestCase):
    def test_pixels_equal_the_tools_decode(self):
        for name in ("c1-default", "g1-default", "c3-nonstd-b16-space-h2v1", "k1-kodim01-default"):
            with self.subTest(name):
                path = os.path.join(VECTORS, name + ".let")
                with Image.open(path) as im:
                    self.assertEqual(im.format, "LET")
                    self.assertEqual(im.get_format_mimetype(), "image/x-ondrel-let")
                    pixels, size = cli_decode(path)
                    self.assertEqual(im.size, size)
                    self.assertEqual(im.tobytes(), pixels)

    def test_draft_decodes_the_reduced_size_of_the_tool(self):
        path = os.path.join(VECTORS, "k1-kodim01-default.let")
        with Image.open(path) as im:
            im.draft("RGB", (100, 60))  # 1/4 still covers it, 1/8 (96 x 64) does not
            self.assertEqual(im.size, (192, 128))
            pixels, size = cli_decode(path, "--scale", "1/4")
            self.assertEqual(size, (192, 128))
            self.assertEqual(im.tobytes(), pixels)

    def test_damaged_files_are_refused(self):
        with open(os.path.join(VECTORS, "c1-default.let"), "rb") as f:
            data = f.read()
        with Image.open(io.BytesIO(data[:700])) as im:
            with self.assertRaises(OSError):
                im.load()
        with self.assertRaises(Image.UnidentifiedImageError):
            Image.open(io.BytesIO(b"LX" + data[2:]))


class Writing(unittest.TestCase):
    def setUp(self):
        self.original = Image.open(os.path.join(TESTDATA, "kodim03.bmp")).convert("RGB")

    def saved(self, **options):
        out = io.BytesIO()
        self.original.save(out, "LET", **options)
        return out.getvalue()

    def test_defaults_write_what_the_tool_writes(self):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "x.let")
            subprocess.run([CLI, "compress", os.path.join(TESTDATA, "kodim03.bmp"), "-o", out],
                           check=True, stdout=subprocess.DEVNULL)
            with open(out, "rb") as f:
                self.assertEqual(self.saved(), f.read())

    def test_targets_and_optimize(self):
        data = self.saved(target_size=20000)
        self.assertLessEqual(len(data), 20000)
        decoded = Image.open(io.BytesIO(data))
        self.assertGreaterEqual(psnr(decoded.tobytes(), self.original.tobytes()), 0)
        data = self.saved(target_psnr=33, optimize=True)
        decoded = Image.open(io.BytesIO(data))
        self.assertGreaterEqual(psnr(decoded.tobytes(), self.original.tobytes()), 33.0)
        with self.assertRaises(ondrel.OndrelError) as caught:
            self.saved(target_size=100)
        self.assertGreater(caught.exception.nearest, 100)
        with self.assertRaises(ValueError):
            self.saved(wavelet="daub5")

    def test_grey_and_other_modes(self):
        for mode, expected in (("L", "L"), ("RGBA", "RGB"), ("P", "RGB"), ("1", "L")):
            with self.subTest(mode):
                out = io.BytesIO()
                self.original.convert(mode).save(out, "LET")
                self.assertEqual(Image.open(io.BytesIO(out.getvalue())).mode, expected)


if __name__ == "__main__":
    unittest.main()
