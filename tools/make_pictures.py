#!/usr/bin/env python3
"""Draws the module's two pictures and writes them as 8-bit palette PNGs.

  default_bg.png  32 x 32, with transparency: a dark grey box in a light olive
                  frame with a grey outline, over a soft shadow.
  preview.png     640 x 480: a fighting game's battle screen (sky, mountains,
                  an arena floor, two fighters, life bars and a round timer).

Only the standard library is used. Usage: make_pictures.py DEFAULT_BG PREVIEW
"""
import math
import struct
import sys
import zlib


class Canvas:
    """RGBA pixels, written out with a palette of the colours used."""

    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.px = [fill] * (width * height)

    def put(self, x, y, color):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.px[y * self.width + x] = color

    def rect(self, x0, y0, x1, y1, color):
        """Fills x0 <= x < x1, y0 <= y < y1."""
        for y in range(max(0, y0), min(self.height, y1)):
            row = y * self.width
            for x in range(max(0, x0), min(self.width, x1)):
                self.px[row + x] = color

    def frame(self, x0, y0, x1, y1, color, thickness=1):
        t = thickness
        self.rect(x0, y0, x1, y0 + t, color)
        self.rect(x0, y1 - t, x1, y1, color)
        self.rect(x0, y0, x0 + t, y1, color)
        self.rect(x1 - t, y0, x1, y1, color)

    def shape(self, x0, y0, x1, y1, inside, color):
        """Fills the pixels of a box whose centres satisfy inside(x, y)."""
        for y in range(max(0, int(y0)), min(self.height, int(y1) + 1)):
            row = y * self.width
            for x in range(max(0, int(x0)), min(self.width, int(x1) + 1)):
                if inside(x + 0.5, y + 0.5):
                    self.px[row + x] = color

    def ellipse(self, cx, cy, rx, ry, color):
        self.shape(cx - rx, cy - ry, cx + rx, cy + ry,
                   lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0, color)

    def capsule(self, a, b, r, color):
        """A segment from a to b, r pixels thick on each side, with round ends."""
        (ax, ay), (bx, by) = a, b
        dx, dy = bx - ax, by - ay
        ll = dx * dx + dy * dy or 1e-9

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / ll))
            ex, ey = ax + t * dx - x, ay + t * dy - y
            return ex * ex + ey * ey <= r * r
        self.shape(min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r, inside, color)

    def polygon(self, points, color):
        """Even-odd fill of a closed polygon, one scan line per pixel row."""
        ys = [p[1] for p in points]
        for y in range(max(0, int(min(ys))), min(self.height, int(max(ys)) + 1)):
            sy = y + 0.5
            xs = []
            for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
                if (y0 <= sy < y1) or (y1 <= sy < y0):
                    xs.append(x0 + (sy - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for k in range(0, len(xs) - 1, 2):
                for x in range(max(0, math.ceil(xs[k] - 0.5)), min(self.width, math.ceil(xs[k + 1] - 0.5))):
                    self.px[y * self.width + x] = color

    def png(self):
        colors = sorted(set(self.px), key=lambda c: (c[3] == 255, c))
        if len(colors) > 256:
            raise ValueError('%d colours do not fit a palette' % len(colors))
        index = {c: k for k, c in enumerate(colors)}
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)  # no filter
            raw += bytes(index[c] for c in self.px[y * self.width:(y + 1) * self.width])
        chunks = [(b'IHDR', struct.pack('>IIBBBBB', self.width, self.height, 8, 3, 0, 0, 0)),
                  (b'PLTE', b''.join(bytes(c[:3]) for c in colors))]
        alphas = bytes(c[3] for c in colors if c[3] != 255)
        if alphas:
            chunks.append((b'tRNS', alphas))
        chunks += [(b'IDAT', zlib.compress(bytes(raw), 9)), (b'IEND', b'')]
        out = bytearray(b'\x89PNG\r\n\x1a\n')
        for tag, body in chunks:
            out += struct.pack('>I', len(body)) + tag + body
            out += struct.pack('>I', zlib.crc32(tag + body) & 0xFFFFFFFF)
        return bytes(out)


def rgb(hex_text, alpha=255):
    v = int(hex_text, 16)
    return (v >> 16, (v >> 8) & 0xFF, v & 0xFF, alpha)


def mix(a, b, t):
    return tuple(round(a[k] + (b[k] - a[k]) * t) for k in range(3)) + (255,)


def default_bg():
    c = Canvas(32, 32)
    # Soft shadow: the box's square moved down and right, fading over 3 pixels.
    sx0, sy0, sx1, sy1 = 4.0, 4.0, 28.0, 28.0
    for y in range(32):
        for x in range(32):
            dx = max(sx0 - (x + 0.5), 0, (x + 0.5) - sx1)
            dy = max(sy0 - (y + 0.5), 0, (y + 0.5) - sy1)
            a = max(0.0, 1.0 - math.hypot(dx, dy) / 3.5)
            if a > 0:
                c.put(x, y, (0, 0, 0, 30 * int(math.ceil(a * 4))))
    # The box: grey outline, light olive frame, dark grey inside.
    c.rect(0, 0, 28, 28, rgb('8a8a84'))
    c.rect(1, 1, 27, 27, rgb('c3c283'))
    c.rect(2, 2, 26, 3, rgb('d6d59c'))       # light edge along the frame's top
    c.rect(4, 4, 24, 24, rgb('34342f'))
    c.frame(4, 4, 24, 24, rgb('7d7c4e'))     # the frame's inner bevel
    return c


def sky_color(t):
    stops = [(0.0, rgb('16204a')), (0.45, rgb('3c3f7c')), (0.75, rgb('a4607a')), (1.0, rgb('f0a868'))]
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            return mix(c0, c1, (t - t0) / (t1 - t0))
    return stops[-1][1]


def ridge(x, base, parts):
    return base - sum(a * math.sin(x * f + p) for a, f, p in parts)


def fighter(c, x, ground, facing, body, rim):
    """A fighter in a guard stance; facing is +1 (looking right) or -1."""
    def at(dx, dy):
        return (x + facing * dx, ground - dy)
    hip = at(0, 88)
    chest = at(8, 138)
    neck = at(12, 152)
    # Legs: the front one bent forward, the back one stretched behind.
    knee_f, foot_f = at(30, 48), at(40, 2)
    knee_b, foot_b = at(-22, 46), at(-40, 2)
    # Arms: the front fist held out, the back one guarding the chin.
    shoulder_f, elbow_f, fist_f = at(16, 138), at(42, 118), at(64, 132)
    shoulder_b, elbow_b, fist_b = at(0, 136), at(14, 110), at(26, 142)
    for a, b, r in ((hip, knee_b, 10), (knee_b, foot_b, 8), (shoulder_b, elbow_b, 7), (elbow_b, fist_b, 6)):
        c.capsule(a, b, r + 2, rim)
        c.capsule(a, b, r, body)
    c.capsule(hip, chest, 19, body)                 # torso
    c.capsule(at(-6, 96), at(10, 96), 15, body)     # hips
    c.capsule(neck, at(14, 162), 6, body)
    c.ellipse(*at(16, 174), 12, 14, body)           # head
    c.capsule(at(6, 176), at(-10, 184), 3, body)    # headband ends
    for a, b, r in ((hip, knee_f, 11), (knee_f, foot_f, 9), (shoulder_f, elbow_f, 8), (elbow_f, fist_f, 7)):
        c.capsule(a, b, r, body)
    c.ellipse(*fist_f, 9, 8, body)
    c.ellipse(*fist_b, 8, 8, body)
    c.capsule(foot_f, at(52, 2), 5, body)
    c.capsule(foot_b, at(-30, 2), 5, body)


SEGMENTS = {  # seven-segment digits: a b c d e f g
    0: 'abcdef', 1: 'bc', 2: 'abdeg', 3: 'abcdg', 4: 'bcfg',
    5: 'acdfg', 6: 'acdefg', 7: 'abc', 8: 'abcdefg', 9: 'abcdfg',
}


def digit(c, x, y, w, h, t, value, color):
    half = h // 2
    bars = {
        'a': (x, y, x + w, y + t), 'g': (x, y + half - t // 2, x + w, y + half + (t + 1) // 2),
        'd': (x, y + h - t, x + w, y + h),
        'f': (x, y, x + t, y + half), 'b': (x + w - t, y, x + w, y + half),
        'e': (x, y + half, x + t, y + h), 'c': (x + w - t, y + half, x + w, y + h),
    }
    for s in SEGMENTS[value]:
        c.rect(*bars[s], color)


def life_bar(c, x0, x1, y0, y1, fraction, from_right):
    outline, lost = rgb('101014'), rgb('5a1c22')
    fill_top, fill_low = rgb('f6dc54'), rgb('d8a22c')
    c.rect(x0 - 3, y0 - 3, x1 + 3, y1 + 3, outline)
    c.rect(x0 - 1, y0 - 1, x1 + 1, y1 + 1, rgb('b8b8c0'))
    c.rect(x0, y0, x1, y1, lost)
    width = int((x1 - x0) * fraction)
    fx0, fx1 = (x1 - width, x1) if from_right else (x0, x0 + width)
    mid = (y0 + y1) // 2
    c.rect(fx0, y0, fx1, mid, fill_top)
    c.rect(fx0, mid, fx1, y1, fill_low)
    c.rect(fx0, y0, fx1, y0 + 2, rgb('fff4b0'))


def round_marks(c, xs, y, won):
    for k, x in enumerate(xs):
        c.ellipse(x, y, 6, 6, rgb('101014'))
        c.ellipse(x, y, 4, 4, rgb('f0c040') if k < won else rgb('3a3a44'))


def preview():
    w, h = 640, 480
    horizon = 300
    c = Canvas(w, h)
    for y in range(horizon):
        c.rect(0, y, w, y + 1, sky_color(round(y / horizon * 40) / 40))
    c.ellipse(470, 258, 44, 44, rgb('f8d890'))
    c.ellipse(470, 258, 36, 36, rgb('fce8b0'))
    far = [(x, ridge(x, 250, ((28, 0.011, 0.4), (14, 0.029, 2.1), (6, 0.071, 0.7)))) for x in range(0, w + 8, 8)]
    c.polygon(far + [(w, horizon), (0, horizon)], rgb('4a3f70'))
    near = [(x, ridge(x, 282, ((18, 0.017, 1.3), (9, 0.043, 0.2), (4, 0.11, 2.9)))) for x in range(0, w + 8, 8)]
    c.polygon(near + [(w, horizon), (0, horizon)], rgb('2c2a4c'))
    # The arena floor: stone slabs seen in perspective, darker towards the viewer.
    floor_top = horizon
    bands = 12
    for k in range(bands):
        y0 = floor_top + int((h - floor_top) * (k / bands) ** 1.6)
        y1 = floor_top + int((h - floor_top) * ((k + 1) / bands) ** 1.6)
        c.rect(0, y0, w, y1, mix(rgb('8a7058'), rgb('463628'), k / (bands - 1)))
        c.rect(0, y1 - 1, w, y1, rgb('3a2c20'))
    c.rect(0, floor_top, w, floor_top + 2, rgb('b09070'))
    vx, vy = 320, 210
    for k in range(-12, 13):
        bx = 320 + k * 70
        top_t = (floor_top - vy) / (h - vy)
        c.polygon([(vx + (bx - vx) * top_t - 0.6, floor_top + 2), (vx + (bx - vx) * top_t + 0.6, floor_top + 2),
                   (bx + 1.5, h), (bx - 1.5, h)], rgb('3a2c20'))
    # Shadows under the fighters, then the fighters facing each other.
    c.ellipse(222, 426, 62, 9, rgb('2a2018'))
    c.ellipse(418, 426, 62, 9, rgb('2a2018'))
    fighter(c, 206, 428, +1, rgb('141420'), rgb('2a3050'))
    fighter(c, 434, 428, -1, rgb('22101a'), rgb('502838'))
    # Life bars meeting at the round timer, and the rounds each side has won.
    life_bar(c, 24, 282, 22, 40, 0.78, True)
    life_bar(c, 358, 616, 22, 40, 0.46, False)
    round_marks(c, (270, 254), 56, 1)
    round_marks(c, (370, 386), 56, 0)
    c.rect(292, 10, 348, 60, rgb('101014'))
    c.rect(295, 13, 345, 57, rgb('2a2a38'))
    c.frame(295, 13, 345, 57, rgb('b8b8c0'))
    digit(c, 300, 18, 18, 34, 5, 5, rgb('f8f0d0'))
    digit(c, 322, 18, 18, 34, 5, 8, rgb('f8f0d0'))
    return c


def main(argv):
    if len(argv) != 3:
        sys.stderr.write('usage: make_pictures.py DEFAULT_BG PREVIEW\n')
        return 2
    for path, picture in ((argv[1], default_bg()), (argv[2], preview())):
        with open(path, 'wb') as f:
            f.write(picture.png())
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
