#!/usr/bin/env python3
"""Draws the pictures of our own: the flag of automatic detection
(resources/flags/AUTO.png, 16 x 11), the swap picture (resources/swap.png,
14 x 14, transparent background) and the program icon (resources/quillory.png). The country flags come from Debian's
famfamfam-flag-png (see resources/flags/README)."""
import struct
import zlib
from pathlib import Path


def png(path, rows, alpha):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + b"".join(bytes(px) for px in row) for row in rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
                           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def auto_flag():
    # A blue field with a white "A" and a darker frame.
    glyph = ["..#..", ".#.#.", "#...#", "#####", "#...#", "#...#", "#...#"]
    rows = []
    for y in range(11):
        row = []
        for x in range(16):
            if x in (0, 15) or y in (0, 10):
                row.append((40, 70, 140))
            else:
                shade = 200 - y * 8
                row.append((60, 110, shade + 40))
        rows.append(row)
    for gy, line in enumerate(glyph):
        for gx, ch in enumerate(line):
            if ch == "#":
                rows[2 + gy][5 + gx] = (255, 255, 255)
    png("resources/flags/AUTO.png", rows, alpha=False)


def swap_picture():
    # Two arrows: right-pointing above, left-pointing below.
    clear, ink = (0, 0, 0, 0), (30, 60, 120, 255)
    rows = [[clear] * 14 for _ in range(14)]
    for x in range(1, 11):
        rows[4][x] = ink
        rows[9][x + 2] = ink
    for d in range(1, 4):
        for y in (4 - d, 4 + d):
            rows[y][11 - d] = ink
        for y in (9 - d, 9 + d):
            rows[y][2 + d] = ink
    rows[4][11] = ink
    rows[9][2] = ink
    png("resources/swap.png", rows, alpha=True)


def program_icon():
    # A speech bubble in the blue of the default scheme with a white "Q".
    size = 32
    rows = [[(0, 0, 0, 0)] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            inside = (x - 15.5) ** 2 / 15.0 ** 2 + (y - 13.5) ** 2 / 12.5 ** 2 <= 1.0
            tail = 18 <= y <= 30 and 6 <= x <= 12 and x - 6 <= (30 - y) * 0.5
            if inside or tail:
                shade = 150 + y * 2
                rows[y][x] = (40, 90, min(255, shade), 255)
    for y in range(size):
        for x in range(size):
            r = ((x - 15.5) ** 2 + (y - 13.5) ** 2) ** 0.5
            if 5.0 <= r <= 7.5 or (17 <= x <= 22 and 17 <= y <= 22 and abs((x - 17) - (y - 17)) <= 1):
                rows[y][x] = (255, 255, 255, 255)
    png("resources/quillory.png", rows, alpha=True)


if __name__ == "__main__":
    auto_flag()
    swap_picture()
    program_icon()
