#!/usr/bin/python3
"""Draws the compiled-in images into resources/img (and resources/search.png), and
the program's icon for the desktop into desktop/icons (PNG sizes and an SVG).

The files are committed; run this only to change a drawing:

    /usr/bin/python3 resources/draw_images.py

Needs python3-pil. Every shape is drawn on a canvas SS times larger and scaled
down, which gives anti-aliased edges from PIL's aliased primitives. The pixel
sizes are part of the forms' contract (the buttons and labels are laid out for
them), so each drawing states its size and the script checks it.
"""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

VIOLET = (0x52, 0x27, 0x7F, 255)
DARK = (0x31, 0x17, 0x4C, 255)
MINT = (0x6F, 0xF8, 0xB1, 255)
WHITE = (255, 255, 255, 255)
GREY = (0x33, 0x33, 0x33, 255)

SS = 8
HERE = os.path.dirname(os.path.abspath(__file__))


class Canvas:
    """A drawing surface in output pixels, backed by an SS-times larger image."""

    def __init__(self, w, h, ss=SS):
        self.w, self.h, self.ss = w, h, ss
        self.img = Image.new("RGBA", (w * ss, h * ss), (0, 0, 0, 0))
        self.d = ImageDraw.Draw(self.img)

    def _p(self, pts):
        return [(x * self.ss, y * self.ss) for x, y in pts]

    def line(self, pts, color, width):
        self.d.line(self._p(pts), fill=color, width=max(1, round(width * self.ss)), joint="curve")
        r = width / 2
        for x, y in (pts[0], pts[-1]):  # round caps
            self.ellipse(x - r, y - r, x + r, y + r, color)

    def polygon(self, pts, color):
        self.d.polygon(self._p(pts), fill=color)

    def rect(self, x0, y0, x1, y1, color, radius=0):
        s = self.ss
        self.d.rounded_rectangle((x0 * s, y0 * s, x1 * s - 1, y1 * s - 1), radius=radius * s, fill=color)

    def ellipse(self, x0, y0, x1, y1, color, outline=None, width=0):
        s = self.ss
        if outline is None:
            self.d.ellipse((x0 * s, y0 * s, x1 * s, y1 * s), fill=color)
        else:
            self.d.ellipse((x0 * s, y0 * s, x1 * s, y1 * s), outline=outline, width=round(width * s))

    def arc(self, cx, cy, r, start, end, color, width):
        s = self.ss
        self.d.arc(((cx - r) * s, (cy - r) * s, (cx + r) * s, (cy + r) * s), start, end,
                   fill=color, width=round(width * s))

    def text(self, x, y, t, font_path, size, color):
        f = ImageFont.truetype(font_path, round(size * self.ss))
        self.d.text((x * self.ss, y * self.ss), t, font=f, fill=color)

    def text_width(self, t, font_path, size):
        f = ImageFont.truetype(font_path, round(size * self.ss))
        return f.getlength(t) / self.ss

    def result(self):
        return self.img.resize((self.w, self.h), Image.Resampling.LANCZOS)


# ---- drawings -------------------------------------------------------------------------

# The program's icon on a 32-unit square: a stylised N, the program's initial, whose
# diagonal is the mint accent, on the sidebar's violet. The window's icon and the
# desktop's icons at every size, PNG or SVG, are drawn from this one description.
ICON = [
    ("rect", (0, 0, 32, 32), VIOLET, 7),
    ("rect", (8, 8, 12, 24), WHITE, 1),
    ("rect", (20, 8, 24, 24), WHITE, 1),
    ("polygon", [(8.5, 8), (12.5, 8), (23.5, 24), (19.5, 24)], MINT),
]
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def favicon(size=32):
    c = Canvas(size, size)
    k = size / 32
    for kind, geometry, color, *radius in ICON:
        if kind == "rect":
            x0, y0, x1, y1 = geometry
            c.rect(x0 * k, y0 * k, x1 * k, y1 * k, color, radius=radius[0] * k)
        else:
            c.polygon([(x * k, y * k) for x, y in geometry], color)
    return c.result()


def icon_svg():
    def fill(color):
        return "#%02x%02x%02x" % color[:3]

    shapes = []
    for kind, geometry, color, *radius in ICON:
        if kind == "rect":
            x0, y0, x1, y1 = geometry
            shapes.append('  <rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>'
                          % (x0, y0, x1 - x0, y1 - y0, radius[0], fill(color)))
        else:
            points = " ".join("%g,%g" % p for p in geometry)
            shapes.append('  <polygon points="%s" fill="%s"/>' % (points, fill(color)))
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">\n'
            + "\n".join(shapes) + "\n</svg>\n")


