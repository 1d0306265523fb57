#!/usr/bin/env python3
"""Draws the bundled demo's pictures into data/gfx/ (plain Python, PNG written with zlib).

  logo.png     512 x 128 RGBA  the name VELMORA in glowing cyan-to-magenta strokes
  glow.png     128 x 128 RGBA  a soft white particle; tint it with glColor4f
  sparkle.png  128 x 128 RGBA  a four-pointed white star with a bright core
  nebula.png   512 x 512 RGB   deep-space clouds and stars; tiles seamlessly
  tiles.png    256 x 256 RGB   bevelled metal panels with light strips; tiles seamlessly

Every picture comes from fixed seeds, so running it again gives the same files.
Usage: tools/make_pictures.py [output folder]
"""
import math
import os
import struct
import sys
import zlib


def write_png(path, width, height, channels, pixels):
    """pixels: bytes of width * height * channels, top row first."""
    colour_type = {3: 2, 4: 6}[channels]
    stride = width * channels
    raw = bytearray()
    previous = bytes(stride)
    for y in range(height):
        row = pixels[y * stride:(y + 1) * stride]
        kind, filtered = min(filter_candidates(row, previous, channels), key=lambda c: sum(min(b, 256 - b) for b in c[1]))
        raw.append(kind)
        raw += filtered
        previous = row

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
                  chunk(b"IEND", b""))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def filter_candidates(row, previous, bpp):
    """The row under each PNG filter type; the writer keeps the one with the smallest residues."""
    n = len(row)
    left = bytes(bpp) + row[:n - bpp]
    up_left = bytes(bpp) + previous[:n - bpp]
    return [
        (0, bytes(row)),
        (1, bytes((row[i] - left[i]) & 255 for i in range(n))),
        (2, bytes((row[i] - previous[i]) & 255 for i in range(n))),
        (3, bytes((row[i] - ((left[i] + previous[i]) >> 1)) & 255 for i in range(n))),
        (4, bytes((row[i] - paeth(left[i], previous[i], up_left[i])) & 255 for i in range(n))),
    ]


def clamp(value, low=0.0, high=1.0):
    return low if value < low else high if value > high else value


def smoothstep(edge0, edge1, x):
    t = clamp((x - edge0) / (edge1 - edge0))
    return t * t * (3 - 2 * t)


def to_byte(value):
    return int(round(clamp(value) * 255))


def hash01(x, y, seed):
    """A repeatable pseudo-random number in [0, 1) for a lattice point."""
    h = (x * 374761393 + y * 668265263 + seed * 982451653) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFFFF) / float(0x1000000)


class TileableNoise:
    """Value noise whose lattice wraps around, so the picture tiles; fractal sums of octaves."""

    def __init__(self, seed, base_period, octaves):
        self.octaves = []
        period = base_period
        for octave in range(octaves):
            lattice = [[hash01(i, j, seed * 31 + octave) for i in range(period)] for j in range(period)]
            self.octaves.append((period, lattice, 0.5 ** octave))
            period *= 2
        self.norm = sum(weight for _, _, weight in self.octaves)

    def __call__(self, u, v):
        """u, v in [0, 1): fractal noise in [0, 1]."""
        total = 0.0
        for period, lattice, weight in self.octaves:
            x = u * period
            y = v * period
            i = int(x)
            j = int(y)
            fx = x - i
            fy = y - j
            fx = fx * fx * (3 - 2 * fx)
            fy = fy * fy * (3 - 2 * fy)
            i0 = i % period
            j0 = j % period
            i1 = (i + 1) % period
            j1 = (j + 1) % period
            top = lattice[j0][i0] + (lattice[j0][i1] - lattice[j0][i0]) * fx
            bottom = lattice[j1][i0] + (lattice[j1][i1] - lattice[j1][i0]) * fx
            total += weight * (top + (bottom - top) * fy)
        return total / self.norm


