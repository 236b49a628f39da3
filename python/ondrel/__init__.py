"""Ondrel's wavelet images (.let files) in Python, through libondrel.

Importing the package registers a Pillow plug-in, so that ``Image.open("x.let")`` reads (with
``Image.draft`` asking for a reduced-size decode) and ``im.save("x.let", target_size=...,
target_psnr=..., optimize=True)`` writes. The functions below are the library's own calls.
"""

from ondrel._library import (  # noqa: F401
    LAYOUT_AS_FILE,
    LAYOUT_RGB,
    LAYOUT_RGBA,
    OndrelError,
    decode,
    encode,
    get_info,
    scale_for_size,
    version,
)
from ondrel import LetImagePlugin  # noqa: F401  (registers the plug-in)
