"""libondrel through ctypes: the C interface's structures and calls, with Python's types."""

import ctypes
import ctypes.util
import os

HEADER_SIZE = 15
LAYOUT_AS_FILE, LAYOUT_RGB, LAYOUT_RGBA = 0, 1, 2
_OK, _INVALID_ARGUMENT, _UNREACHABLE = 0, 1, 13
_DEFAULT = -1
_MAX_SUBBANDS = 13


class OndrelError(OSError):
    """A call of libondrel that did not succeed; status is its ondrel_status."""

    def __init__(self, status, text, nearest=None):
        super().__init__(text)
        self.status = status
        self.nearest = nearest


class _Info(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("channels", ctypes.c_int)]


_Progress = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_double)


class _DecodeOptions(ctypes.Structure):
    _fields_ = [
        ("scale_denom", ctypes.c_int),
        ("layout", ctypes.c_int),
        ("max_pixels", ctypes.c_uint64),
        ("progress", _Progress),
        ("progress_user", ctypes.c_void_p),
        ("reserved", ctypes.c_uint64 * 8),
    ]


class _EncodeOptions(ctypes.Structure):
    _fields_ = [
        ("sample_mode", ctypes.c_int),
        ("block_size", ctypes.c_int),
        ("wavelet", ctypes.c_int),
        ("schema", ctypes.c_int),
        ("keep", ctypes.c_float * 3),
        ("bits", ctypes.c_int * 2),
        ("steps", (ctypes.c_uint8 * _MAX_SUBBANDS) * 2),
        ("target_size", ctypes.c_double),
        ("target_psnr", ctypes.c_double),
        ("optimize", ctypes.c_int),
        ("progress", _Progress),
        ("progress_user", ctypes.c_void_p),
        ("reserved", ctypes.c_uint64 * 16),
    ]


class _EncodeReport(ctypes.Structure):
    _fields_ = [
        ("psnr", ctypes.c_double),
        ("nearest", ctypes.c_double),
        ("reserved", ctypes.c_uint64 * 8),
    ]


def _load():
    # ONDREL_LIBRARY names the library file (a build tree's, say); else the system's.
    path = os.environ.get("ONDREL_LIBRARY") or "libondrel.so.1"
    try:
        lib = ctypes.CDLL(path)
    except OSError:
        found = ctypes.util.find_library("ondrel")
        if not found:
            raise
        lib = ctypes.CDLL(found)
    u8p = ctypes.POINTER(ctypes.c_uint8)
    lib.ondrel_version.restype = ctypes.c_char_p
    lib.ondrel_status_text.restype = ctypes.c_char_p
    lib.ondrel_status_text.argtypes = [ctypes.c_int]
    lib.ondrel_get_info.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(_Info)]
    lib.ondrel_scale_for_size.argtypes = [ctypes.c_int] * 4
    lib.ondrel_decode_options_init.argtypes = [ctypes.POINTER(_DecodeOptions)]
    lib.ondrel_get_output_info.argtypes = [
        ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(_DecodeOptions), ctypes.POINTER(_Info)]
    lib.ondrel_decode_into.argtypes = [
        ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(_DecodeOptions), ctypes.c_void_p,
        ctypes.c_size_t, ctypes.c_size_t, ctypes.POINTER(_Info)]
    lib.ondrel_encode_options_init.argtypes = [ctypes.POINTER(_EncodeOptions)]
    lib.ondrel_encode.argtypes = [
        ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_size_t,
        ctypes.POINTER(_EncodeOptions), ctypes.POINTER(u8p), ctypes.POINTER(ctypes.c_size_t),
        ctypes.POINTER(_EncodeReport)]
    lib.ondrel_free.argtypes = [ctypes.c_void_p]
    return lib


_lib = _load()


def _check(status, nearest=None):
    if status != _OK:
        text = _lib.ondrel_status_text(status).decode()
        if status == _INVALID_ARGUMENT:
            raise ValueError(text)
        raise OndrelError(status, text, nearest)


