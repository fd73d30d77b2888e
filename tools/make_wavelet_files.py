#!/usr/bin/env python3
"""Writes data/wavelets/<label>.txt, the filter banks of the wavelet ring.

A one-off generator: the coefficients are published values, printed here from
PyWavelets (Debian package python3-pywt) at full double precision. Neither the
build nor the tests run this script; the files it writes are committed.

    python3 tools/make_wavelet_files.py [output folder]
"""
import os
import sys

import pywt

LABELS = ["haar"] + ["db%d" % n for n in range(2, 11)] + ["sym%d" % n for n in range(2, 9)] \
    + ["coif%d" % n for n in range(1, 6)] \
    + ["bior1.3", "bior2.2", "bior2.4", "bior3.3", "bior4.4", "bior6.8"]

SECTIONS = [("analysis-low", "dec_lo"), ("analysis-high", "dec_hi"),
            ("synthesis-low", "rec_lo"), ("synthesis-high", "rec_hi")]


def write(label, folder):
    w = pywt.Wavelet(label)
    lines = ["# Kestrel wavelet filter bank: %s (%s)" % (label, w.family_name),
             "# Format: data/wavelets/README.md. Coefficients from PyWavelets %s." % pywt.__version__,
             "kestrel-wavelet 1"]
    for name, attr in SECTIONS:
        coeffs = getattr(w, attr)
        lines.append("%s %d" % (name, len(coeffs)))
        lines.extend(repr(float(c)) for c in coeffs)
    with open(os.path.join(folder, label + ".txt"), "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "wavelets")
    os.makedirs(folder, exist_ok=True)
    for label in LABELS:
        write(label, folder)


if __name__ == "__main__":
    main()
