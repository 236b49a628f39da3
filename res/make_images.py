#!/usr/bin/env python3
"""Draws Ondrel's toolbar strip, application icons and cursors as PNG files.

Pixel art is described in code (rectangles, outlines, mirrors) so the images can be redrawn
exactly; run from any folder: python3 res/make_images.py. Needs only the standard library.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The 16-colour palette the old icons and cursors were limited to (RGBA).
T = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
GREY = (128, 128, 128, 255)
SILVER = (192, 192, 192, 255)
NAVY = (0, 0, 128, 255)
BLUE = (0, 0, 255, 255)
TEAL = (0, 128, 128, 255)
CYAN = (0, 255, 255, 255)
OLIVE = (128, 128, 0, 255)
YELLOW = (255, 255, 0, 255)
GREEN = (0, 128, 0, 255)
LIME = (0, 255, 0, 255)
MAROON = (128, 0, 0, 255)
RED = (255, 0, 0, 255)


def write_png(path, pixels):
    """pixels: list of rows of RGBA tuples."""
    height = len(pixels)
    width = len(pixels[0])
    raw = b"".join(b"\x00" + b"".join(struct.pack("4B", *p) for p in row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def canvas(w, h, fill=T):
    return [[fill] * w for _ in range(h)]


def rect(img, x0, y0, x1, y1, colour):
    """Fills the inclusive rectangle."""
    for y in range(max(0, y0), min(len(img), y1 + 1)):
        for x in range(max(0, x0), min(len(img[0]), x1 + 1)):
            img[y][x] = colour


def frame(img, x0, y0, x1, y1, colour):
    for x in range(x0, x1 + 1):
        img[y0][x] = colour
        img[y1][x] = colour
    for y in range(y0, y1 + 1):
        img[y][x0] = colour
        img[y][x1] = colour


def outline(mask, fill, edge):
    """Turns a boolean mask into an image: edge colour on the border of the shape, fill inside."""
    h, w = len(mask), len(mask[0])
    img = canvas(w, h)
    for y in range(h):
        for x in range(w):
            if not mask[y][x]:
                continue
            border = False
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                nx, ny = x + dx, y + dy
                if nx < 0 or ny < 0 or nx >= w or ny >= h or not mask[ny][nx]:
                    border = True
            img[y][x] = edge if border else fill
    return img


# --- cursors (32 x 32) ------------------------------------------------------------------------

def hand_up_mask():
    """A hand whose index finger points up; the fingertip is at column 12, row 0."""
    m = [[False] * 32 for _ in range(32)]

    def fill(x0, y0, x1, y1):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                m[y][x] = True

    fill(11, 0, 13, 0)     # rounded fingertip
    fill(10, 1, 14, 14)    # index finger
    fill(14, 9, 17, 14)    # folded middle finger
    fill(17, 10, 20, 14)   # folded ring finger
    fill(20, 11, 23, 15)   # folded little finger
    fill(10, 12, 23, 24)   # palm
    fill(6, 15, 9, 19)     # thumb
    fill(7, 20, 10, 22)
    fill(11, 25, 22, 26)   # wrist
    fill(10, 27, 23, 31)   # cuff
    return m


def draw_hand_up():
    img = outline(hand_up_mask(), WHITE, BLACK)
    # creases between the folded fingers and the cuff line
    for y in range(10, 14):
        img[y][17] = BLACK
        img[y + 1][20] = BLACK
    for x in range(11, 23):
        img[27][x] = BLACK
    return img


def transpose(img):
    return [list(row) for row in zip(*img)]


def flip_vertical(img):
    return [list(row) for row in reversed(img)]


def mirror(img):
    return [list(reversed(row)) for row in img]


def shift_down(img, n):
    w = len(img[0])
    return [[T] * w for _ in range(n)] + [list(r) for r in img[: len(img) - n]]


def arrow_cursor(horizontal, vertical):
    """Double arrows (and the four-way arrow) centred on (15, 15)."""
    m = [[False] * 32 for _ in range(32)]

    def put(x, y):
        if 0 <= x < 32 and 0 <= y < 32:
            m[y][x] = True

    if vertical:
        for y in range(3, 28):
            for x in range(14, 17):
                put(x, y)
        for i in range(7):  # heads
            for x in range(15 - i, 16 + i):
                put(x, 2 + i)
                put(x, 28 - i)
    if horizontal:
        for x in range(3, 28):
            for y in range(14, 17):
                put(x, y)
        for i in range(7):
            for y in range(15 - i, 16 + i):
                put(2 + i, y)
                put(28 - i, y)
    return outline(m, BLACK, WHITE)


# --- toolbar (ten buttons of 16 x 15, left to right: Open, Compress, Save As, Original,
# Compressed, Compare, Error Map, Zoom In, Zoom Out, Fit to Window; separators take no image) ---------------------------------------------------

def button_open():
    b = canvas(16, 15)
    rect(b, 1, 4, 13, 12, OLIVE)          # folder back
    rect(b, 1, 3, 5, 3, OLIVE)            # tab
    rect(b, 3, 7, 15, 12, YELLOW)         # front flap
    frame(b, 3, 7, 15, 12, BLACK)
    frame(b, 1, 3, 5, 4, BLACK)
    for y in range(4, 13):
        b[y][1] = BLACK
    rect(b, 9, 0, 12, 0, BLACK)           # opening arrow
    b[1][13] = BLACK
    b[2][14] = BLACK
    b[1][14] = BLACK
    b[3][14] = BLACK
    b[2][13] = BLACK
    return b


def button_compress():
    b = canvas(16, 15)
    rect(b, 5, 4, 10, 10, NAVY)           # the small result
    frame(b, 5, 4, 10, 10, BLACK)
    for i in range(4):                    # four arrows pressing inwards
        b[i][i] = RED
        b[i][15 - i] = RED
        b[14 - i][i] = RED
        b[14 - i][15 - i] = RED
    rect(b, 0, 0, 2, 0, RED)
    rect(b, 13, 0, 15, 0, RED)
    rect(b, 0, 14, 2, 14, RED)
    rect(b, 13, 14, 15, 14, RED)
    return b


def button_save():
    b = canvas(16, 15)
    rect(b, 1, 1, 14, 13, TEAL)           # disk
    frame(b, 1, 1, 14, 13, BLACK)
    rect(b, 4, 2, 11, 6, WHITE)           # label
    rect(b, 4, 9, 11, 13, SILVER)         # shutter
    rect(b, 9, 10, 10, 12, BLACK)
    return b


def landscape(b, blocky):
    rect(b, 1, 1, 14, 13, CYAN)           # sky
    rect(b, 1, 9, 14, 13, GREEN)          # field
    rect(b, 10, 3, 12, 5, YELLOW)         # sun
    for x in range(1, 8):                 # hill
        for y in range(9 - min(x, 8 - x), 9):
            b[y][x] = LIME
    if blocky:                            # coarse 3 x 3 blocks: the reconstruction
        for by in range(1, 14, 3):
            for bx in range(1, 15, 3):
                c = b[min(by + 1, 13)][min(bx + 1, 14)]
                rect(b, bx, by, min(bx + 2, 14), min(by + 2, 13), c)
    frame(b, 0, 0, 15, 14, BLACK)
    return b


def button_original():
    return landscape(canvas(16, 15), False)


def button_compressed():
    return landscape(canvas(16, 15), True)


def button_compare():
    b = landscape(canvas(16, 15), False)  # original on the left ...
    blocky = landscape(canvas(16, 15), True)
    for y in range(15):                   # ... the reconstruction on the right
        for x in range(8, 16):
            b[y][x] = blocky[y][x]
    rect(b, 7, 0, 8, 14, WHITE)           # the divider
    frame(b, 0, 0, 15, 14, BLACK)
    return b


def button_error_map():
    b = canvas(16, 15, BLACK)             # no difference is black, large ones glow
    rect(b, 3, 3, 6, 5, NAVY)
    rect(b, 9, 2, 13, 6, MAROON)
    rect(b, 10, 3, 12, 5, RED)
    b[4][11] = YELLOW
    rect(b, 2, 9, 7, 12, MAROON)
    rect(b, 3, 10, 5, 11, RED)
    b[10][4] = YELLOW
    rect(b, 10, 10, 12, 12, NAVY)
    frame(b, 0, 0, 15, 14, GREY)
    return b


def magnifier():
    b = canvas(16, 15)
    for y in range(11):                   # the lens: a ring of radius about 5
        for x in range(11):
            d = (x - 5) ** 2 + (y - 5) ** 2
            if d <= 30:
                b[y][x] = WHITE if d < 17 else BLACK
    for i in range(4):                    # the handle
        rect(b, 9 + i, 10 + i, 10 + i, 10 + i, MAROON)
    return b


def button_zoom_in():
    b = magnifier()
    rect(b, 3, 5, 7, 5, BLACK)
    rect(b, 5, 3, 5, 7, BLACK)
    return b


def button_zoom_out():
    b = magnifier()
    rect(b, 3, 5, 7, 5, BLACK)
    return b


def button_fit():
    b = canvas(16, 15)
    rect(b, 3, 3, 12, 11, CYAN)           # the picture, filling the window frame
    rect(b, 3, 8, 12, 11, GREEN)
    frame(b, 0, 0, 15, 14, BLACK)
    for (x, y, dx, dy) in ((1, 1, 1, 1), (14, 1, -1, 1), (1, 13, 1, -1), (14, 13, -1, -1)):
        b[y][x] = NAVY                    # four corner arrows pointing outward
        b[y + dy][x] = NAVY
        b[y][x + dx] = NAVY
        b[y + dy][x + dx] = NAVY
    return b


# --- application icon ----------------------------------------------------------------------

def app_icon(size):
    img = canvas(size, size, NAVY)
    s = size / 32.0
    # a Haar-like step wave across the icon, white on blue, framed in black
    levels = [22, 10, 22, 16, 6, 16, 26, 12]
    for i, level in enumerate(levels):
        x0 = int(round((3 + i * 3.25) * s))
        x1 = int(round((3 + (i + 1) * 3.25) * s)) - 1
        y = int(round(level * s))
        rect(img, x0, min(y, int(16 * s)), x1, max(y, int(16 * s)), CYAN)
        rect(img, x0, y, x1, y, WHITE)
    rect(img, int(2 * s), int(16 * s), size - 1 - int(2 * s), int(16 * s), YELLOW)
    frame(img, 0, 0, size - 1, size - 1, BLACK)
    return img


def main():
    up = draw_hand_up()
    left = shift_down(transpose(up), 1)      # tip moves from (12, 0) to (0, 13)
    right = mirror(transpose(up))            # tip at (31, 12)
    down = flip_vertical(up)                 # tip at (12, 31)
    cursors = {
        "hand_up.png": up,
        "hand_down.png": down,
        "hand_left.png": left,
        "hand_right.png": right,
        "move_vert.png": arrow_cursor(False, True),
        "move_all.png": arrow_cursor(True, True),
        "move_horz.png": arrow_cursor(True, False),
    }
    for name, img in cursors.items():
        write_png(os.path.join(HERE, "cursors", name), img)

    buttons = [button_open(), button_compress(), button_save(), button_original(),
               button_compressed(), button_compare(), button_error_map(), button_zoom_in(),
               button_zoom_out(), button_fit()]
    strip = [sum((b[y] for b in buttons), []) for y in range(15)]
    write_png(os.path.join(HERE, "icons", "toolbar.png"), strip)
    write_png(os.path.join(HERE, "icons", "ondrel32.png"), app_icon(32))
    write_png(os.path.join(HERE, "icons", "ondrel16.png"), app_icon(16))
    write_png(os.path.join(HERE, "icons", "ondrel48.png"), app_icon(48))


if __name__ == "__main__":
    main()