def version():
    """The library's version, "MAJOR.MINOR.PATCH"."""
    return _lib.ondrel_version().decode()


def get_info(data):
    """(width, height, channels) of the .let file whose first bytes are data."""
    info = _Info()
    _check(_lib.ondrel_get_info(data, len(data), ctypes.byref(info)))
    return info.width, info.height, info.channels


def scale_for_size(width, height, min_width, min_height):
    """The largest scale denominator whose picture still covers min_width x min_height."""
    return _lib.ondrel_scale_for_size(width, height, min_width, min_height)


def decode(data, scale_denom=1, layout=LAYOUT_AS_FILE, max_pixels=0):
    """Decodes a whole .let file: (pixels as bytes, width, height, channels), rows packed."""
    options = _DecodeOptions()
    _lib.ondrel_decode_options_init(ctypes.byref(options))
    options.scale_denom = scale_denom
    options.layout = layout
    options.max_pixels = max_pixels
    info = _Info()
    _check(_lib.ondrel_get_output_info(data, len(data), ctypes.byref(options), ctypes.byref(info)))
    stride = info.width * info.channels
    buffer = ctypes.create_string_buffer(stride * info.height)
    _check(_lib.ondrel_decode_into(data, len(data), ctypes.byref(options), buffer, stride,
                                   len(buffer), ctypes.byref(info)))
    return buffer.raw, info.width, info.height, info.channels


_SAMPLES = {"h1v1": 0, "h2v1": 1, "h2v2": 2}
_WAVELETS = {"std-haar": 0, "nonstd-haar": 1, "daub4": 2, "daub6": 3, "daub8": 4}
_SCHEMAS = {"one-step": 0, "by-subband": 1, "by-subband-space": 2}


def _choice(table, value, name):
    if value is None:
        return _DEFAULT
    if value not in table:
        raise ValueError("%s must be one of %s" % (name, ", ".join(table)))
    return table[value]


def encode(pixels, width, height, channels, *, target_size=None, target_psnr=None,
           optimize=False, sample=None, block=None, wavelet=None, schema=None, keep=None,
           bits=None, progress=None):
    """Compresses width x height packed pixels (channels 1 grey or 3 R, G, B) into the bytes of a
    .let file. The settings take ondrel-cli's names (sample "h2v2", wavelet "daub6", ...); keep
    is one percentage or three, bits one count or two (grey/luminance, colour). progress(done)
    returning False cancels. Returns (file bytes, PSNR)."""
    options = _EncodeOptions()
    _lib.ondrel_encode_options_init(ctypes.byref(options))
    options.sample_mode = _choice(_SAMPLES, sample, "sample")
    options.wavelet = _choice(_WAVELETS, wavelet, "wavelet")
    options.schema = _choice(_SCHEMAS, schema, "schema")
    options.block_size = _DEFAULT if block is None else int(block)
    if keep is not None:
        values = [keep] if isinstance(keep, (int, float)) else list(keep)
        for i, value in enumerate(values[:3]):
            options.keep[i] = float(value)
    if bits is not None:
        values = [bits] if isinstance(bits, int) else list(bits)
        for i, value in enumerate(values[:2]):
            options.bits[i] = int(value)
    options.target_size = float(target_size or 0)
    options.target_psnr = float(target_psnr or 0)
    options.optimize = 1 if optimize else 0
    if progress is not None:
        callback = _Progress(lambda user, done: 1 if progress(done) is not False else 0)
        options.progress = callback
    out = ctypes.POINTER(ctypes.c_uint8)()
    size = ctypes.c_size_t()
    report = _EncodeReport()
    status = _lib.ondrel_encode(bytes(pixels), width, height, channels, width * channels,
                                ctypes.byref(options), ctypes.byref(out), ctypes.byref(size),
                                ctypes.byref(report))
    _check(status, report.nearest if status == _UNREACHABLE else None)
    try:
        return ctypes.string_at(out, size.value), report.psnr
    finally:
        _lib.ondrel_free(out)
