#!/usr/bin/env python3
"""Draw the horse pictures used by Мельтешок and write them into assets/.

Run from anywhere (plain Python 3, standard library only - no Pillow needed):

    python3 assets/make_assets.py            # (re)write horse.jpg and horse.ico
    python3 assets/make_assets.py --check    # verify the committed files' format
    python3 assets/make_assets.py --preview DIR
                                             # also write 8x enlarged PNGs to DIR

The horse is a vector silhouette (ellipses, tapered strokes and polygons
in a 73 x 57 design frame, y pointing down) that is rasterised here with
exact horizontal coverage and 16 sub-rows per pixel, so edges are
antialiased.  Both outputs are encoded byte for byte by this script:

* horse.jpg - 73 x 57 greyscale baseline JPEG in a JFIF 1.02 file, one
  quantisation table, the standard luminance Huffman tables, one scan,
  no restart markers, one 26-byte comment naming this tool.
* horse.ico - one 50 x 39, 8 bits per pixel image with a grey-ramp
  palette and an all-zero AND mask (3,426 bytes).

The output is deterministic: the same script always yields the same bytes.
"""

import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
JPG_PATH = os.path.join(HERE, "horse.jpg")
ICO_PATH = os.path.join(HERE, "horse.ico")

DESIGN_W, DESIGN_H = 73.0, 57.0
JPG_W, JPG_H = 73, 57
ICO_W, ICO_H = 50, 39

# Exactly 26 bytes; the COM segment is therefore 28 bytes long.
COMMENT = b"melteshok make_assets v1.0"
assert len(COMMENT) == 26
TARGET_JPG_SIZE = 1741


# ---------------------------------------------------------------------------
# Geometry: every shape becomes a closed polygon (list of (x, y)).
# ---------------------------------------------------------------------------

def ellipse(cx, cy, rx, ry, angle_deg=0.0, steps=48):
    a = math.radians(angle_deg)
    ca, sa = math.cos(a), math.sin(a)
    pts = []
    for i in range(steps):
        t = 2 * math.pi * i / steps
        x, y = rx * math.cos(t), ry * math.sin(t)
        pts.append((cx + x * ca - y * sa, cy + x * sa + y * ca))
    return pts


def circle(cx, cy, r, steps=32):
    return ellipse(cx, cy, r, r, 0.0, steps)


def capsule(p1, r1, p2, r2, steps=24):
    """Convex hull of two discs: a tapered stroke segment with round ends."""
    (x1, y1), (x2, y2) = p1, p2
    dx, dy = x2 - x1, y2 - y1
    d = math.hypot(dx, dy)
    if d <= abs(r1 - r2) + 1e-9:
        return circle(x1, y1, r1) if r1 >= r2 else circle(x2, y2, r2)
    base = math.atan2(dy, dx)
    alpha = math.acos((r1 - r2) / d)
    pts = []
    # Front arc around the second disc, back arc around the first.
    for i in range(steps + 1):
        t = base - alpha + 2 * alpha * i / steps
        pts.append((x2 + r2 * math.cos(t), y2 + r2 * math.sin(t)))
    for i in range(steps + 1):
        t = base + alpha + (2 * math.pi - 2 * alpha) * i / steps
        pts.append((x1 + r1 * math.cos(t), y1 + r1 * math.sin(t)))
    return pts


def stroke(points, widths):
    """A chain of tapered segments through points with given full widths."""
    polys = []
    for i in range(len(points) - 1):
        polys.append(capsule(points[i], widths[i] / 2.0,
                             points[i + 1], widths[i + 1] / 2.0))
    return polys


def bezier(p0, p1, p2, p3, steps=12):
    out = []
    for i in range(steps + 1):
        t = i / steps
        u = 1 - t
        out.append((u * u * u * p0[0] + 3 * u * u * t * p1[0]
                    + 3 * u * t * t * p2[0] + t * t * t * p3[0],
                    u * u * u * p0[1] + 3 * u * u * t * p1[1]
                    + 3 * u * t * t * p2[1] + t * t * t * p3[1]))
    return out


