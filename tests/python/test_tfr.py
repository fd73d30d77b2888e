"""kestrel.tfr and its Result against kestrel-tf: the same numbers, axes,
files and messages."""

import json
import subprocess
import sys

import numpy as np
import pytest

import kestrel
from conftest import DATA, SAMPLES, options_of, run_kestrel_tf, same_bits

# Each method at the method table's defaults, and at parameters of its own.
CASES = [
    ("stft", {}),
    ("stft", {"window_length": 128, "window": "blackman", "fft_size": 512, "time_step": 4}),
    ("gabor", {}),
    ("gabor", {"order": 1, "time_step": 8}),
    ("wv", {}),
    ("wv", {"bins": 128, "analytic": False, "time_step": 4}),
    ("cw", {}),
    ("cw", {"bins": 64, "alpha": 0.5, "time_step": 8}),
    ("cone", {}),
    ("cone", {"bins": 64, "alpha": 2.5, "time_step": 8}),
]


def reading_options(name):
    rate = SAMPLES[name]
    return {} if rate is None else {"rate": rate}


@pytest.mark.parametrize("name", SAMPLES)
@pytest.mark.parametrize("method,parameters", CASES)
def test_values_are_kestrel_tf_numbers_bit_for_bit(tmp_path, name, method, parameters):
    signal, rate = kestrel.read(DATA / name, **reading_options(name))
    result = kestrel.tfr(signal, rate, method, **parameters)
    output = tmp_path / "r.npy"
    reading = [w for k, v in reading_options(name).items() for w in ("--" + k, v)]
    run_kestrel_tf(method, DATA / name, *reading, *options_of(parameters), "-o", output)
    assert same_bits(result.values, np.load(output))
    assert result.method == method


def test_values_are_the_results_memory(chirp):
    result = kestrel.tfr(*chirp, "wv")
    values = result.values
    assert values.ctypes.data == result._computed.address
    assert not values.flags.owndata and not values.flags.writeable
    assert values.flags.c_contiguous
    assert result.values is values
    # The storage outlives the result that lent it.
    kept = values
    del result, values
    assert np.isfinite(kept).all()


def test_to_xarray_has_the_sidecars_axes_and_parameters(tmp_path, chirp):
    result = kestrel.tfr(*chirp, "cw", bins=128, time_step=4)
    result.save(tmp_path / "r.npy")
    sidecar = json.loads((tmp_path / "r.json").read_text())
    array = result.to_xarray()
    assert array.dims == ("time", "frequency")
    assert array.shape == tuple(sidecar["shape"])
    for coordinate, axis, unit in (("time", "time_axis", "s"), ("frequency", "frequency_axis", "hz")):
        given = sidecar[axis]
        expected = given["start_" + unit] + np.arange(given["count"]) * given["step_" + unit]
        assert array[coordinate].values.tolist() == expected.tolist()
    assert array.attrs["method"] == sidecar["method"]
    for name, value in sidecar["parameters"].items():
        assert result.parameters[name.replace("-", "_")] == value
        expected = int(value) if isinstance(value, bool) else value
        assert array.attrs[name.replace("-", "_")] == expected
    assert np.shares_memory(array.values, result.values)


@pytest.mark.parametrize("method,parameters", [
    ("stft", {"fft_size": 100}),
    ("stft", {"window_length": 0}),
    ("stft", {"window": "triangle"}),
    ("gabor", {"window_length": 64, "variance": 1e6}),
    ("wv", {"bins": 1}),
    ("cw", {"alpha": -1}),
    ("gabor", {"order": 1000}),
    ("gabor", {"time_step": 0}),
    ("spectrogram", {}),
])
def test_bad_parameter_raises_value_error_with_kestrel_tfs_message(tmp_path, chirp, method,
                                                                   parameters):
    refused = run_kestrel_tf(method, DATA / "chirp_1024_1000Hz.txt", "--rate", 1000,
                             *options_of(parameters), "-o", tmp_path / "unused.npy", check=False)
    assert refused.returncode == 2
    message = refused.stderr.splitlines()[0].removeprefix("kestrel-tf: ")
    with pytest.raises(ValueError) as raised:
        kestrel.tfr(*chirp, method, **parameters)
    assert str(raised.value) == message


