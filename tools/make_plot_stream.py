#!/usr/bin/env python3
"""Writes an instrument plot as an ESC/P printer file: a framed chart of a
damped sine wave, the area under it filled, a dotted grid and a second trace,
printed as bit-image bands in each of the four densities of ESC K, L, Y and Z
and of ESC *. Usage: make_plot_stream.py OUT"""
import math
import sys

ESC = b"\x1b"
COLUMNS = 480       # at 60 dots an inch: 8 inches
BANDS = 60          # of 8 pins: 6.7 inches down

def plot_dot(x, y):
    """Whether the chart has a dot at column x (of 480, fractions at the
    finer densities) and pin row y."""
    height = BANDS * 8
    if x == 0 or x == COLUMNS - 1 or y in (0, height - 1):
        return True  # the frame
    if (x % 40 == 0 and y % 4 == 0) or (y % 48 == 0 and x % 4 == 0):
        return True  # the grid, dotted
    t = x / COLUMNS * 6 * math.pi
    curve = height / 2 - (height / 2.4) * math.exp(-t / 12) * math.sin(t)
    if abs(y - curve) < 1.5:
        return True
    # Under the curve, filled in a checker so that the band is dense.
    if y > curve and (int(x) + y) % 5 == 0 and y < height / 2 + 40:
        return True
    second = height * 0.8 + 20 * math.cos(t * 1.7)
    return abs(y - second) < 1.0

def band(row, command, density):
    """The band of pins row*8 .. row*8+7 as one bit-image line."""
    repeat = {0: 1, 1: 2, 2: 2, 3: 4}[density]
    data = bytearray()
    for column in range(COLUMNS * repeat):
        mask = 0
        for pin in range(8):
            if plot_dot(column / repeat, row * 8 + pin):
                mask |= 0x80 >> pin
        data.append(mask)
    n = len(data)
    if command == b"*":
        head = ESC + b"*" + bytes([density, n & 0xFF, n >> 8])
    else:
        head = ESC + command + bytes([n & 0xFF, n >> 8])
    return head + bytes(data) + b"\r" + ESC + b"J\x18"

def main():
    out = bytearray(ESC + b"@")
    commands = [(b"K", 0), (b"L", 1), (b"Y", 2), (b"Z", 3), (b"*", 1)]
    for row in range(BANDS):
        command, density = commands[row * len(commands) // BANDS]
        out += band(row, command, density)
    out += b"\x0c"
    with open(sys.argv[1], "wb") as f:
        f.write(out)

if __name__ == "__main__":
    main()