def tapered_curve(p0, p1, p2, p3, widths, steps=16):
    """A stroke along a cubic Bezier; widths are spread evenly along it."""
    pts = bezier(p0, p1, p2, p3, steps)
    ws = []
    for i in range(steps + 1):
        t = i / steps * (len(widths) - 1)
        k = min(int(t), len(widths) - 2)
        f = t - k
        ws.append(widths[k] * (1 - f) + widths[k + 1] * f)
    return stroke(pts, ws)


def smooth_outline(points, steps=8):
    """Closed Catmull-Rom spline through the given points."""
    n = len(points)
    out = []
    for i in range(n):
        p0, p1, p2, p3 = (points[(i - 1) % n], points[i],
                          points[(i + 1) % n], points[(i + 2) % n])
        for k in range(steps):
            t = k / steps
            t2, t3 = t * t, t * t * t
            out.append(tuple(
                0.5 * (2 * p1[j] + (-p0[j] + p2[j]) * t
                       + (2 * p0[j] - 5 * p1[j] + 4 * p2[j] - p3[j]) * t2
                       + (-p0[j] + 3 * p1[j] - 3 * p2[j] + p3[j]) * t3)
                for j in range(2)))
    return out


def horse_shapes():
    """The galloping horse, facing right, in the 73 x 57 design frame."""
    s = []
    # Head, neck and trunk as one smooth outline, clockwise from the poll.
    s.append(smooth_outline([
        (56.0, 6.0),                                 # poll
        (62.0, 8.5), (67.0, 11.5), (70.5, 14.0),     # face to nose
        (70.0, 16.8), (66.5, 17.6),                  # muzzle, chin
        (62.5, 16.5), (59.0, 16.5),                  # jaw to throat
        (56.5, 20.0), (55.0, 25.0), (53.5, 29.5),    # under the neck, chest
        (49.0, 32.5), (42.0, 33.5), (34.0, 32.5),    # girth, belly
        (28.0, 30.5), (23.0, 30.0),                  # flank, stifle
        (17.0, 26.0), (15.0, 21.0),                  # back of the thigh
        (19.0, 15.0), (26.0, 13.8),                  # rump, croup
        (36.0, 16.5), (44.0, 14.0),                  # back, withers
        (50.0, 9.5),                                 # crest of the neck
    ]))
    # Ears, pricked.
    s.append([(54.5, 8.0), (57.5, 6.5), (54.5, 1.0)])
    s.append([(56.5, 7.5), (59.0, 7.5), (58.0, 2.0)])
    # Front legs reaching forward: elbow, knee, fetlock, hoof.
    s += stroke([(50.0, 29.0), (58.0, 34.5), (65.5, 36.0), (69.5, 38.5)],
                [6.0, 3.4, 2.4, 3.2])
    s += stroke([(46.5, 30.0), (52.0, 39.0), (58.5, 43.0), (62.0, 46.5)],
                [6.0, 3.4, 2.4, 3.2])
    # Hind legs pushing back: thigh, hock, fetlock, hoof.
    s += stroke([(21.0, 24.0), (15.0, 31.0), (11.0, 35.5), (5.0, 41.0),
                 (3.0, 44.5)], [10.0, 6.0, 3.6, 2.4, 3.2])
    s += stroke([(25.0, 25.0), (20.0, 32.0), (15.5, 37.5), (14.0, 46.0),
                 (10.5, 50.0)], [10.0, 6.0, 3.6, 2.4, 3.2])
    # Tail streaming out to the left.
    s += tapered_curve((17.5, 17.5), (12.0, 14.5), (6.0, 14.0), (1.0, 16.0),
                       [4.5, 4.5, 3.0, 1.0])
    s += tapered_curve((15.5, 19.0), (10.0, 18.5), (5.5, 19.0), (1.5, 21.5),
                       [3.0, 2.2, 1.5, 0.8])
    # Ground line.
    s.append([(4.0, 52.5), (69.0, 52.5), (69.0, 54.0), (4.0, 54.0)])
    return s


# ---------------------------------------------------------------------------
# Rasteriser: non-zero winding union of all polygons, antialiased.
# ---------------------------------------------------------------------------

def _signed_area(poly):
    a = 0.0
    for i in range(len(poly)):
        x0, y0 = poly[i]
        x1, y1 = poly[(i + 1) % len(poly)]
        a += x0 * y1 - x1 * y0
    return a / 2.0


