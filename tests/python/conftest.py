"""What the Python module's tests share: the sample signals, kestrel-tf
itself, and a run of it whose files the module's are compared with."""

import os
import pathlib
import subprocess

import pytest

import kestrel

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = ROOT / "data" / "Data"
# The sample signals and the rate of each (a text file's is in its name).
SAMPLES = {
    "chirp_1024_1000Hz.txt": 1000,
    "two_tones_1024_1000Hz.txt": 1000,
    "gauss_atoms_512_500Hz.txt": 500,
    "trend_chirp_2048_1000Hz.txt": 1000,
    "birdsong_16000_8000Hz.wav": None,
}


def kestrel_tf_program():
    named = os.environ.get("KESTREL_TF")
    if named:
        return named
    # build/python/kestrel/__init__.py: the program is in build/.
    return str(pathlib.Path(kestrel.__file__).resolve().parents[2] / "kestrel-tf")


def run_kestrel_tf(*args, check=True):
    """kestrel-tf with args (numbers given as such); its completed process."""
    done = subprocess.run([kestrel_tf_program(), "-q", *map(str, args)],
                          capture_output=True, text=True, timeout=600)
    if check and done.returncode != 0:
        raise AssertionError(f"kestrel-tf {' '.join(map(str, args))}: {done.stderr}")
    return done


def options_of(parameters):
    """kestrel-tf's options for tfr()'s keyword arguments."""
    words = []
    for name, value in parameters.items():
        option = "--" + name.replace("_", "-")
        if isinstance(value, bool):
            words.append(option if value else "--real")
        else:
            words += [option, value]
    return words


def same_bits(a, b):
    return a.dtype == b.dtype and a.shape == b.shape and a.tobytes() == b.tobytes()


@pytest.fixture
def chirp():
    return kestrel.read(DATA / "chirp_1024_1000Hz.txt", rate=1000)
