#!/usr/bin/env python3
"""Draws the launcher's pictures, pixel by pixel, into launcher/art/.

    ferrogate.ico       application icon: 32x32 and 16x16, 16 colours
    setup-picture.bmp   setup picture: 118x238, 16 colours, a globe wired to a computer
    family-logo.ico     logo strip: 74x12, 256 colours, the product family's name

Standard library only, and deterministic: running it again gives the same bytes.
The generated files are kept in the repository, so the build does not need Python.
"""

import math
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'launcher', 'art')

# The standard 16-colour palette, in its usual order.
VGA = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)

BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def dither(x, y, level, low, high):
    """Ordered dither between two palette colours; level 0.0 gives low, 1.0 high."""
    return high if level * 16 > BAYER4[y % 4][x % 4] + 0.5 else low


class Canvas:
    def __init__(self, width, height, fill=0):
        self.width, self.height = width, height
        self.pixels = [[fill] * width for _ in range(height)]
        self.opaque = [[True] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour
            self.opaque[y][x] = True

    def clear(self, x, y):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.opaque[y][x] = False

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def bevel(self, x0, y0, x1, y1, face, light=WHITE, shadow=GRAY, dark=BLACK):
        """A raised box: light edges top and left, shadow and dark edges bottom and right."""
        self.rect(x0, y0, x1, y1, face)
        for x in range(x0, x1 + 1):
            self.put(x, y0, light)
            self.put(x, y1, dark)
            self.put(x, y1 - 1, shadow)
        for y in range(y0, y1 + 1):
            self.put(x0, y, light)
            self.put(x1, y, dark)
            self.put(x1 - 1, y, shadow)
        self.put(x1, y0, dark)
        self.put(x0, y1, dark)

    def sunken(self, x0, y0, x1, y1, face):
        self.rect(x0, y0, x1, y1, face)
        for x in range(x0, x1 + 1):
            self.put(x, y0, GRAY)
            self.put(x, y1, WHITE)
        for y in range(y0, y1 + 1):
            self.put(x0, y, GRAY)
            self.put(x1, y, WHITE)

    def dot(self, x, y, radius, colour):
        r2 = radius * radius
        for py in range(int(y - radius) - 1, int(y + radius) + 2):
            for px in range(int(x - radius) - 1, int(x + radius) + 2):
                if (px - x) ** 2 + (py - y) ** 2 <= r2:
                    self.put(px, py, colour)


def land(lon, lat):
    """Deterministic continents: a few smooth blobs on the sphere, wrapped in longitude."""
    blobs = [(-1.9, 0.55, 0.75), (-1.5, -0.35, 0.55), (-1.05, 0.15, 0.35), (0.25, 0.75, 0.6),
             (0.35, 0.05, 0.55), (0.45, -0.45, 0.45), (1.45, 0.55, 0.7), (2.1, -0.55, 0.4),
             (1.2, 0.15, 0.3)]
    value = 0.0
    for blon, blat, size in blobs:
        dlon = (lon - blon + math.pi) % (2 * math.pi) - math.pi
        d2 = (dlon * math.cos(lat)) ** 2 + (lat - blat) ** 2
        value += math.exp(-d2 / (size * size * 0.35))
    value += 0.18 * math.sin(5 * lon + 2 * lat) * math.cos(3 * lat - lon)
    return value > 0.62


def globe(canvas, cx, cy, radius, spin=0.35, grid=True, outline=BLACK):
    """A shaded globe lit from the upper left: oceans, continents, a grid and a rim."""
    tilt = 0.35
    for py in range(int(cy - radius) - 1, int(cy + radius) + 2):
        for px in range(int(cx - radius) - 1, int(cx + radius) + 2):
            nx = (px + 0.5 - cx) / radius
            ny = (py + 0.5 - cy) / radius
            r2 = nx * nx + ny * ny
            if r2 > 1.0:
                continue
            nz = math.sqrt(1.0 - r2)
            light = max(0.0, -0.55 * nx - 0.6 * ny + 0.58 * nz)
            # Undo the axial tilt, then read latitude and longitude.
            y2 = ny * math.cos(tilt) - nz * math.sin(tilt)
            z2 = ny * math.sin(tilt) + nz * math.cos(tilt)
            lat = -math.asin(max(-1.0, min(1.0, y2)))
            lon = math.atan2(nx, z2) + spin
            if land(lon, lat):
                colour = dither(px, py, min(1.0, light * 1.3), GREEN, LIME)
                if light < 0.2:
                    colour = dither(px, py, light * 5, OLIVE, GREEN)
            else:
                colour = dither(px, py, min(1.0, light * 1.4), NAVY, BLUE)
                if light > 0.72:
                    colour = dither(px, py, (light - 0.72) * 3, BLUE, AQUA)
            if grid and radius >= 12:
                step = math.pi / 6
                near_lon = abs(((lon + step / 2) % step) - step / 2) * math.cos(lat) * radius
                near_lat = abs(((lat + step / 2) % step) - step / 2) * radius
                if (near_lon < 0.45 or near_lat < 0.45) and light > 0.05:
                    colour = TEAL if colour in (NAVY, BLUE) else colour
            canvas.put(px, py, colour)
    # Highlight and rim.
    hx, hy = cx - radius * 0.42, cy - radius * 0.45
    if radius >= 12:
        canvas.dot(hx, hy, radius * 0.07, WHITE)
    for step in range(int(2 * math.pi * radius * 2)):
        angle = step / (2 * radius)
        canvas.put(int(round(cx - 0.5 + math.cos(angle) * (radius + 0.2))),
                   int(round(cy - 0.5 + math.sin(angle) * (radius + 0.2))), outline)


def cable(canvas, points, colour, shade, width=2):
    """A cable through the given points, drawn as short thick segments with a shaded side."""
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        length = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(int(length * 2) + 1):
            t = i / (length * 2)
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            for w in range(width):
                canvas.put(int(x) + w, int(y), colour if w < width - 1 else shade)
            canvas.put(int(x) - 1, int(y), BLACK)
            canvas.put(int(x) + width, int(y), BLACK)


def wave(x0, y0, y1, amplitude, turns):
    steps = max(8, (y1 - y0))
    return [(x0 + amplitude * math.sin(turns * math.pi * i / steps), y0 + (y1 - y0) * i / steps)
            for i in range(steps + 1)]


def computer(canvas, x0, y0, x1, y1, detail=True):
    """A monitor on a desktop case, with a keyboard when there is room."""
    width = x1 - x0
    monitor_bottom = y0 + (y1 - y0) * 56 // 100
    canvas.bevel(x0 + width // 8, y0, x1 - width // 8, monitor_bottom, SILVER)
    sx0, sy0 = x0 + width // 8 + 4, y0 + 4
    sx1, sy1 = x1 - width // 8 - 4, monitor_bottom - 5
    canvas.sunken(sx0 - 1, sy0 - 1, sx1 + 1, sy1 + 1, BLACK)
    for y in range(sy0, sy1 + 1):
        for x in range(sx0, sx1 + 1):
            canvas.put(x, y, dither(x, y, (y - sy0) / max(1, sy1 - sy0), TEAL, NAVY))
    if detail:
        # A small globe and a few lines of text on the screen.
        r = (sy1 - sy0) // 3
        globe(canvas, sx0 + r + 4, sy0 + r + 4, r, spin=1.2, grid=False, outline=NAVY)
        for row in range(3):
            y = sy0 + 4 + row * 4
            canvas.rect(sx0 + 2 * r + 9, y, sx1 - 4 - row * 6, y + 1, AQUA)
        canvas.rect(sx0 + 3, sy1 - 5, sx1 - 3, sy1 - 3, GRAY)
        canvas.rect(sx0 + 3, sy1 - 5, sx0 + (sx1 - sx0) * 2 // 3, sy1 - 3, LIME)
    case_top = monitor_bottom + 3
    case_bottom = case_top + max(5, (y1 - y0) * 17 // 100)
    canvas.rect(x0 + width // 3, monitor_bottom + 1, x1 - width // 3, case_top - 1, GRAY)
    canvas.bevel(x0, case_top, x1, case_bottom, SILVER)
    slot_y = case_top + (case_bottom - case_top) // 2
    canvas.rect(x1 - width // 3, slot_y, x1 - 5, slot_y, BLACK)
    canvas.put(x0 + 4, slot_y, LIME)
    if detail:
        canvas.put(x0 + 7, slot_y, YELLOW)
        kb_top = case_bottom + 4
        canvas.bevel(x0 + 3, kb_top, x1 - 3, y1, SILVER)
        for row in range(2):
            for x in range(x0 + 7, x1 - 7, 4):
                canvas.rect(x, kb_top + 3 + row * 3, x + 2, kb_top + 3 + row * 3, GRAY)


def setup_picture():
    width, height = 118, 238
    canvas = Canvas(width, height)
    for y in range(height):
        t = y / (height - 1)
        for x in range(width):
            shade = t + 0.08 * math.sin(x / 9.0 + y / 23.0)
            canvas.put(x, y, dither(x, y, min(1.0, max(0.0, shade * 1.15)), BLUE, NAVY)
                       if shade < 0.55 else
                       dither(x, y, min(1.0, (shade - 0.55) * 2.4), NAVY, BLACK))
    # Stars in the upper sky.
    seed = 12345
    for _ in range(38):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        x = seed % width
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        y = seed % 120
        canvas.put(x, y, WHITE if seed % 3 else AQUA)
    globe(canvas, 59, 58, 42)
    # The wire leaves the globe's south pole and runs down into the computer.
    canvas.rect(54, 99, 64, 103, GRAY)
    canvas.bevel(55, 99, 63, 104, SILVER)
    cable(canvas, wave(58, 105, 150, 9, 2), YELLOW, OLIVE, width=3)
    canvas.bevel(53, 148, 65, 153, SILVER)
    computer(canvas, 10, 152, 108, 232)
    return canvas


def icon_computer(canvas, x0, y0, x1, y1, inset):
    """A monitor with a lit screen above a flat case, sized for an icon."""
    case_height = max(2, (y1 - y0) // 5)
    monitor_bottom = y1 - case_height - 2
    canvas.bevel(x0, y0, x1, monitor_bottom, SILVER)
    sx0, sy0, sx1, sy1 = x0 + inset, y0 + inset, x1 - inset - 1, monitor_bottom - inset - 1
    canvas.rect(sx0 - 1, sy0 - 1, sx1 + 1, sy1 + 1, BLACK)
    for y in range(sy0, sy1 + 1):
        for x in range(sx0, sx1 + 1):
            canvas.put(x, y, dither(x, y, (y - sy0) / max(1, sy1 - sy0), AQUA, TEAL))
    if sy1 - sy0 >= 5:
        canvas.rect(sx0 + 2, sy0 + 2, sx1 - 3, sy0 + 2, WHITE)
        canvas.rect(sx0 + 2, sy0 + 4, sx1 - 5, sy0 + 4, WHITE)
    mid = (x0 + x1) // 2
    canvas.rect(mid - 2, monitor_bottom + 1, mid + 2, monitor_bottom + 1, GRAY)
    canvas.bevel(x0 - 1, y1 - case_height, x1, y1, SILVER)
    if case_height >= 3:
        canvas.put(x0 + 2, y1 - case_height + 2, LIME)


def app_icon(size):
    canvas = Canvas(size, size)
    for y in range(size):
        for x in range(size):
            canvas.clear(x, y)
    if size >= 32:
        icon_computer(canvas, 13, 11, 31, 31, 3)
        cable(canvas, [(8, 18), (8, 24), (12, 27)], YELLOW, OLIVE, width=2)
        globe(canvas, 9, 9, 8.6, grid=True)
    else:
        icon_computer(canvas, 7, 5, 15, 15, 2)
        globe(canvas, 5, 5, 4.8, grid=False)
    return canvas


FONT = {
    'T': ['11111', '00100', '00100', '00100', '00100', '00100', '00100'],
    'A': ['01110', '10001', '10001', '11111', '10001', '10001', '10001'],
    'R': ['11110', '10001', '10001', '11110', '10100', '10010', '10001'],
    'N': ['10001', '11001', '10101', '10011', '10001', '10001', '10001'],
    'W': ['10001', '10001', '10001', '10101', '10101', '10101', '01010'],
    'E': ['11111', '10000', '10000', '11110', '10000', '10000', '11111'],
    'L': ['10000', '10000', '10000', '10000', '10000', '10000', '11111'],
    '3': ['11110', '00001', '00001', '01110', '00001', '00001', '11110'],
    '2': ['01110', '10001', '00001', '00010', '00100', '01000', '11111'],
}


def logo_strip():
    """The family name in white on a blue bar, with a small globe at its left end."""
    width, height = 74, 12
    palette = [(0, 0, 0)] * 256
    # 16-63: bar gradient, 64-79: greys, 80+: the 16 standard colours for the globe.
    for i in range(48):
        t = i / 47
        palette[16 + i] = (int(0x10 + 0x10 * t), int(0x28 + 0x50 * t), int(0x70 + 0x8F * t))
    for i in range(16):
        palette[64 + i] = (i * 17, i * 17, i * 17)
    for i, rgb in enumerate(VGA):
        palette[80 + i] = rgb
    palette[255] = (0xFF, 0xFF, 0xFF)
    canvas = Canvas(width, height)
    for y in range(height):
        for x in range(width):
            # Lighter toward the top and toward the right.
            t = 0.55 * (1 - y / (height - 1)) + 0.45 * (x / (width - 1))
            canvas.put(x, y, 16 + int(round(t * 47)))
    for x, y in [(0, 0), (1, 0), (0, 1), (width - 1, 0), (width - 2, 0), (width - 1, 1),
                 (0, height - 1), (1, height - 1), (0, height - 2), (width - 1, height - 1),
                 (width - 2, height - 1), (width - 1, height - 2)]:
        canvas.clear(x, y)
    small = Canvas(12, 12)
    globe(small, 6.5, 6, 4.8, grid=False, outline=BLACK)
    for y in range(12):
        for x in range(12):
            if small.pixels[y][x] != 0 or (x - 6.5) ** 2 + (y - 6) ** 2 <= 25:
                canvas.put(x, y, 80 + small.pixels[y][x])
    x = 14
    for letter in "TARNWELL32":
        rows = FONT[letter]
        for ry, row in enumerate(rows):
            for rx, bit in enumerate(row):
                if bit == '1':
                    canvas.put(x + rx + 1, 3 + ry, 64 + 3)  # shadow
        for ry, row in enumerate(rows):
            for rx, bit in enumerate(row):
                if bit == '1':
                    canvas.put(x + rx, 2 + ry, 255)
        x += 6
    return canvas, palette


def dib(canvas, bits, palette, with_mask):
    """BITMAPINFOHEADER, palette and bottom-up rows; for icons the height is doubled and
    the AND mask follows."""
    width, height = canvas.width, canvas.height
    stride = ((width * bits + 31) // 32) * 4
    xor = bytearray()
    for y in reversed(range(height)):
        row = bytearray(stride)
        for x in range(width):
            index = canvas.pixels[y][x] if canvas.opaque[y][x] else 0
            if bits == 4:
                row[x // 2] |= index << (4 if x % 2 == 0 else 0)
            else:
                row[x] = index
        xor += row
    mask = bytearray()
    if with_mask:
        mask_stride = ((width + 31) // 32) * 4
        for y in reversed(range(height)):
            row = bytearray(mask_stride)
            for x in range(width):
                if not canvas.opaque[y][x]:
                    row[x // 8] |= 0x80 >> (x % 8)
            mask += row
    header = struct.pack('<IiiHHIIiiII', 40, width, height * (2 if with_mask else 1), 1, bits, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    colours = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in palette)
    return header + colours + bytes(xor) + bytes(mask)


def write_icon(path, images):
    """images: list of (canvas, bits, palette)."""
    blobs = [dib(canvas, bits, palette, True) for canvas, bits, palette in images]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (canvas, bits, palette), blob in zip(images, blobs):
        out += struct.pack('<BBBBHHII', canvas.width % 256, canvas.height % 256,
                           len(palette) if len(palette) < 256 else 0, 0, 1, bits, len(blob),
                           offset)
        offset += len(blob)
    with open(path, 'wb') as f:
        f.write(out + b''.join(blobs))


def write_bitmap(path, canvas):
    blob = dib(canvas, 4, VGA, False)
    header = struct.pack('<2sIHHI', b'BM', 14 + len(blob), 0, 0, 14 + 40 + 4 * 16)
    with open(path, 'wb') as f:
        f.write(header + blob)


def main():
    write_icon(os.path.join(HERE, 'ferrogate.ico'),
               [(app_icon(32), 4, VGA), (app_icon(16), 4, VGA)])
    write_bitmap(os.path.join(HERE, 'setup-picture.bmp'), setup_picture())
    logo, palette = logo_strip()
    write_icon(os.path.join(HERE, 'family-logo.ico'), [(logo, 8, palette)])


if __name__ == '__main__':
    main()