def rasterise(shapes, width, height, subrows=16):
    """Return coverage rows (floats 0..1) of the shapes scaled to width x height."""
    sx, sy = width / DESIGN_W, height / DESIGN_H
    edges = []
    for poly in shapes:
        p = [(x * sx, y * sy) for x, y in poly]
        if _signed_area(p) < 0:
            p.reverse()  # orient every outline the same way => union
        for i in range(len(p)):
            x0, y0 = p[i]
            x1, y1 = p[(i + 1) % len(p)]
            if y0 == y1:
                continue
            d = 1 if y1 > y0 else -1
            if y0 > y1:
                x0, y0, x1, y1 = x1, y1, x0, y0
            edges.append((y0, y1, x0, (x1 - x0) / (y1 - y0), d))
    cov = [[0.0] * width for _ in range(height)]
    for row in range(height):
        line = cov[row]
        ylo, yhi = row, row + 1
        active = [e for e in edges if e[0] < yhi and e[1] > ylo]
        for k in range(subrows):
            ys = row + (k + 0.5) / subrows
            xs = []
            for y0, y1, x0, slope, d in active:
                if y0 <= ys < y1:
                    xs.append((x0 + (ys - y0) * slope, d))
            if not xs:
                continue
            xs.sort()
            wind = 0
            start = 0.0
            for x, d in xs:
                was = wind
                wind += d
                if was == 0 and wind != 0:
                    start = x
                elif was != 0 and wind == 0:
                    _add_span(line, start, x, width, 1.0 / subrows)
    for line in cov:
        for i, v in enumerate(line):
            line[i] = min(1.0, v)
    return cov


def _add_span(line, xa, xb, width, weight):
    xa = max(0.0, xa)
    xb = min(float(width), xb)
    if xb <= xa:
        return
    first = int(math.floor(xa))
    last = min(width - 1, int(math.ceil(xb)) - 1)
    for px in range(first, last + 1):
        overlap = min(xb, px + 1.0) - max(xa, float(px))
        if overlap > 0:
            line[px] += overlap * weight


def grey_pixels(width, height):
    """Black horse on white: list of rows of 0..255 grey values."""
    cov = rasterise(horse_shapes(), width, height)
    return [[int(round(255 * (1.0 - c))) for c in line] for line in cov]


# ---------------------------------------------------------------------------
# Baseline greyscale JPEG encoder.
# ---------------------------------------------------------------------------

ZIGZAG = [
    0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
]

# Standard luminance quantisation table (natural order).
BASE_QUANT = [
    16, 11, 10, 16, 24, 40, 51, 61,
    12, 12, 14, 19, 26, 58, 60, 55,
    14, 13, 16, 24, 40, 57, 69, 56,
    14, 17, 22, 29, 51, 87, 80, 62,
    18, 22, 37, 56, 68, 109, 103, 77,
    24, 35, 55, 64, 81, 104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101,
    72, 92, 95, 98, 112, 100, 103, 99,
]

# Standard luminance Huffman tables: code counts per length 1..16, symbols.
DC_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
DC_VALS = list(range(12))
AC_BITS = [0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D]
AC_VALS = [
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06,
    0x13, 0x51, 0x61, 0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08,
    0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28,
    0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75,
    0x76, 0x77, 0x78, 0x79, 0x7A, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
    0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3,
    0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6,
    0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9,
    0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
    0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4,
    0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA,
]