@pytest.mark.parametrize("signal,rate,words", [
    (np.zeros(1), 1000, "needs at least"),
    (np.zeros((4, 4)), 1000, "one-dimensional"),
    (np.array([0.0, np.nan, 1.0]), 1000, "not a finite number"),
    (np.zeros(64), -5, "--rate"),
])
def test_bad_signal_raises_value_error(signal, rate, words):
    with pytest.raises(ValueError, match=words):
        kestrel.tfr(signal, rate, "stft")


def test_unknown_keyword_raises_type_error(chirp):
    with pytest.raises(TypeError, match="window_size"):
        kestrel.tfr(*chirp, "stft", window_size=64)


def test_time_step_longer_than_signal_is_refused_as_kestrel_tf_refuses():
    with pytest.raises(ValueError, match="lower --time-step"):
        kestrel.tfr(np.zeros(16), 1000, "wv", time_step=64)


@pytest.mark.parametrize("extension,db", [("npy", False), ("npy", True), ("csv", False), ("csv", True)])
def test_save_writes_kestrel_tfs_files(tmp_path, chirp, extension, db):
    result = kestrel.tfr(*chirp, "stft", window_length=128)
    result.save(tmp_path / f"mine.{extension}", db=db)
    run_kestrel_tf("stft", DATA / "chirp_1024_1000Hz.txt", "--rate", 1000, "--window-length", 128,
                   *(["--db"] if db else []), "-o", tmp_path / f"theirs.{extension}")
    assert (tmp_path / f"mine.{extension}").read_bytes() == (tmp_path / f"theirs.{extension}").read_bytes()


def test_to_decibels_is_kestrel_tfs_decibels_floored_at_range(tmp_path, chirp):
    result = kestrel.tfr(*chirp, "wv")
    run_kestrel_tf("wv", DATA / "chirp_1024_1000Hz.txt", "--rate", 1000, "--db", "-o", tmp_path / "db.npy")
    decibels = np.load(tmp_path / "db.npy")
    assert same_bits(result.to_decibels(range=60), np.maximum(decibels, -60.0))
    with pytest.raises(ValueError, match="--range"):
        result.to_decibels(range=0)


def test_save_to_a_folder_that_cannot_be_written_raises_os_error(tmp_path, chirp):
    result = kestrel.tfr(*chirp, "stft")
    with pytest.raises(OSError, match="could not be written|cannot write"):
        result.save(tmp_path / "missing" / "r.npy")
    kept = tmp_path / "kept.csv"
    kept.write_text("mine")
    kept.chmod(0o444)
    (tmp_path).chmod(0o555)
    try:
        with pytest.raises(OSError):
            result.save(kept)
    finally:
        (tmp_path).chmod(0o755)
    assert kept.read_text() == "mine"


@pytest.mark.parametrize("path,options,error", [
    ("no_such_file.txt", {"rate": 1000}, OSError),
    ("chirp_1024_1000Hz.txt", {}, ValueError),
    ("birdsong_16000_8000Hz.wav", {"rate": 1000}, ValueError),
    ("chirp_1024_1000Hz.txt", {"rate": 1000, "channel": 5}, OSError),
    ("chirp_1024_1000Hz.txt", {"rate": 1000, "channel": 99}, ValueError),
])
def test_read_refuses_what_kestrel_tf_refuses(path, options, error):
    with pytest.raises(error):
        kestrel.read(DATA / path, **options)


def test_read_gives_the_samples_and_rate():
    signal, rate = kestrel.read(DATA / "birdsong_16000_8000Hz.wav")
    assert (signal.dtype, signal.shape, rate) == (np.float64, (16000,), 8000)
    with pytest.warns(UserWarning, match="read 100 of 1024 numbers"):
        part, _ = kestrel.read(DATA / "chirp_1024_1000Hz.txt", rate=1000, samples=100)
    whole, _ = kestrel.read(DATA / "chirp_1024_1000Hz.txt", rate=1000)
    assert same_bits(part, whole[:100])


