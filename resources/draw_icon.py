#!/usr/bin/env python3
"""Draws the program icon (resource 128) at every size Windows asks for and writes uninstall.ico.

The design is flat geometry, so each size is drawn on its own pixel grid instead of being scaled from
another: a dark-edged blue square, an eighth of the size in from each side, with a white bar across
its middle, half the size wide. 16 to 64 pixels are stored as 32-bit bitmaps with an AND mask, as
every Windows version reads them; 256 pixels as a PNG, as Windows Vista and later read it.

Run it from anywhere: python3 resources/draw_icon.py
"""

import os
import struct
import zlib

# 32 pixels first: an icon loaded at "the resource's own size" (LoadImageW with a size of 0) is the
# directory's first image, and that stays the large icon size of 100 percent.
SIZES = (32, 16, 20, 24, 28, 40, 48, 56, 64, 256)

EDGE = (0x10, 0x30, 0x60, 0xFF)
FILL = (0x30, 0x80, 0xD0, 0xFF)
BAR = (0xFF, 0xFF, 0xFF, 0xFF)
CLEAR = (0, 0, 0, 0)


def round_half_up(x):
    return int(x + 0.5)


def draw(size):
    """Rows of RGBA pixels, top row first."""
    margin = (size + 4) // 8
    edge = max(1, round_half_up(size / 32))
    bar_height = 2 * round_half_up(size / 16)
    bar_top = (size - bar_height) // 2
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            inside = margin <= x < size - margin and margin <= y < size - margin
            if not inside:
                row.append(CLEAR)
            elif min(x - margin, y - margin, size - margin - 1 - x, size - margin - 1 - y) < edge:
                row.append(EDGE)
            elif size // 4 <= x < size - size // 4 and bar_top <= y < bar_top + bar_height:
                row.append(BAR)
            else:
                row.append(FILL)
        rows.append(row)
    return rows


def bitmap_entry(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 4 * size * size, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + colour + bytes(mask)


def png_entry(rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    size = len(rows)
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    images = [(size, png_entry(draw(size)) if size >= 256 else bitmap_entry(draw(size))) for size in SIZES]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, data in images:
        side = size if size < 256 else 0
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "uninstall.ico")
    with open(target, "wb") as f:
        f.write(directory + entries + b"".join(data for _, data in images))


if __name__ == "__main__":
    main()
