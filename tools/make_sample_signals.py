#!/usr/bin/env python3
"""Writes Kestrel's sample signals into data/Data.

Each file name gives the sample count and the rate to set on the panel
before reading it: <what>_<samples>_<rate>Hz.txt. One value per line, ten
significant digits. The noise is seeded, so the files come out the same at
every run.
"""
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "Data")


def write(name, values):
    with open(os.path.join(OUT, name), "w", newline="\n") as f:
        for v in values:
            f.write("%.10g\n" % v)


def chirp(n, fs, f0, f1):
    """Linear chirp from f0 to f1 Hz over the n samples."""
    duration = n / fs
    rate = (f1 - f0) / duration
    return [math.sin(2 * math.pi * (f0 * t + 0.5 * rate * t * t))
            for t in (k / fs for k in range(n))]


def main():
    os.makedirs(OUT, exist_ok=True)

    # Frequency rising linearly 20 -> 450 Hz: a straight line in every method.
    write("chirp_1024_1000Hz.txt", chirp(1024, 1000.0, 20.0, 450.0))

    # 100 Hz and 300 Hz, the second weaker: two horizontal lines, and the
    # cross term halfway between them in the Wigner-Ville distribution.
    fs = 1000.0
    write("two_tones_1024_1000Hz.txt",
          [math.sin(2 * math.pi * 100 * k / fs) + 0.5 * math.sin(2 * math.pi * 300 * k / fs)
           for k in range(1024)])

    # A chirp riding on a slow drift with some noise: the drift swamps the low
    # frequencies until it is detrended.
    n, fs = 2048, 1000.0
    rng = random.Random(20240615)
    c = chirp(n, fs, 50.0, 350.0)
    values = []
    for k in range(n):
        t = k / fs
        trend = 3.0 + 2.5 * t + 1.5 * math.sin(2 * math.pi * 0.3 * t)
        values.append(trend + 0.8 * c[k] + rng.gauss(0.0, 0.1))
    write("trend_chirp_2048_1000Hz.txt", values)

    # Two Gaussian atoms, separate in time and frequency: two blobs in the
    # image, with a cross term between them in the quadratic distributions.
    n, fs = 512, 500.0
    values = []
    for k in range(n):
        t = k / fs
        a = math.exp(-((t - 0.3) / 0.05) ** 2) * math.cos(2 * math.pi * 60 * t)
        b = math.exp(-((t - 0.7) / 0.05) ** 2) * math.cos(2 * math.pi * 170 * t)
        values.append(a + b)
    write("gauss_atoms_512_500Hz.txt", values)


if __name__ == "__main__":
    main()
