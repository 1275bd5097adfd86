#!/usr/bin/env python3
"""Draws the two pictures of our own: the flag of automatic detection
(resources/flags/AUTO.png, 16 x 11) and the swap picture (resources/swap.png,
14 x 14, transparent background). The country flags come from Debian's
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


if __name__ == "__main__":
    auto_flag()
    swap_picture()
