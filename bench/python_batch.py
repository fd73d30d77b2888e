#!/usr/bin/python3
"""kestrel.batch on a two-worker Dask cluster beside `kestrel-tf -j 2` and a
plain loop of scipy.signal.spectrogram writing NPY, as whole runs.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_batch.py [build] [--repeat 3]

32 audio files of 65 536 samples (float WAV, so that reading costs little
for every one), the STFT with kestrel-tf's defaults but --time-step 8; the
scipy loop computes the same frames (Hann window of 64 samples, FFT of 256,
a step of 8) without Kestrel's normalisation: a reference, not the same
numbers. Each run is timed whole and the median of --repeat runs is
reported; the cluster is started before its runs and its start timed apart.
"""

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
import scipy.io.wavfile
import scipy.signal

FILES = 32
SAMPLES = 65536
RATE = 8000
STEP = 8


def make_signals(folder):
    rng = np.random.default_rng(1)
    t = np.arange(SAMPLES) / RATE
    paths = []
    for k in range(FILES):
        chirp = np.sin(2 * np.pi * (200 + 40 * k + 300 * t) * t)
        signal = (0.5 * chirp + 0.1 * rng.standard_normal(SAMPLES)).astype(np.float32)
        path = folder / f"signal_{k:02d}.wav"
        scipy.io.wavfile.write(path, RATE, signal)
        paths.append(path)
    return paths


def scipy_loop(paths, out):
    for path in paths:
        rate, signal = scipy.io.wavfile.read(path)
        _, _, sxx = scipy.signal.spectrogram(signal.astype(np.float64), rate, window="hann",
                                             nperseg=64, noverlap=64 - STEP, nfft=256)
        np.save(out / f"{path.stem}.npy", np.ascontiguousarray(sxx.T))


def timed(run, out, repeat):
    times = []
    for _ in range(repeat):
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir()
        started = time.perf_counter()
        run()
        times.append(time.perf_counter() - started)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    program = str(pathlib.Path(args.build).resolve() / "kestrel-tf")
    import kestrel
    import distributed

    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        paths = make_signals(scratch)
        out = scratch / "out"

        def kestrel_tf():
            subprocess.run([program, "stft", *map(str, paths), "--time-step", str(STEP), "-j", "2",
                            "-q", "-o", f"{out}/"], check=True)

        tf_seconds = timed(kestrel_tf, out, args.repeat)
        scipy_seconds = timed(lambda: scipy_loop(paths, out), out, args.repeat)

        started = time.perf_counter()
        cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                           host="127.0.0.1", dashboard_address=None)
        client = distributed.Client(cluster)
        cluster_seconds = time.perf_counter() - started

        def dask_batch():
            records = kestrel.batch(paths, "stft", out, client=client, time_step=STEP)
            failed = [r for r in records if r["error"]]
            if failed:
                sys.exit(f"batch failed: {failed[0]}")

        dask_seconds = timed(dask_batch, out, args.repeat)
        client.close()
        cluster.close()

    print(f"{FILES} files of {SAMPLES} samples, STFT, time step {STEP}; median of {args.repeat} whole runs")
    print(f"  kestrel.batch, 2-worker LocalCluster  {dask_seconds:7.3f} s"
          f"  ({dask_seconds / tf_seconds:.2f} x kestrel-tf; cluster start {cluster_seconds:.2f} s apart)")
    print(f"  kestrel-tf -j 2                       {tf_seconds:7.3f} s  (1.00)")
    print(f"  scipy.signal.spectrogram loop + NPY   {scipy_seconds:7.3f} s"
          f"  ({scipy_seconds / tf_seconds:.2f} x kestrel-tf)")


if __name__ == "__main__":
    main()
