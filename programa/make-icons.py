#!/usr/bin/python3
"""Draws the run-time icons of the program folder's img/ folder.

The main window loads these from disk (not from the compiled-in resources) to
show the state of the sidebar and of its two lists, and on every client row.
They sit on the violet sidebar (#52277f), so they are drawn in white and mint
on a transparent background. Each shape is drawn eight times larger and scaled
down, which gives clean anti-aliased edges at 8 to 14 pixels.

Usage: make-icons.py OUTPUT_FOLDER   (the committed copies live in programa/img)
Needs python3-pil.
"""
import sys
from pathlib import Path

from PIL import Image, ImageDraw

WHITE = (255, 255, 255, 255)
MINT = (0x6F, 0xF8, 0xB1, 255)
SCALE = 8


def canvas(width, height):
    image = Image.new("RGBA", (width * SCALE, height * SCALE), (0, 0, 0, 0))
    return image, ImageDraw.Draw(image)


def finish(image, width, height):
    return image.resize((width, height), Image.LANCZOS)


def scaled(points):
    return [(x * SCALE, y * SCALE) for x, y in points]


def chevron(width, height, direction, colour=WHITE):
    """An open arrow head pointing down, up, left or right."""
    image, draw = canvas(width, height)
    pad = 1.5
    if direction in ("down", "up"):
        top, bottom = pad, height - pad
        if direction == "up":
            top, bottom = bottom, top
        points = [(pad, top), (width / 2, bottom), (width - pad, top)]
    else:
        left, right = pad, width - pad
        if direction == "left":
            left, right = right, left
        points = [(left, pad), (right, height / 2), (left, height - pad)]
    draw.line(scaled(points), fill=colour, width=int(1.8 * SCALE), joint="curve")
    return finish(image, width, height)


def pencil(size):
    """Edit: a pencil leaning to the right, with a mint tip."""
    image, draw = canvas(size, size)
    s = size
    body = [(s * 0.70, s * 0.08), (s * 0.92, s * 0.30), (s * 0.36, s * 0.86), (s * 0.14, s * 0.64)]
    tip = [(s * 0.14, s * 0.64), (s * 0.36, s * 0.86), (s * 0.06, s * 0.94)]
    draw.polygon(scaled(body), fill=WHITE)
    draw.polygon(scaled(tip), fill=MINT)
    # the band between eraser and body
    draw.line(scaled([(s * 0.60, s * 0.18), (s * 0.82, s * 0.40)]), fill=(0x52, 0x27, 0x7F, 255),
              width=int(1.0 * SCALE))
    return finish(image, s, s)


def trash(size):
    """Remove: a waste bin with its lid."""
    image, draw = canvas(size, size)
    s = size
    draw.rectangle(scaled([(s * 0.40, s * 0.06), (s * 0.60, s * 0.16)]), fill=WHITE)
    draw.rectangle(scaled([(s * 0.12, s * 0.16), (s * 0.88, s * 0.26)]), fill=WHITE)
    draw.polygon(scaled([(s * 0.20, s * 0.32), (s * 0.80, s * 0.32), (s * 0.74, s * 0.94),
                         (s * 0.26, s * 0.94)]), fill=WHITE)
    for x in (0.38, 0.50, 0.62):
        draw.line(scaled([(s * x, s * 0.42), (s * x, s * 0.84)]), fill=(0x52, 0x27, 0x7F, 255),
                  width=int(0.9 * SCALE))
    return finish(image, s, s)


ICONS = {
    # sidebar lists: closed (opens downwards) and open
    "icon-flechita.png": lambda: chevron(13, 8, "down"),
    "icon-flechita2.png": lambda: chevron(13, 8, "up", MINT),
    # sidebar toggle: shown while hidden (slides back in) and while shown
    "icon-flechita3.png": lambda: chevron(8, 13, "right"),
    "icon-flechita4.png": lambda: chevron(8, 13, "left"),
    # client rows
    "icon-modificar-cliente.png": lambda: pencil(14),
    "icon-eliminar-cliente.png": lambda: trash(14),
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, draw in ICONS.items():
        draw().save(out / name, optimize=True)


if __name__ == "__main__":
    main()
