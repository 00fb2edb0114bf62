#!/usr/bin/env python3
"""Draws the sample library's pictures and writes their text art.

Each picture is drawn in square pixels at 360 an inch over the picture's
0.733 x 0.722 inch on paper (264 x 260 pixels), imported by vantrel-pictures,
which fits it to the printer's dots (1/120 inch across, 1/72 inch down), and
exported again as text art into pictures/SET/NN-name.txt. The art is what is
kept and built. It then prints every sample on a label and renders the
labels as doc/samples.png, to be looked at, and prints a round image taken
as dots and as square pixels for the guide's doc/paper-shape.png. Run it again after changing a
drawing, with the build directory that holds the commands:

    tools/draw_samples.py build
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile

WIDTH, HEIGHT = 264, 260
INK, PAPER = 1, 0


class Canvas:
    def __init__(self):
        self.ink = [[PAPER] * WIDTH for _ in range(HEIGHT)]

    def fill(self, inside, box, colour=INK):
        """Paints every pixel whose centre is inside, within box."""
        left, top, right, bottom = box
        for y in range(max(0, int(top)), min(HEIGHT, int(math.ceil(bottom)) + 1)):
            row = self.ink[y]
            for x in range(max(0, int(left)), min(WIDTH, int(math.ceil(right)) + 1)):
                if inside(x + 0.5, y + 0.5):
                    row[x] = colour

    def pgm(self):
        rows = [bytes(0 if dot else 255 for dot in row) for row in self.ink]
        return b"P5\n%d %d\n255\n" % (WIDTH, HEIGHT) + b"".join(rows)


def ellipse(c, cx, cy, rx, ry, angle=0.0, colour=INK):
    cos, sin = math.cos(math.radians(angle)), math.sin(math.radians(angle))

    def inside(x, y):
        u = (x - cx) * cos + (y - cy) * sin
        v = -(x - cx) * sin + (y - cy) * cos
        return (u / rx) ** 2 + (v / ry) ** 2 <= 1

    r = max(rx, ry)
    c.fill(inside, (cx - r, cy - r, cx + r, cy + r), colour)


def disc(c, cx, cy, r, colour=INK):
    ellipse(c, cx, cy, r, r, 0, colour)


def ring(c, cx, cy, r, width):
    disc(c, cx, cy, r + width / 2)
    disc(c, cx, cy, r - width / 2, PAPER)


def polygon(c, points, colour=INK):
    def inside(x, y):
        hit = False
        for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
            if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
                hit = not hit
        return hit

    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    c.fill(inside, (min(xs), min(ys), max(xs), max(ys)), colour)


def rect(c, left, top, right, bottom, colour=INK):
    polygon(c, [(left, top), (right, top), (right, bottom), (left, bottom)], colour)


def line(c, x0, y0, x1, y1, width, colour=INK):
    """A stroke with round ends."""
    half = width / 2
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-9

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx - x, y0 + t * dy - y
        return px * px + py * py <= half * half

    c.fill(inside, (min(x0, x1) - half, min(y0, y1) - half,
                    max(x0, x1) + half, max(y0, y1) + half), colour)


def polyline(c, points, width, colour=INK):
    for a, b in zip(points, points[1:]):
        line(c, *a, *b, width, colour)


def frame(c, left, top, right, bottom, width):
    rect(c, left, top, right, bottom)
    rect(c, left + width, top + width, right - width, bottom - width, PAPER)


# The drawings, in pixels of the 264 x 260 canvas, y down.

def envelope(c):
    frame(c, 20, 50, 244, 210, 11)
    polyline(c, [(26, 56), (132, 140), (238, 56)], 11)
    line(c, 26, 204, 102, 128, 8)
    line(c, 238, 204, 162, 128, 8)


def house(c):
    polygon(c, [(22, 128), (132, 28), (242, 128)])
    rect(c, 168, 36, 196, 100)
    rect(c, 48, 128, 216, 238)
    rect(c, 48, 128, 216, 137, PAPER)
    rect(c, 114, 168, 150, 238, PAPER)
    disc(c, 142, 205, 4)
    for left in (66, 170):
        rect(c, left, 150, left + 30, 184, PAPER)


def gift(c):
    frame(c, 40, 112, 224, 240, 11)
    rect(c, 28, 82, 236, 116)
    rect(c, 121, 82, 143, 240)
    ellipse(c, 100, 56, 34, 20, -20)
    ellipse(c, 100, 56, 22, 10, -20, PAPER)
    ellipse(c, 164, 56, 34, 20, 20)
    ellipse(c, 164, 56, 22, 10, 20, PAPER)
    disc(c, 132, 70, 13)


def bell(c):
    ring(c, 132, 28, 14, 9)
    disc(c, 132, 95, 58)
    polygon(c, [(74, 95), (190, 95), (206, 170), (226, 200), (38, 200), (58, 170)])
    rect(c, 30, 196, 234, 212)
    disc(c, 132, 230, 18)
    line(c, 100, 80, 92, 170, 7, PAPER)


def car(c):
    polygon(c, [(70, 122), (96, 66), (176, 66), (208, 122)])
    rect(c, 16, 118, 248, 188)
    ellipse(c, 22, 140, 8, 10, 0, PAPER)
    polygon(c, [(86, 116), (104, 78), (128, 78), (128, 116)], PAPER)
    polygon(c, [(140, 78), (168, 78), (190, 116), (140, 116)], PAPER)
    rect(c, 226, 128, 244, 140, PAPER)
    for x in (70, 194):
        disc(c, x, 196, 40, PAPER)
        disc(c, x, 196, 32)
        disc(c, x, 196, 12, PAPER)


def tree(c):
    rect(c, 116, 160, 148, 244)
    polygon(c, [(90, 244), (174, 244), (152, 232), (112, 232)])
    for cx, cy, r in ((132, 62, 50), (86, 108, 46), (178, 108, 46),
                      (132, 130, 52), (98, 150, 34), (166, 150, 34)):
        disc(c, cx, cy, r)


def sun(c):
    disc(c, 132, 130, 52)
    for k in range(12):
        a = math.radians(k * 30 + 15)
        line(c, 132 + 68 * math.cos(a), 130 + 68 * math.sin(a),
             132 + 112 * math.cos(a), 130 + 112 * math.sin(a), 11)


def flower(c):
    line(c, 132, 140, 132, 248, 11)
    ellipse(c, 94, 196, 34, 14, -30)
    ellipse(c, 172, 178, 34, 14, 30)
    for k in range(6):
        a = math.radians(k * 60 - 90)
        ellipse(c, 132 + 44 * math.cos(a), 86 + 44 * math.sin(a), 30, 18, k * 60 - 90)
    disc(c, 132, 86, 30, PAPER)
    disc(c, 132, 86, 21)


def boat(c):
    line(c, 132, 24, 132, 176, 8)
    polygon(c, [(142, 30), (142, 166), (222, 166)])
    polygon(c, [(122, 52), (122, 166), (54, 166)])
    polygon(c, [(24, 176), (240, 176), (204, 222), (60, 222)])
    points = [(x, 242 + 6 * math.sin(x / 12.0)) for x in range(14, 252, 4)]
    polyline(c, points, 7)


def cat(c):
    ellipse(c, 124, 190, 68, 56)
    polyline(c, [(186, 214), (222, 206), (238, 176), (232, 144)], 13)
    disc(c, 124, 96, 58, PAPER)
    disc(c, 124, 96, 50)
    polygon(c, [(80, 78), (86, 30), (118, 56)])
    polygon(c, [(168, 78), (162, 30), (130, 56)])
    for x in (104, 144):
        ellipse(c, x, 90, 8, 12, 0, PAPER)
    polygon(c, [(116, 112), (132, 112), (124, 122)], PAPER)
    for side in (-1, 1):
        for dy in (-6, 6):
            line(c, 124 + side * 16, 122, 124 + side * 48, 122 + dy, 3, PAPER)


def star(c):
    points = []
    for k in range(10):
        r = 122 if k % 2 == 0 else 48
        a = math.radians(-90 + k * 36)
        points.append((132 + r * math.cos(a), 136 + r * math.sin(a)))
    polygon(c, points)


def heart(c):
    disc(c, 88, 88, 58)
    disc(c, 176, 88, 58)
    # The tangents from the point at the bottom to each circle.
    polygon(c, [(36, 113), (132, 242), (228, 113), (132, 100)])


def diamond(c):
    polygon(c, [(132, 12), (238, 130), (132, 248), (26, 130)])
    polygon(c, [(132, 40), (212, 130), (132, 220), (52, 130)], PAPER)
    polygon(c, [(132, 56), (198, 130), (132, 204), (66, 130)])


def moon(c):
    disc(c, 124, 130, 108)
    disc(c, 170, 104, 92, PAPER)


def arrow(c):
    rect(c, 20, 104, 160, 156)
    polygon(c, [(146, 40), (246, 130), (146, 220)])


def disc_pgm():
    """A PGM of a black disc filling a white square of 400 pixels."""
    side, r = 400, 200.0
    rows = []
    for y in range(side):
        dy = y + 0.5 - r
        rows.append(bytes(0 if (x + 0.5 - r) ** 2 + dy * dy <= r * r else 255
                          for x in range(side)))
    return b"P5\n400 400\n255\n" + b"".join(rows)


SETS = {
    "HOME.dat": [envelope, house, gift, bell, car],
    "NATURE.dat": [tree, sun, flower, boat, cat],
    "SHAPES.shp": [star, heart, diamond, moon, arrow],
}


def run(*command, **options):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, **options)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: draw_samples.py BUILD-DIRECTORY")
    build = os.path.abspath(sys.argv[1])
    tool = os.path.join(build, "vantrel-pictures")
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    pictures = os.path.join(top, "pictures")
    with tempfile.TemporaryDirectory() as work:
        printed = os.path.join(work, "samples.prn")
        for folder, drawings in SETS.items():
            masters = os.path.join(work, folder + "-masters")
            os.mkdir(masters)
            for number, draw in enumerate(drawings, 1):
                canvas = Canvas()
                draw(canvas)
                name = "%02d-%s.pgm" % (number, draw.__name__)
                with open(os.path.join(masters, name), "wb") as out:
                    out.write(canvas.pgm())
            base, kind = folder.split(".")
            set_name = base + "." + kind.upper()
            set_file = os.path.join(work, set_name)
            run(tool, "import", "--threshold", set_file, masters)
            art = os.path.join(work, folder + "-art")
            run(tool, "export", set_file, "--to", art, "--format", "text")
            target = os.path.join(pictures, folder)
            for old in os.listdir(target):
                if old.endswith(".txt"):
                    os.remove(os.path.join(target, old))
            for made in sorted(os.listdir(art)):
                shutil.copyfile(os.path.join(art, made), os.path.join(target, made))
            # A label for each picture: its name, its set and its number.
            addresses = "".join(
                "%s\nA:%s\nPICTURE %d\n\n" % (draw.__name__.upper(), set_name, n)
                for n, draw in enumerate(drawings, 1))
            run(os.path.join(build, "vantrel"), "--drive", "A=" + work,
                "--addresses", "-", "--set", "A:" + set_name, "--printer",
                printed, input=addresses.encode(), stderr=subprocess.DEVNULL)
        render = os.path.join(build, "vantrel-render")
        run(render, "--all-jobs", "--paper",
            "stock:101.6x390", "--dpi", "100", "-o",
            os.path.join(top, "doc", "samples.png"), printed,
            stderr=subprocess.DEVNULL)

        # Before and after: a disc of 400 x 400 pixels a pixel a dot, and
        # kept in its shape on paper.
        canvas = disc_pgm()
        disc_file = os.path.join(work, "disc.pgm")
        with open(disc_file, "wb") as out:
            out.write(canvas)
        round_set = os.path.join(work, "ROUND.DAT")
        run(tool, "import", "--dots", round_set, disc_file)
        run(tool, "import", "--append", round_set, disc_file)
        shapes = os.path.join(work, "shape.prn")
        run(os.path.join(build, "vantrel"), "--drive", "A=" + work,
            "--addresses", "-", "--set", "A:ROUND.DAT", "--printer", shapes,
            input=b"BEFORE: 52 X 52 DOTS\nA PIXEL A DOT\n\n"
                  b"AFTER: 87 X 52 DOTS\nKEPT ROUND ON PAPER\n",
            stderr=subprocess.DEVNULL)
        run(render, "--paper", "stock:101.6x52", "--dpi", "100", "-o",
            os.path.join(top, "doc", "paper-shape.png"), shapes,
            stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