def test_detrended_signal_gives_kestrel_tfs_detrended_numbers(tmp_path):
    signal, rate = kestrel.read(DATA / "trend_chirp_2048_1000Hz.txt", rate=1000)
    detrended, trend = kestrel.detrend(signal, "db4", level=0.7, extension="periodic")
    assert detrended.shape == trend.shape == signal.shape
    result = kestrel.tfr(detrended, rate, "stft")
    run_kestrel_tf("stft", DATA / "trend_chirp_2048_1000Hz.txt", "--rate", 1000, "--detrend", "db4",
                   "--level", 0.7, "--extension", "periodic", "-o", tmp_path / "d.npy")
    assert same_bits(result.values, np.load(tmp_path / "d.npy"))


@pytest.mark.parametrize("wavelet,options,words", [
    ("nonesuch", {}, "no such wavelet"),
    ("../db4", {}, "not a wavelet name"),
    ("db4", {"level": 2}, "--level"),
    ("db4", {"extension": "mirror"}, "mirror"),
])
def test_bad_detrending_raises_value_error(chirp, wavelet, options, words):
    with pytest.raises(ValueError, match=words):
        kestrel.detrend(chirp[0], wavelet, **options)


@pytest.mark.parametrize("method,parameters,options", [
    ("stft", {}, {}),
    ("wv", {"bins": 128}, {"db": True, "range": 60, "colours": "grey", "width": 640}),
])
def test_pictures_are_kestrel_tfs_pictures(tmp_path, chirp, method, parameters, options):
    result = kestrel.tfr(*chirp, method, **parameters)
    result.save(tmp_path / "mine.png", **options)
    words = [w for k, v in options.items() for w in (["--db"] if k == "db" else ["--" + k, v])]
    run_kestrel_tf(method, DATA / "chirp_1024_1000Hz.txt", "--rate", 1000,
                   *options_of(parameters), *words, "-o", tmp_path / "theirs.png")
    assert (tmp_path / "mine.png").read_bytes() == (tmp_path / "theirs.png").read_bytes()


def test_notebook_picture_is_kestrel_tfs_picture_800_pixels_wide(tmp_path, chirp):
    run_kestrel_tf("stft", DATA / "chirp_1024_1000Hz.txt", "--rate", 1000, "--width", 800,
                   "-o", tmp_path / "theirs.png")
    assert kestrel.tfr(*chirp, "stft")._repr_png_() == (tmp_path / "theirs.png").read_bytes()


# In a process of its own, whose address space is then held to 128 MiB more
# than it uses: a 256 MiB result cannot be had there.
NO_ROOM = """
import resource, numpy as np, kestrel
def used():
    for line in open("/proc/self/status"):
        if line.startswith("VmSize:"):
            return int(line.split()[1]) * 1024
signal = np.sin(np.arange(65536) / 7.0)
kestrel.tfr(signal[:4096], 1000, "stft")
resource.setrlimit(resource.RLIMIT_AS, (used() + (128 << 20), resource.RLIM_INFINITY))
try:
    kestrel.tfr(signal, 1000, "stft", fft_size=32768, window_length=64, time_step=32)
except MemoryError as e:
    print("MemoryError:", e)
print(kestrel.tfr(signal[:4096], 1000, "stft").values.shape)
"""


def test_a_result_without_memory_raises_memory_error_and_the_module_goes_on():
    done = subprocess.run([sys.executable, "-c", NO_ROOM], capture_output=True, text=True,
                          timeout=600)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0].startswith("MemoryError: there is not enough memory for the result of 2049 x 16384")
    assert lines[1] == "(2049, 128)"


@pytest.mark.parametrize("name,options,words", [
    ("r.txt", {}, "name a .csv, .npy or .png file"),
    ("r.png", {"colours": "nonesuch"}, "no such colour map"),
    ("r.png", {"width": 5}, "--width"),
    ("r.npy", {"negative": "absolute"}, "absolute"),
])
def test_bad_save_options_raise_value_error_and_write_nothing(tmp_path, chirp, name, options, words):
    result = kestrel.tfr(*chirp, "stft")
    with pytest.raises(ValueError, match=words):
        result.save(tmp_path / name, **options)
    assert list(tmp_path.iterdir()) == []