# Letters as polylines in a 4 x 6 box, y upwards.
def ellipse(cx, cy, rx, ry, steps=28):
    return [(cx + rx * math.cos(2 * math.pi * k / steps), cy + ry * math.sin(2 * math.pi * k / steps))
            for k in range(steps + 1)]


LETTERS = {
    "V": [[(0, 6), (2, 0), (4, 6)]],
    "E": [[(4, 6), (0, 6), (0, 0), (4, 0)], [(0, 3), (3, 3)]],
    "L": [[(0, 6), (0, 0), (4, 0)]],
    "M": [[(0, 0), (0, 6), (2, 2.6), (4, 6), (4, 0)]],
    "O": [ellipse(2, 3, 2, 3)],
    "R": [[(0, 0), (0, 6), (2.8, 6), (3.7, 5.6), (4, 4.5), (3.7, 3.4), (2.8, 3), (0, 3)], [(2.2, 3), (4, 0)]],
    "A": [[(0, 0), (2, 6), (4, 0)], [(0.8, 2.2), (3.2, 2.2)]],
}


def segment_distance(px, py, ax, ay, bx, by):
    dx = bx - ax
    dy = by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else clamp(((px - ax) * dx + (py - ay) * dy) / length2)
    ex = px - (ax + t * dx)
    ey = py - (ay + t * dy)
    return math.sqrt(ex * ex + ey * ey)


def make_logo(path):
    width, height = 512, 128
    text = "VELMORA"
    gap = 1.7
    units_wide = len(text) * 4 + (len(text) - 1) * gap
    unit = min((width - 44) / units_wide, (height - 44) / 6.0)
    left = (width - units_wide * unit) / 2
    bottom = (height - 6 * unit) / 2
    half_width = 0.5 * unit
    glow = 2.2 * unit
    segments = []  # (letter box left, right) and its segments in pixels
    for index, letter in enumerate(text):
        x0 = left + index * (4 + gap) * unit
        lines = []
        for line in LETTERS[letter]:
            points = [(x0 + x * unit, bottom + y * unit) for x, y in line]
            lines.extend(zip(points, points[1:]))
        segments.append((x0 - half_width - glow, x0 + 4 * unit + half_width + glow, lines))

    pixels = bytearray()
    for row in range(height):
        y = height - 1 - row + 0.5
        for column in range(width):
            x = column + 0.5
            distance = 1e9
            for box_left, box_right, lines in segments:
                if box_left <= x <= box_right:
                    for (ax, ay), (bx, by) in lines:
                        distance = min(distance, segment_distance(x, y, ax, ay, bx, by))
            # Cyan on the left to magenta on the right, lighter towards the top.
            t = x / width
            shade = 0.85 + 0.15 * (y - bottom) / (6 * unit)
            r = (0.25 + 0.75 * t) * shade
            g = (0.85 - 0.55 * t) * shade
            b = 1.0 * shade
            stroke = 1.0 - smoothstep(half_width - 1.0, half_width + 1.0, distance)
            core = 1.0 - smoothstep(0.0, half_width * 0.55, distance)
            halo = 0.6 * math.exp(-((max(distance - half_width, 0.0) / (glow * 0.45)) ** 2))
            alpha = max(stroke, halo * (1.0 - stroke))
            # The core is nearly white; the halo keeps the stroke's hue.
            r = r + (1 - r) * core * 0.7
            g = g + (1 - g) * core * 0.7
            b = b + (1 - b) * core * 0.7
            pixels += bytes((to_byte(r), to_byte(g), to_byte(b), to_byte(alpha)))
    write_png(path, width, height, 4, bytes(pixels))


def make_glow(path):
    size = 128
    pixels = bytearray()
    for row in range(size):
        for column in range(size):
            dx = (column + 0.5) / size * 2 - 1
            dy = (row + 0.5) / size * 2 - 1
            r = math.sqrt(dx * dx + dy * dy)
            alpha = 0.0 if r >= 1 else (1 - r) ** 2 * math.exp(-2.5 * r * r) * (1 + 0.6 * math.exp(-40 * r * r))
            pixels += bytes((255, 255, 255, to_byte(alpha)))
    write_png(path, size, size, 4, bytes(pixels))


