#!/usr/bin/env python3
"""Draws the About picture (bitmap 141, 76 x 94, and twice that for high-DPI
screens): a pomander, an orange studded with cloves, tied with a ribbon.
Writes palette PNGs beside this script using only the standard library. (The
program's icon is pomander.svg; the build makes its PNGs.)

Run it again after changing a colour or a shape; the PNGs are committed."""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

BACKGROUND = (0, 0, 0, 0)
ORANGE_DARK = (196, 92, 10, 255)
ORANGE = (240, 140, 30, 255)
ORANGE_LIGHT = (255, 190, 90, 255)
CLOVE = (70, 38, 20, 255)
RIBBON = (150, 30, 60, 255)
RIBBON_LIGHT = (205, 70, 100, 255)
LEAF = (60, 130, 50, 255)


def write_png(path, width, height, pixels, palette):
    """pixels: rows of palette indexes; palette: list of RGBA tuples."""
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)
    plte = b"".join(bytes(c[:3]) for c in palette)
    trns = bytes(c[3] for c in palette)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
    png += chunk(b"PLTE", plte)
    if any(a != 255 for a in trns):
        png += chunk(b"tRNS", trns)
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def draw_pomander(width, height, background, cx, cy, r, ribbon_top):
    """Returns a width x height grid of RGBA colours."""
    grid = [[background for _ in range(width)] for _ in range(height)]
    light_x, light_y = cx - r * 0.45, cy - r * 0.45
    for y in range(height):
        for x in range(width):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            d = math.hypot(dx, dy)
            if d > r:
                continue
            shade = math.hypot(x + 0.5 - light_x, y + 0.5 - light_y) / (r * 1.6)
            colour = ORANGE_LIGHT if shade < 0.35 else ORANGE if shade < 0.8 else ORANGE_DARK
            # The ribbon: a band down the middle and one across.
            band = max(1.0, r * 0.16)
            if abs(dx) < band or abs(dy) < band:
                colour = RIBBON_LIGHT if (dx < 0 or dy < 0) and shade < 0.7 else RIBBON
            grid[y][x] = colour
    # Cloves in rings between the ribbon bands.
    step = max(3, int(r / 2.6))
    for gy in range(int(cy - r), int(cy + r) + 1, step):
        for gx in range(int(cx - r), int(cx + r) + 1, step):
            dx, dy = gx + 0.5 - cx, gy + 0.5 - cy
            if math.hypot(dx, dy) > r * 0.82 or abs(dx) < r * 0.3 or abs(dy) < r * 0.3:
                continue
            size = 1 if r < 12 else 2
            for yy in range(gy, gy + size):
                for xx in range(gx, gx + size):
                    if 0 <= xx < width and 0 <= yy < height:
                        grid[yy][xx] = CLOVE
    # A bow and a loop of ribbon on top.
    top = int(cy - r)
    for y in range(ribbon_top, top + 1):
        for x in range(width):
            if abs(x + 0.5 - cx) < max(1.0, r * 0.12):
                grid[y][x] = RIBBON
    bow = max(1, int(r * 0.35))
    for y in range(top - bow, top + 1):
        for x in range(width):
            dx = x + 0.5 - cx
            if 0 < abs(dx) < bow * 1.6 and abs(y - (top - bow / 2)) < bow / 2 + 0.5 - abs(dx) / (bow * 3.2):
                grid[y][x] = RIBBON_LIGHT if dx < 0 else RIBBON
    leaf_y = top + max(1, int(r * 0.15))
    for x in range(int(cx + r * 0.2), int(cx + r * 0.55)):
        if 0 <= leaf_y < height:
            grid[leaf_y][x] = LEAF
    return grid


def save(name, grid):
    height, width = len(grid), len(grid[0])
    palette = []
    index = {}
    rows = []
    for row in grid:
        out = []
        for colour in row:
            if colour not in index:
                index[colour] = len(palette)
                palette.append(colour)
            out.append(index[colour])
        rows.append(out)
    assert len(palette) <= 256
    write_png(os.path.join(HERE, name), width, height, rows, palette)


# Drawn on nothing: the window's own background shows around it, light or dark.
save("bitmap141.png", draw_pomander(76, 94, BACKGROUND, 38, 56, 30, 6))
save("bitmap141@2x.png", draw_pomander(152, 188, BACKGROUND, 76, 112, 60, 12))