def logo():
    w, h = 106, 36
    c = Canvas(w, h)
    # Mark: the favicon's N on the sidebar's dark violet, then the word mark in white.
    c.rect(2, 8, 22, 28, DARK, radius=5)
    c.rect(6.5, 12, 9, 24, WHITE, radius=0.6)
    c.rect(15, 12, 17.5, 24, WHITE, radius=0.6)
    c.polygon([(6.8, 12), (9.3, 12), (17.2, 24), (14.7, 24)], MINT)
    font = os.path.join(HERE, "fonts", "Montserrat-Bold.ttf")
    size = 13.5
    word = "numerova"
    tw = c.text_width(word, font, size)
    x = 27 + (w - 27 - 2 - tw) / 2
    c.text(x, 8.6, word, font, size, WHITE)
    return c.result()


def chevron(w, h, direction, color=WHITE, width=1.8):
    c = Canvas(w, h)
    m = width / 2 + 0.4
    if direction == "down":
        pts = [(m, m + 0.5), (w / 2, h - m - 0.5), (w - m, m + 0.5)]
    elif direction == "up":
        pts = [(m, h - m - 0.5), (w / 2, m + 0.5), (w - m, h - m - 0.5)]
    elif direction == "left":
        pts = [(w - m - 0.5, m), (m + 0.5, h / 2), (w - m - 0.5, h - m)]
    else:
        pts = [(m + 0.5, m), (w - m - 0.5, h / 2), (m + 0.5, h - m)]
    c.line(pts, color, width)
    return c.result()


def plus(size, color, width):
    c = Canvas(size, size)
    mid = size / 2
    c.rect(mid - width / 2, 0, mid + width / 2, size, color, radius=width / 3)
    c.rect(0, mid - width / 2, size, mid + width / 2, color, radius=width / 3)
    return c.result()


def icon_plan():
    # The chart as a tree: a root line and indented children.
    c = Canvas(21, 21)
    rows = [(2, 3.5, 17), (6, 8.5, 13), (6, 13, 13), (10, 17.5, 9)]
    for x, y, length in rows:
        c.rect(x, y - 1.5, x + 3, y + 1.5, MINT, radius=0.8)
        c.rect(x + 4.5, y - 1, x + 4.5 + length - 4.5, y + 1, WHITE, radius=1)
    c.rect(3, 5, 4.5, 17.5, (255, 255, 255, 150))
    return c.result()


def icon_asientos():
    # A journal: an open page with ruled lines, debit and credit columns.
    c = Canvas(21, 21)
    c.rect(2.5, 1.5, 18.5, 19.5, WHITE, radius=2)
    c.rect(4.5, 3.5, 16.5, 17.5, VIOLET, radius=1)
    for y in (6, 9.5, 13):
        c.rect(5.5, y, 11, y + 1.5, WHITE, radius=0.7)
        c.rect(12.5, y, 15.5, y + 1.5, MINT, radius=0.7)
    return c.result()


def icon_listado():
    # A printed listing with an arrow leaving it.
    c = Canvas(21, 21)
    c.polygon([(3, 1.5), (12, 1.5), (16, 5.5), (16, 9), (14, 9), (14, 6.5), (11, 6.5), (11, 3.5),
               (5, 3.5), (5, 17.5), (10, 17.5), (10, 19.5), (3, 19.5)], WHITE)
    for y in (8, 11, 14):
        c.rect(6.5, y, 11.5, y + 1.5, WHITE, radius=0.7)
    c.line([(12, 15), (18.5, 15)], MINT, 2)
    c.polygon([(16, 11.5), (20.5, 15), (16, 18.5)], MINT)
    return c.result()


def icon_config():
    # A gear of eight teeth.
    c = Canvas(21, 21)
    cx = cy = 10.5
    pts = []
    teeth = 8
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4) - math.pi / 2
        r = 9.5 if (i % 4) in (1, 2) else 7.2
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    c.polygon(pts, WHITE)
    c.ellipse(cx - 3, cy - 3, cx + 3, cy + 3, (0, 0, 0, 0))
    # The hole must be transparent: clear it on the large canvas.
    s = c.ss
    hole = Image.new("L", c.img.size, 0)
    ImageDraw.Draw(hole).ellipse(((cx - 3) * s, (cy - 3) * s, (cx + 3) * s, (cy + 3) * s), fill=255)
    c.img.paste((0, 0, 0, 0), (0, 0), hole)
    c.ellipse(cx - 1.3, cy - 1.3, cx + 1.3, cy + 1.3, MINT)
    return c.result()


