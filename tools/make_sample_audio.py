#!/usr/bin/env python3
"""Writes Kestrel's sample audio file into data/Data.

birdsong_16000_8000Hz.wav: two seconds at 8000 Hz, 16-bit mono, of a made-up
bird: four whistles that fall from about 3.4 kHz to 1.9 kHz, each with a
weaker second harmonic folded below Nyquist, then a fast trill that wobbles
around 2.6 kHz. In a spectrogram: four falling strokes and a wavy line.
Only Python's standard library is needed; the noise is seeded, so the file
comes out the same at every run.
"""
import math
import os
import random
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "Data", "birdsong_16000_8000Hz.wav")
FS = 8000
N = 2 * FS


def hann(k, n):
    return 0.5 - 0.5 * math.cos(2 * math.pi * k / (n - 1))


def main():
    signal = [0.0] * N
    # Four whistles of 0.18 s, 0.3 s apart, each falling 3400 -> 1900 Hz.
    for start_s in (0.10, 0.40, 0.70, 1.00):
        start, length = int(start_s * FS), int(0.18 * FS)
        phase = 0.0
        for k in range(length):
            f = 3400.0 - 1500.0 * k / length
            phase += 2 * math.pi * f / FS
            envelope = hann(k, length)
            signal[start + k] += 0.6 * envelope * math.sin(phase)
            signal[start + k] += 0.15 * envelope * math.sin(2 * phase)
    # A trill: 2600 Hz wobbling +-300 Hz twelve times a second, for 0.55 s.
    start, length = int(1.35 * FS), int(0.55 * FS)
    phase = 0.0
    for k in range(length):
        f = 2600.0 + 300.0 * math.sin(2 * math.pi * 12.0 * k / FS)
        phase += 2 * math.pi * f / FS
        signal[start + k] += 0.5 * hann(k, length) * math.sin(phase)
    rng = random.Random(13)
    frames = b"".join(
        struct.pack("<h", max(-32768, min(32767, round(32767 * (v + 0.01 * rng.gauss(0, 1))))))
        for v in signal)
    with wave.open(OUT, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(FS)
        f.writeframes(frames)


if __name__ == "__main__":
    main()
