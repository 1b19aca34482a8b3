#!/usr/bin/env python3
"""Draws the glyph of the reader's "open the page on the web" button (btnBrowseOriginal):
a globe, as the four images of a bit button side by side (up, disabled, down, staying
down), and writes it as the button's Glyph.Data in reader/forms/Vellumor_Form_Main.vfm.

    python3 scripts/globe-glyph.py            rewrites the form file's glyph
    python3 scripts/globe-glyph.py FILE.bmp   writes the glyph as a BMP file instead

Each image is 21 x 21 pixels: the area a 25 x 25 button leaves inside its frame, so that
at margin 0 the globe stands in the middle of the button. The globe below is the up
image; down and staying down are the same (the button moves the glyph when pressed). The
disabled image is embossed the classic way: the globe's outline and grid in the button
shadow colour over the same lines in the button highlight colour one pixel down and to
the right. Magenta is the transparent colour (the bottom-left pixel's colour).
"""

import re
import struct
import sys
from pathlib import Path

# The globe seen from a little above: outline, shading from the top left, a central
# meridian and two curved ones, the equator and two parallels sagging towards the viewer.
GLOBE = """
......OOOOO......
....OOHLGLBOO....
...OHGHLGLLMBO...
..OHHGHLGLLMBBO..
.OGGGGLLGLBMMMgO.
.OHHGGGGGGMMMBbO.
OLLLGLLLGBBBMbbbO
OLLLGLLLMBBBMbbbO
OGGGGLLBMBBBggggO
OBLLGMMMMMMggbbbO
OBBBMBBBMBbbgbbbO
.OBBMBBBMbbbgbbO.
.OMMMMBbgbbggggO.
..ObbgggggggbbO..
...ObgbbgbbgbO...
....OObbgbbOO....
......OOOOO......
""".split()

PALETTE = {
    ".": (255, 0, 255),  # transparent
    "O": (16, 48, 112),  # outline
    "H": (150, 196, 246),  # sea: highlight
    "L": (92, 150, 228),  # sea: light
    "B": (48, 108, 204),  # sea
    "b": (30, 76, 164),  # sea: shade
    "G": (196, 226, 255),  # grid on the light side
    "M": (150, 196, 246),  # grid on the sea
    "g": (110, 160, 226),  # grid in the shade
    "W": (255, 255, 255),  # disabled: button highlight
    "S": (128, 128, 128),  # disabled: button shadow
}

SIZE = 21


def up_image():
    border = (SIZE - len(GLOBE)) // 2
    image = [["."] * SIZE for _ in range(SIZE)]
    for y, row in enumerate(GLOBE):
        for x, c in enumerate(row):
            image[y + border][x + border] = c
    return image


def disabled_image(up):
    lines = [(x, y) for y in range(SIZE) for x in range(SIZE) if up[y][x] in "OGMg"]
    image = [["."] * SIZE for _ in range(SIZE)]
    for x, y in lines:
        image[y + 1][x + 1] = "W"
    for x, y in lines:
        image[y][x] = "S"
    return image


def glyph_bmp():
    """The four images as a 4-bit BMP file."""
    up = up_image()
    images = [up, disabled_image(up), up, up]
    keys = list(PALETTE)
    width, height = SIZE * len(images), SIZE
    stride = (width * 4 + 31) // 32 * 4
    pixels = b""
    for y in reversed(range(height)):  # bottom-up
        codes = [keys.index(images[x // SIZE][y][x % SIZE]) for x in range(width)]
        codes += [0] * (len(codes) % 2)
        row = bytes(codes[i] << 4 | codes[i + 1] for i in range(0, len(codes), 2))
        pixels += row + bytes(stride - len(row))
    colours = [PALETTE[k] for k in keys] + [(0, 0, 0)] * (16 - len(keys))
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    offset = 14 + 40 + len(table)
    return (
        b"BM"
        + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
        + struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(pixels), 3780, 3780, 16, 0)
        + table
        + pixels
    )


def write_form(bmp):
    form = Path(__file__).resolve().parent.parent / "reader/forms/Vellumor_Form_Main.vfm"
    text = form.read_text()
    hexdigits = bmp.hex().upper()
    data = "\n".join("          " + hexdigits[i : i + 64] for i in range(0, len(hexdigits), 64))
    block = re.compile(r"(object btnBrowseOriginal: TUcBitBtn\n.*?Glyph\.Data = \{\n)[^}]*\}", re.S)
    text, count = block.subn(lambda m: m.group(1) + data + "}", text, count=1)
    if count != 1:
        sys.exit("btnBrowseOriginal has no Glyph.Data in " + str(form))
    form.write_text(text)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        Path(sys.argv[1]).write_bytes(glyph_bmp())
    else:
        write_form(glyph_bmp())