def make_sparkle(path):
    size = 128
    pixels = bytearray()
    for row in range(size):
        for column in range(size):
            dx = (column + 0.5) / size * 2 - 1
            dy = (row + 0.5) / size * 2 - 1
            r = math.sqrt(dx * dx + dy * dy)
            fade = max(0.0, 1 - r) ** 1.5
            straight = math.exp(-abs(dy) * 60) * (1 - abs(dx)) ** 2 + math.exp(-abs(dx) * 60) * (1 - abs(dy)) ** 2
            u = (dx + dy) / math.sqrt(2)
            v = (dx - dy) / math.sqrt(2)
            diagonal = 0.35 * (math.exp(-abs(u) * 80) + math.exp(-abs(v) * 80)) * fade
            core = math.exp(-r * r * 60)
            halo = 0.25 * math.exp(-r * r * 8)
            alpha = clamp((straight + diagonal) * fade + core + halo * fade)
            pixels += bytes((255, 255, 255, to_byte(alpha)))
    write_png(path, size, size, 4, bytes(pixels))


def make_nebula(path):
    size = 512
    clouds = TileableNoise(seed=7, base_period=4, octaves=6)
    gas = TileableNoise(seed=19, base_period=4, octaves=5)
    pixels = bytearray()
    for row in range(size):
        v = row / size
        for column in range(size):
            u = column / size
            c = smoothstep(0.35, 0.8, clouds(u, v))
            g = smoothstep(0.45, 0.85, gas(u, v)) ** 2
            r = 0.02 + 0.50 * c + 0.10 * g
            gg = 0.02 + 0.12 * c + 0.45 * g
            b = 0.08 + 0.55 * c + 0.55 * g
            star = hash01(column, row, 99)
            if star > 0.9975:
                brightness = (star - 0.9975) / 0.0025
                r, gg, b = (max(r, 0.6 + 0.4 * brightness), max(gg, 0.6 + 0.4 * brightness), max(b, 0.75 + 0.25 * brightness))
            pixels += bytes((to_byte(r), to_byte(gg), to_byte(b)))
    write_png(path, size, size, 3, bytes(pixels))


def make_tiles(path):
    size = 256
    panel = 64
    grain = TileableNoise(seed=3, base_period=16, octaves=3)
    pixels = bytearray()
    for row in range(size):
        for column in range(size):
            px = column % panel
            py = row % panel
            index = (column // panel) + 4 * (row // panel)
            base = 0.30 + 0.08 * hash01(index, 0, 5)
            value = base + 0.10 * (grain(column / size, row / size) - 0.5)
            # Bevel: light from the upper left.
            if px < 3 or py < 3:
                value += 0.22
            elif px > panel - 4 or py > panel - 4:
                value -= 0.18
            # Rivets near the corners.
            for cx, cy in ((8, 8), (panel - 9, 8), (8, panel - 9), (panel - 9, panel - 9)):
                d = math.hypot(px - cx, py - cy)
                if d < 3:
                    value += 0.25 * (1 - d / 3)
            r = g = b = value
            # Every third panel carries a glowing strip.
            if index % 3 == 0 and 28 <= py <= 35 and 12 <= px <= panel - 13:
                strip = 1 - abs(py - 31.5) / 4
                r, g, b = r + 0.1 * strip, g + 0.6 * strip, b + 0.8 * strip
            pixels += bytes((to_byte(r), to_byte(g), to_byte(b * 1.08)))
    write_png(path, size, size, 3, bytes(pixels))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "gfx")
    os.makedirs(folder, exist_ok=True)
    for name, make in (("logo.png", make_logo), ("glow.png", make_glow), ("sparkle.png", make_sparkle),
                       ("nebula.png", make_nebula), ("tiles.png", make_tiles)):
        make(os.path.join(folder, name))
        print("made", os.path.join(folder, name))


if __name__ == "__main__":
    main()
