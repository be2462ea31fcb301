#!/usr/bin/python3
"""Writes the splash's two pieces of artwork: the animated product lockup and
the maker's compact mark. Run it again after changing the design; the SVG files
beside it are what the build embeds (the build does not run this script).

The lockup keeps the structure the splash reads: a view box, two arcs drawn on
with a dash, one path of marks, an amber ("#FFB020") wave whose "d" animates
through move-and-line frames, and a group holding the filled word mark. The word
marks are set in Geist (SIL Open Font License), the typeface the program embeds.

Needs python3-fonttools. Usage: make_splash_art.py <folder holding Geist-*.ttf>
"""

import math
import sys
from pathlib import Path

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

HERE = Path(__file__).resolve().parent
LIGHT = "#E8EAE6"
AMBER = "#FFB020"
RED = "#E5484D"


def text_path(font_file, text, left, baseline, size, tracking=0.0):
    """SVG path data of a text set on one line, and its right edge."""
    font = TTFont(font_file)
    glyphs = font.getGlyphSet()
    cmap = font.getBestCmap()
    scale = size / font["head"].unitsPerEm
    pen = SVGPathPen(glyphs, ntos=lambda v: f"{v:.2f}".rstrip("0").rstrip("."))
    x = left
    for ch in text:
        name = cmap[ord(ch)]
        glyphs[name].draw(TransformPen(pen, (scale, 0, 0, -scale, x, baseline)))
        x += glyphs[name].width * scale + tracking
    return pen.getCommands(), x - tracking


def fmt(v):
    return f"{v:.2f}"


def wave_frames(count=48, points=96, left=27.0, right=123.0, centre=100.0):
    """A flat line that swells into a windowed tone, sweeps and settles."""
    frames = []
    for f in range(count):
        u = f / (count - 1)
        grow = 0.5 - 0.5 * math.cos(math.pi * min(1.0, u / 0.55))
        amplitude = 6.0 + 34.0 * grow
        cycles = 1.5 + 1.0 * u
        phase = 2.0 * math.pi * (1.0 - u) * 1.25
        pts = []
        for i in range(points):
            s = i / (points - 1)
            window = math.sin(math.pi * s) ** 1.5
            y = centre - amplitude * window * math.sin(2.0 * math.pi * cycles * s + phase)
            pts.append((left + (right - left) * s, y))
        frames.append("M" + " L".join(f"{fmt(x)},{fmt(y)}" for x, y in pts))
    return frames


def lockup(fonts):
    cx, cy, r = 75.0, 100.0, 70.0
    # Each arc is a half circle (219.9 units), drawn on from its start.
    top, bottom = (cx, cy - r), (cx, cy + r)
    arc_a = f"M{fmt(top[0])} {fmt(top[1])}A{r} {r} 0 0 0 {fmt(bottom[0])} {fmt(bottom[1])}"
    arc_b = f"M{fmt(bottom[0])} {fmt(bottom[1])}A{r} {r} 0 0 0 {fmt(top[0])} {fmt(top[1])}"
    frames = wave_frames()
    word, right = text_path(fonts / "Geist-SemiBold.ttf", "vesperine", 174.0, 131.0, 112.0, tracking=-1.5)
    assert right < 706.0, right

    stroke = 'fill="none" stroke-width="7" stroke-linecap="round" stroke-linejoin="round"'
    arc_anim = ('<animate attributeName="stroke-dashoffset" from="230" to="0" dur="0.7s" '
                'calcMode="spline" keyTimes="0;1" keySplines="0.2 0.7 0.2 1" fill="freeze"/>')
    return "\n".join([
        '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 710.05 200" width="710.05" height="200">',
        f'<path d="{arc_a}" stroke="{LIGHT}" {stroke} stroke-dasharray="220 1000" stroke-dashoffset="230">{arc_anim}</path>',
        f'<path d="{arc_b}" stroke="{LIGHT}" {stroke} stroke-dasharray="220 1000" stroke-dashoffset="230">{arc_anim}</path>',
        f'<path d="M17 86V114M133 86V114" stroke="{LIGHT}" fill="none" stroke-width="7" stroke-linecap="square" opacity="0">'
        '<animate attributeName="opacity" from="0" to="1" begin="0.4s" dur="0.4s" fill="freeze"/></path>',
        f'<path d="{frames[0]}" stroke="{AMBER}" {stroke}>'
        f'<animate attributeName="d" dur="3.4s" fill="freeze" values="{";".join(frames)}"/></path>',
        f'<g fill="{LIGHT}" opacity="0"><path d="{word}"/>'
        '<animate attributeName="opacity" from="0" to="1" begin="3.1s" dur="0.6s" fill="freeze"/></g>',
        "</svg>",
        "",
    ])


def maker_mark(fonts):
    # A red square with a notched "w" stroke, then the name.
    word, right = text_path(fonts / "Geist-Medium.ttf", "wendmoor", 30.0, 18.5, 19.0, tracking=-0.2)
    width = math.ceil(right + 1.0)
    return "\n".join([
        f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {width} 24" width="{width}" height="24">',
        f'<rect x="0" y="0" width="24" height="24" rx="5" fill="{RED}"/>',
        '<path d="M5 7L8.5 17.5L12 10L15.5 17.5L19 7" fill="none" stroke="#FFFFFF" stroke-width="2.4" '
        'stroke-linecap="round" stroke-linejoin="round"/>',
        f'<path d="{word}" fill="{RED}"/>',
        "</svg>",
        "",
    ])


def main():
    fonts = Path(sys.argv[1])
    (HERE / "vesperine-lockup-intro-on-dark.svg").write_text(lockup(fonts))
    (HERE / "wendmoor-compact-red.svg").write_text(maker_mark(fonts))


if __name__ == "__main__":
    main()