def _huffman_codes(bits, vals):
    codes = {}
    code = 0
    k = 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[vals[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


def quant_table(quality):
    scale = 5000 // quality if quality < 50 else 200 - 2 * quality
    return [min(255, max(1, (q * scale + 50) // 100)) for q in BASE_QUANT]


_COS = [[(math.sqrt(0.5) if u == 0 else 1.0) * 0.5
         * math.cos((2 * x + 1) * u * math.pi / 16) for x in range(8)]
        for u in range(8)]


def _fdct(block):
    """Orthonormal 8x8 forward DCT of a 64-entry row-major block."""
    tmp = [0.0] * 64
    for y in range(8):
        row = block[y * 8:y * 8 + 8]
        for u in range(8):
            c = _COS[u]
            tmp[y * 8 + u] = sum(c[x] * row[x] for x in range(8))
    out = [0.0] * 64
    for u in range(8):
        for v in range(8):
            c = _COS[v]
            out[v * 8 + u] = sum(c[y] * tmp[y * 8 + u] for y in range(8))
    return out


class _BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, code, length):
        self.acc = (self.acc << length) | (code & ((1 << length) - 1))
        self.n += length
        while self.n >= 8:
            self.n -= 8
            byte = (self.acc >> self.n) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0x00)  # byte stuffing
        self.acc &= (1 << self.n) - 1

    def flush(self):
        if self.n:
            self.put((1 << (8 - self.n)) - 1, 8 - self.n)  # pad with 1s


def _magnitude(v):
    """JPEG size category and additional bits of a coefficient."""
    a = abs(v)
    size = a.bit_length()
    bits = v if v >= 0 else v + (1 << size) - 1
    return size, bits


def _segment(marker, payload):
    return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload


def encode_jpeg(pixels, quality):
    height, width = len(pixels), len(pixels[0])
    q = quant_table(quality)
    dc_codes = _huffman_codes(DC_BITS, DC_VALS)
    ac_codes = _huffman_codes(AC_BITS, AC_VALS)
    bw = _BitWriter()
    prev_dc = 0
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            block = []
            for y in range(8):
                src = pixels[min(by + y, height - 1)]
                for x in range(8):
                    block.append(src[min(bx + x, width - 1)] - 128)
            coef = _fdct(block)
            zz = [int(round(coef[ZIGZAG[i]] / q[ZIGZAG[i]])) for i in range(64)]
            diff = zz[0] - prev_dc
            prev_dc = zz[0]
            size, bits = _magnitude(diff)
            bw.put(*dc_codes[size])
            if size:
                bw.put(bits, size)
            run = 0
            for i in range(1, 64):
                v = zz[i]
                if v == 0:
                    run += 1
                    continue
                while run > 15:
                    bw.put(*ac_codes[0xF0])
                    run -= 16
                size, bits = _magnitude(v)
                bw.put(*ac_codes[(run << 4) | size])
                bw.put(bits, size)
                run = 0
            if run:
                bw.put(*ac_codes[0x00])
    bw.flush()

    out = bytearray(b"\xFF\xD8")
    # APP0 JFIF 1.02, density unit 2 (per cm), densities 0, no thumbnail.
    out += _segment(0xE0, b"JFIF\x00" + struct.pack(">BBBHHBB", 1, 2, 2, 0, 0, 0, 0))
    out += _segment(0xFE, COMMENT)
    out += _segment(0xDB, bytes([0x00]) + bytes(q[ZIGZAG[i]] for i in range(64)))
    out += _segment(0xC0, struct.pack(">BHHB", 8, height, width, 1) + bytes([1, 0x11, 0]))
    out += _segment(0xC4, bytes([0x00]) + bytes(DC_BITS) + bytes(DC_VALS))
    out += _segment(0xC4, bytes([0x10]) + bytes(AC_BITS) + bytes(AC_VALS))
    out += _segment(0xDA, bytes([1, 1, 0x00, 0, 63, 0]))
    out += bw.out
    out += b"\xFF\xD9"
    return bytes(out)


def best_jpeg(pixels, target=TARGET_JPG_SIZE):
    """Encode at the quality whose file size is nearest the target."""
    best = None
    for quality in range(1, 101):
        data = encode_jpeg(pixels, quality)
        key = (abs(len(data) - target), -quality)
        if best is None or key < best[0]:
            best = (key, quality, data)
    return best[1], best[2]


# ---------------------------------------------------------------------------
# Windows icon: one 8-bit image with a grey-ramp palette.
# ---------------------------------------------------------------------------

def encode_ico(pixels):
    height, width = len(pixels), len(pixels[0])
    xor_stride = (width + 3) & ~3
    and_stride = ((width + 31) // 32) * 4
    xor = bytearray()
    for row in reversed(pixels):  # DIB rows are stored bottom-up
        xor += bytes(row) + bytes(xor_stride - width)
    mask = bytes(and_stride * height)  # every pixel opaque
    palette = b"".join(bytes([n, n, n, 0]) for n in range(256))
    dib = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 8, 0,
                      len(xor) + len(mask), 0, 0, 256, 0)
    image = dib + palette + bytes(xor) + mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width, height, 0, 0, 1, 8, len(image), 6 + 16)
    return header + entry + image


# ---------------------------------------------------------------------------
# Self-check of the written files.
# ---------------------------------------------------------------------------

def jpeg_segments(data):
    """List of (marker, payload) up to and including SOS, then EOI."""
    assert data[:2] == b"\xFF\xD8", "missing SOI"
    segs = [(0xD8, b"")]
    pos = 2
    while True:
        assert data[pos] == 0xFF, "marker expected at %d" % pos
        marker = data[pos + 1]
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        segs.append((marker, data[pos + 4:pos + 2 + length]))
        pos += 2 + length
        if marker == 0xDA:
            break
    # Entropy-coded data: only stuffed 0xFF00 may appear before EOI.
    rest = data[pos:]
    assert rest.endswith(b"\xFF\xD9"), "missing EOI"
    body = rest[:-2]
    i = body.find(b"\xFF")
    while i != -1:
        assert body[i + 1] == 0x00, "unexpected marker 0xFF%02X in scan" % body[i + 1]
        i = body.find(b"\xFF", i + 2)
    segs.append((0xD9, b""))
    return segs


MARKER_NAMES = {0xD8: "SOI", 0xE0: "APP0", 0xFE: "COM", 0xDB: "DQT",
                0xC0: "SOF0", 0xC4: "DHT", 0xDA: "SOS", 0xD9: "EOI",
                0xDD: "DRI"}


def check():
    with open(JPG_PATH, "rb") as f:
        jpg = f.read()
    segs = jpeg_segments(jpg)
    names = [MARKER_NAMES.get(m, "0x%02X" % m) for m, _ in segs]
    print("horse.jpg: %d bytes" % len(jpg))
    print("  markers:", " ".join(names))
    assert names == ["SOI", "APP0", "COM", "DQT", "SOF0", "DHT", "DHT", "SOS", "EOI"], names
    assert abs(len(jpg) - TARGET_JPG_SIZE) <= 150, len(jpg)

    app0 = segs[1][1]
    assert len(app0) == 14 and app0[:5] == b"JFIF\x00"
    major, minor, unit, xd, yd, tw, th = struct.unpack(">BBBHHBB", app0[5:])
    assert (major, minor) == (1, 2), (major, minor)
    assert unit == 2 and xd == 0 and yd == 0, (unit, xd, yd)
    assert tw == 0 and th == 0
    print("  JFIF %d.%02d, density unit %d, density %dx%d, thumbnail %dx%d"
          % (major, minor, unit, xd, yd, tw, th))

    coms = [p for m, p in segs if m == 0xFE]
    assert len(coms) == 1 and len(coms[0]) == 26, coms
    print("  COM segment %d bytes: %r" % (len(coms[0]) + 2, coms[0].decode("ascii")))

    dqt = [p for m, p in segs if m == 0xDB]
    assert len(dqt) == 1 and len(dqt[0]) == 65 and dqt[0][0] == 0x00, "one 8-bit DQT table"
    dht_tables = []
    for m, p in segs:
        if m != 0xC4:
            continue
        pos = 0
        while pos < len(p):
            tc_th = p[pos]
            count = sum(p[pos + 1:pos + 17])
            dht_tables.append(tc_th)
            pos += 17 + count
        assert pos == len(p)
    assert sorted(dht_tables) == [0x00, 0x10], dht_tables
    print("  DQT tables: 1, DHT tables: DC0 + AC0")

    sof = [p for m, p in segs if m == 0xC0]
    assert len(sof) == 1
    prec, h, w, nc = struct.unpack(">BHHB", sof[0][:6])
    assert (prec, w, h, nc) == (8, JPG_W, JPG_H, 1), (prec, w, h, nc)
    assert sof[0][6:] == bytes([1, 0x11, 0])
    sos = [p for m, p in segs if m == 0xDA]
    assert len(sos) == 1 and sos[0] == bytes([1, 1, 0x00, 0, 63, 0])
    assert 0xDD not in [m for m, _ in segs], "no restart interval"
    print("  SOF0 %dx%d, %d component, %d-bit; one SOS; no DRI" % (w, h, nc, prec))

    with open(ICO_PATH, "rb") as f:
        ico = f.read()
    print("horse.ico: %d bytes" % len(ico))
    assert len(ico) == 3426, len(ico)
    assert struct.unpack("<HHH", ico[:6]) == (0, 1, 1)
    bw_, bh_, cc, res, planes, bpp, size, off = struct.unpack("<BBBBHHII", ico[6:22])
    assert (bw_, bh_, cc, res, planes, bpp) == (ICO_W, ICO_H, 0, 0, 1, 8)
    assert off == 22 and size == len(ico) - 22
    (bisize, biw, bih, bip, bibits, bicomp, _sizeimg, _xp, _yp, clrused,
     _clrimp) = struct.unpack("<IiiHHIIiiII", ico[22:62])
    assert (bisize, biw, bih, bip, bibits, bicomp) == (40, ICO_W, 2 * ICO_H, 1, 8, 0)
    assert clrused in (0, 256)
    pal = ico[62:62 + 1024]
    assert pal == b"".join(bytes([n, n, n, 0]) for n in range(256)), "grey ramp"
    xor_len = ((ICO_W + 3) & ~3) * ICO_H
    mask = ico[62 + 1024 + xor_len:]
    assert len(mask) == 8 * ICO_H and mask == bytes(len(mask)), "zero AND mask"
    xor = ico[62 + 1024:62 + 1024 + xor_len]
    dark = sum(1 for r in range(ICO_H) for b in xor[r * 52:r * 52 + ICO_W] if b < 128)
    assert 0.15 < dark / (ICO_W * ICO_H) < 0.6, dark
    print("  ICONDIR 1 image %dx%d 8 bpp, DIB height %d, grey-ramp palette, zero mask"
          % (biw, ICO_H, bih))

    _decode_check()
    print("check OK")


def _decode_check():
    """Decode horse.jpg with libjpeg (djpeg) or Pillow when available."""
    import shutil
    import subprocess
    if shutil.which("djpeg"):
        pgm = subprocess.run(["djpeg", "-pnm", JPG_PATH], check=True,
                             capture_output=True).stdout
        assert pgm.startswith(b"P5"), "djpeg should output a greyscale PGM"
        fields = pgm.split(None, 4)
        assert (int(fields[1]), int(fields[2])) == (JPG_W, JPG_H)
        print("  djpeg decodes it: P5 %sx%s" % (fields[1].decode(), fields[2].decode()))
        return
    try:
        from PIL import Image
    except ImportError:
        print("  (neither djpeg nor Pillow available: decode not tried)")
        return
    with Image.open(JPG_PATH) as im:
        im.load()
        assert im.size == (JPG_W, JPG_H) and im.mode == "L"
    print("  Pillow decodes it: %dx%d L" % (JPG_W, JPG_H))


# ---------------------------------------------------------------------------
# Preview PNGs (8-bit grey, nearest-neighbour enlargement).
# ---------------------------------------------------------------------------

def write_png(path, pixels, scale=8):
    rows = []
    for row in pixels:
        big = bytes(v for v in row for _ in range(scale))
        rows += [b"\x00" + big] * scale
    width, height = len(pixels[0]) * scale, len(pixels) * scale

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
           + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def main(argv):
    if "--check" in argv:
        check()
        return 0
    jpg_pixels = grey_pixels(JPG_W, JPG_H)
    quality, jpg = best_jpeg(jpg_pixels)
    with open(JPG_PATH, "wb") as f:
        f.write(jpg)
    ico_pixels = grey_pixels(ICO_W, ICO_H)
    ico = encode_ico(ico_pixels)
    with open(ICO_PATH, "wb") as f:
        f.write(ico)
    print("wrote %s (%d bytes, quality %d)" % (JPG_PATH, len(jpg), quality))
    print("wrote %s (%d bytes)" % (ICO_PATH, len(ico)))
    if "--preview" in argv:
        out = argv[argv.index("--preview") + 1]
        os.makedirs(out, exist_ok=True)
        write_png(os.path.join(out, "horse_jpg_source_8x.png"), jpg_pixels)
        write_png(os.path.join(out, "horse_ico_8x.png"), ico_pixels)
        write_png(os.path.join(out, "horse_jpg_source_1x.png"), jpg_pixels, 1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