def trash(w, h, color):
    c = Canvas(w, h)
    c.rect(0.5, 1.6, w - 0.5, 3, color, radius=0.5)        # lid
    c.rect(w / 2 - 1.5, 0, w / 2 + 1.5, 2, color, radius=0.5)  # handle
    c.polygon([(1.6, 3.8), (w - 1.6, 3.8), (w - 2.4, h), (2.4, h)], color)
    return c.result()


def pencil(w, h, color):
    c = Canvas(w, h)
    # Body along the diagonal from the bottom-left tip to the top-right end.
    c.polygon([(0.2, h - 0.2), (0.9, h - 3.4), (w - 2.9, 0.4), (w - 0.3, 3.0), (3.2, h - 0.9)], color)
    return c.result()


def refresh(size):
    c = Canvas(size, size, ss=4)
    cx = cy = size / 2
    r = size * 0.33
    width = size * 0.1
    c.arc(cx, cy, r, 40, 320, VIOLET, width)
    # Arrow head at the end of the arc (PIL's angles run clockwise from 3 o'clock),
    # pointing along the direction of travel into the gap.
    a = math.radians(320)
    ex, ey = cx + r * math.cos(a), cy + r * math.sin(a)
    tx, ty = -math.sin(a), math.cos(a)   # tangent, clockwise
    nx, ny = math.cos(a), math.sin(a)    # radial
    k = size * 0.12
    c.polygon([(ex + tx * k * 1.3, ey + ty * k * 1.3),
               (ex + nx * k - tx * k * 0.3, ey + ny * k - ty * k * 0.3),
               (ex - nx * k - tx * k * 0.3, ey - ny * k - ty * k * 0.3)], VIOLET)
    return c.result()


def download(size):
    c = Canvas(size, size, ss=2)
    u = size / 24
    c.rect(10.5 * u, 3 * u, 13.5 * u, 14 * u, VIOLET, radius=1 * u)
    c.polygon([(6.5 * u, 11 * u), (17.5 * u, 11 * u), (12 * u, 17 * u)], VIOLET)
    c.rect(4 * u, 19 * u, 20 * u, 21.5 * u, VIOLET, radius=1.2 * u)
    return c.result()


def arrow_back(size):
    c = Canvas(size, size)
    c.line([(4, 9), (15, 9)], VIOLET, 2)
    c.line([(9, 3.5), (3.5, 9), (9, 14.5)], VIOLET, 2)
    return c.result()


def search(size):
    c = Canvas(size, size)
    c.ellipse(2, 2, 12, 12, None, outline=GREY, width=2)
    c.line([(11, 11), (15.5, 15.5)], GREY, 2.4)
    return c.result()


IMAGES = [
    ("img/favicon-32x32.png", (32, 32), favicon),
    ("img/logo-numerova.png", (106, 36), logo),
    ("img/icon-flechita.png", (13, 8), lambda: chevron(13, 8, "down")),
    ("img/icon-flechita4.png", (8, 13), lambda: chevron(8, 13, "left")),
    ("img/icon-mas-blanco-copy-3.png", (9, 9), lambda: plus(9, WHITE, 1.8)),
    ("img/icon-plan-de-cuentas.png", (21, 21), icon_plan),
    ("img/icon-asientos.png", (21, 21), icon_asientos),
    ("img/icon-exportar-listado.png", (21, 21), icon_listado),
    ("img/icon-configuracion.png", (21, 21), icon_config),
    ("img/icon-mas.png", (10, 10), lambda: plus(10, VIOLET, 2)),
    ("img/icon-tachito.png", (11, 11), lambda: trash(11, 11, VIOLET)),
    ("img/icon-editar.png", (9, 10), lambda: pencil(9, 10, VIOLET)),
    ("img/refresh.png", (192, 192), lambda: refresh(192)),
    ("img/download.png", (2000, 2000), lambda: download(2000)),
    ("img/arrow_back.png", (18, 18), lambda: arrow_back(18)),
    ("search.png", (18, 18), lambda: search(18)),
] + [("../desktop/icons/numerova-%d.png" % n, (n, n), lambda n=n: favicon(n)) for n in ICON_SIZES]

# Drawings written as text.
TEXTS = [
    ("../desktop/icons/numerova.svg", icon_svg),
]


def main():
    only = set(sys.argv[1:])
    for path, size, draw in IMAGES:
        if only and path not in only:
            continue
        img = draw()
        if img.size != size:
            raise SystemExit("%s drawn at %s, expected %s" % (path, img.size, size))
        out = os.path.join(HERE, path)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        img.save(out, optimize=True)
        print(out, "%dx%d" % size)
    for path, draw in TEXTS:
        if only and path not in only:
            continue
        out = os.path.join(HERE, path)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        with open(out, "w") as f:
            f.write(draw())
        print(out)


if __name__ == "__main__":
    main()
