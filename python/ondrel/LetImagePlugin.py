"""The Pillow plug-in of .let files: reading (with draft for a reduced-size decode) and writing."""

from PIL import Image, ImageFile

from ondrel import _library

_MIME = "image/x-ondrel-let"


def _accept(prefix):
    return prefix[:2] == b"LE" and prefix[2:3] in (b"\x00", b"\x01")


class LetImageFile(ImageFile.ImageFile):
    format = "LET"
    format_description = "Ondrel wavelet image"

    def _open(self):
        header = self.fp.read(_library.HEADER_SIZE)
        try:
            width, height, channels = _library.get_info(header)
        except (_library.OndrelError, ValueError) as error:
            raise SyntaxError("not a .let file: %s" % error)
        mode = "RGB" if channels == 3 else "L"
        # Pillow 10 and later keep the mode in _mode; Debian 12's 9.4 in mode.
        try:
            self._mode = mode
        except AttributeError:
            pass
        if getattr(self, "mode", None) != mode:
            self.mode = mode
        self._full_size = (width, height)
        self._size = (width, height)
        self._scale = 1
        self.tile = [("ondrel", (0, 0) + self.size, 0, (self.mode, 1))]

    def draft(self, mode, size):
        """Asks for the smallest reduced-size decode that still covers size."""
        if size is None or self.tile == [] or len(self.tile) != 1:
            return None
        width, height = self._full_size
        scale = _library.scale_for_size(width, height, size[0], size[1])
        self._scale = scale
        self._size = ((width + scale - 1) // scale, (height + scale - 1) // scale)
        self.tile = [("ondrel", (0, 0) + self.size, 0, (self.mode, scale))]
        return self.mode, (0, 0, width, height)


class LetDecoder(ImageFile.PyDecoder):
    _pulls_fd = True

    def decode(self, buffer):
        mode, scale = self.args
        data = self.fd.read()
        pixels, _, _, _ = _library.decode(data, scale_denom=scale)
        self.set_as_raw(pixels, mode)
        return -1, 0


def _save(im, fp, filename):
    info = im.encoderinfo
    if im.mode not in ("RGB", "L"):
        im = im.convert("L" if im.mode in ("1", "LA", "I", "F", "I;16") else "RGB")
    data, _ = _library.encode(
        im.tobytes(), im.width, im.height, 3 if im.mode == "RGB" else 1,
        target_size=info.get("target_size"), target_psnr=info.get("target_psnr"),
        optimize=info.get("optimize", False), sample=info.get("sample"),
        block=info.get("block"), wavelet=info.get("wavelet"), schema=info.get("schema"),
        keep=info.get("keep"), bits=info.get("bits"))
    fp.write(data)


Image.register_open(LetImageFile.format, LetImageFile, _accept)
Image.register_save(LetImageFile.format, _save)
Image.register_extension(LetImageFile.format, ".let")
Image.register_mime(LetImageFile.format, _MIME)
Image.register_decoder("ondrel", LetDecoder)
