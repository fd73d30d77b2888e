#!/usr/bin/python3
"""Writes data/KolorPal/<name>.txt, the colour tables of the Colours ring
besides rainbow.txt.

A one-off generator: the colours are the published perceptually uniform
tables (viridis, magma, inferno, cividis) and a grey ramp, taken from
Matplotlib (Debian package python3-matplotlib, run with the system Python).
Neither the build nor the tests run this script; the files it writes are
committed. Each file is in the colour-table format: 256 decimal integers
0xRRGGBB, lowest value first, eight to a line.

    /usr/bin/python3 tools/make_color_tables.py [output folder]
"""
import os
import sys

import matplotlib
from matplotlib import cm

NAMES = {"viridis": "viridis", "magma": "magma", "inferno": "inferno",
         "cividis": "cividis", "grey": "gray"}


def entries(cmap_name):
    cmap = cm.get_cmap(cmap_name, 256)
    out = []
    for i in range(256):
        r, g, b, _ = cmap(i)
        out.append((round(r * 255) << 16) | (round(g * 255) << 8) | round(b * 255))
    return out


def write(label, folder):
    values = entries(NAMES[label])
    lines = [" ".join(str(v) for v in values[k:k + 8]) for k in range(0, 256, 8)]
    with open(os.path.join(folder, label + ".txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "KolorPal")
    for label in NAMES:
        write(label, folder)
    print("Matplotlib %s: wrote %d tables to %s" % (matplotlib.__version__, len(NAMES), folder))


if __name__ == "__main__":
    main()
