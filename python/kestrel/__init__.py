"""Kestrel's time-frequency analysis from Python.

The computation is Kestrel's own (the library the window and ``kestrel-tf``
are built from): the same methods, parameters, defaults, checks and messages,
and the same files. Keyword arguments are named like kestrel-tf's options,
with ``_`` for ``-`` (``window_length`` for ``--window-length``).

    >>> import kestrel
    >>> signal, rate = kestrel.read("chirp.txt", rate=1000)
    >>> result = kestrel.tfr(signal, rate, "wv", bins=256)
    >>> result.values.shape            # rows of time x columns of frequency
    >>> result.to_xarray()             # labelled axes, when xarray is installed
    >>> kestrel.batch(paths, "stft", "out/", client=client)   # on Dask

Kernels release the GIL and use Kestrel's worker pool (``KESTREL_THREADS``
threads when set); Ctrl-C stops a running kernel and raises
KeyboardInterrupt.
"""

import os
import time
import warnings

import numpy as np

# The kernels' idle workers sleep rather than spin (as in Kestrel's
# programs), unless the user chose otherwise; libgomp reads this only when it
# is loaded, which importing the module does.
os.environ.setdefault("OMP_WAIT_POLICY", "PASSIVE")

from . import _kestrel  # noqa: E402
from ._data_folder import DATA_FOLDER

__all__ = ["read", "tfr", "detrend", "batch", "Result", "methods"]

# The method table, as kestrel-tf's options read it.
_METHODS = {m["key"]: m for m in _kestrel.methods()}
# Every parameter any method takes, by its option name.
_PARAMETERS = {}
for _method in _METHODS.values():
    for _parameter in _method["parameters"]:
        _PARAMETERS.setdefault(_parameter["name"], _parameter)
# The reading and detrending options that batch() takes besides the method's.
_FILE_OPTIONS = ("rate", "channel", "samples", "detrend", "level", "extension")


def methods():
    """The methods by key: name, label and parameters (option name, help
    with unit, kind, range, default), from Kestrel's method table."""
    return {key: dict(m) for key, m in _METHODS.items()}


def _data_dir():
    return os.environ.get("KESTREL_DATA") or DATA_FOLDER


def _python_name(option):
    return option.replace("-", "_")


def _number_text(value):
    if isinstance(value, (bool, np.bool_)):
        return "1" if value else "0"
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    if isinstance(value, (float, np.floating)):
        return repr(float(value))
    return str(value)


def _option_words(function, options, allowed):
    """kestrel-tf's words for keyword arguments named like its options."""
    words = []
    for name, value in options.items():
        if value is None:
            continue
        option = name.replace("_", "-")
        if option not in allowed:
            raise TypeError(f"{function}() got an unexpected keyword argument {name!r}")
        parameter = _PARAMETERS.get(option)
        if parameter is not None and parameter["kind"] == "switch":
            words.append("--" + (option if value else parameter["off"]))
        else:
            words.append(f"--{option}={_number_text(value)}")
    return words


def _method_words(function, method, parameters, extra=()):
    allowed = set(_PARAMETERS) | {o for o in extra}
    return [str(method)] + _option_words(function, parameters, allowed)


class Result:
    """A time-frequency result: ``values`` (rows of time x columns of
    frequency, the kernel's own memory, read-only), its axes ``time_s`` (s)
    and ``frequency_hz`` (Hz), the ``method`` and its ``parameters`` as the
    JSON sidecar records them."""

    def __init__(self, computed):
        self._computed = computed
        self._values = computed.values

    @property
    def values(self):
        """rows x columns float64, row i at time_s[i], column j at frequency_hz[j]."""
        return self._values

    @property
    def time_s(self):
        """The time of each row, s."""
        return np.arange(self._computed.rows) * self._computed.time_step_s

    @property
    def frequency_hz(self):
        """The frequency of each column, Hz."""
        return np.arange(self._computed.columns) * self._computed.frequency_step_hz

    @property
    def method(self):
        """The method's key (stft, gabor, wv, cw, cone)."""
        return self._computed.method

    @property
    def method_name(self):
        return self._computed.method_name

    @property
    def title(self):
        """The picture's title: the method and its parameters."""
        return self._computed.title

    @property
    def parameters(self):
        """The parameters as computed (the window length used, the FFT size
        fitted), rate in Hz and samples included, keyed like the keyword
        arguments."""
        return {_python_name(name): value for name, value in self._computed.parameters}

    def __repr__(self):
        rows, columns = self.values.shape
        return f"<kestrel.Result {self.title}: {rows} x {columns}>"

    def to_decibels(self, range=80, negative="floor"):
        """The values in dB re their maximum, as the window shows them
        (10·log10 of the fraction of the maximum), floored at -range dB.
        negative: what is done with values <= 0, "floor" (at the floor) or
        "magnitude" (|v|). A new array."""
        _kestrel.options_check(["stft", f"--range={_number_text(range)}",
                                f"--negative={negative}"])
        shown = self._computed.shown(1, 1 if negative == "magnitude" else 0)
        return np.maximum(shown, -float(range), out=shown)

    def to_xarray(self):
        """The values as an ``xarray.DataArray`` with coordinates ``time`` (s)
        and ``frequency`` (Hz) and the method and parameters as attributes.
        Shares the values' memory."""
        try:
            import xarray
        except ImportError as e:
            raise ImportError("to_xarray() needs xarray (Debian: python3-xarray)") from e
        attrs = {"method": self.method, "method_name": self.method_name, "values": "raw"}
        attrs.update({k: (int(v) if isinstance(v, bool) else v)
                      for k, v in self.parameters.items()})
        return xarray.DataArray(
            self.values, dims=("time", "frequency"),
            coords={"time": ("time", self.time_s, {"units": "s"}),
                    "frequency": ("frequency", self.frequency_hz, {"units": "Hz"})},
            name=self.method, attrs=attrs)

    def save(self, path, db=False, negative="floor", range=80, colours="rainbow", width=1600):
        """Writes the result as kestrel-tf does, by the name's extension: .npy
        (with its JSON sidecar), .csv, or .png (the window's picture, width
        pixels, colours spanning range dB). db: decibels re maximum instead of
        the raw numbers. A file is replaced whole or left as it was; OSError
        says why."""
        path = os.fspath(path)
        extension = os.path.splitext(path)[1].lower()
        if extension not in (".npy", ".csv", ".png"):
            raise ValueError(f"{path}: name a .csv, .npy or .png file")
        words = ["stft", f"--negative={negative}", f"--range={_number_text(range)}",
                 f"--colours={colours}", f"--width={_number_text(width)}"]
        if db:
            words.append("--db")
        self._computed.save(words, extension[1:], path, _data_dir())

    def _repr_png_(self):
        import tempfile
        import threading
        if threading.current_thread() is not threading.main_thread():
            return None
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "result.png")
            self.save(path, width=800)
            with open(path, "rb") as f:
                return f.read()


def read(path, channel=0, rate=None, samples=None):
    """Reads a signal file as the window and kestrel-tf read it.

    path: a text file (numbers in columns) or an audio file.
    channel: the audio channel or text column, from 0.
    rate: samples per second, Hz, of a text file (an audio file gives its own).
    samples: how many numbers to read from a text file (default: all).

    Returns (signal, rate): float64 samples and samples per second (Hz).
    OSError when the file cannot be read; ValueError for a bad option.
    """
    path = os.fspath(path)
    if os.path.isfile(path):
        audio = _kestrel.is_audio_file(path)
        if not audio and rate is None:
            raise ValueError(f"{path} is a text file, which carries no sample rate: give it with rate=")
        if audio and rate is not None:
            raise ValueError(f"{path} is an audio file, which gives its own sample rate; leave rate out")
    words = ["stft"] + _option_words("read", {"channel": channel, "rate": rate, "samples": samples},
                                     {"channel", "rate", "samples"})
    signal, rate, note = _kestrel.read(words, path)
    if note:
        warnings.warn(f"{path}: {note}", stacklevel=2)
    return signal, rate


def tfr(signal, rate, method="stft", **parameters):
    """The time-frequency representation of signal by method.

    signal: one-dimensional samples (any real dtype; float64 is not copied twice).
    rate: samples per second, Hz.
    method: stft, gabor, wv, cw or cone (see methods()).
    parameters: the method's, named like kestrel-tf's options, each defaulting
    to the method table's value (see the list below).

    Returns a Result. ValueError for a bad parameter (kestrel-tf's message),
    MemoryError when the result cannot be had, KeyboardInterrupt on Ctrl-C.
    """
    words = _method_words("tfr", method, parameters)
    words.append(f"--rate={_number_text(rate)}")
    return Result(_kestrel.compute(words, np.asarray(signal, dtype=np.float64), float(rate)))


def detrend(signal, wavelet, level=0.5, extension="symmetric"):
    """Removes the trend a wavelet finds, as the window's Detrend does.

    wavelet: a wavelet's name (db4, sym8, ...: the files in the data folder's wavelets/).
    level: trend level, 0..1 (1 the smoothest trend).
    extension: boundary extension: zero, symmetric, periodic, spline,
    first-derivative or second-derivative.

    Returns (detrended, trend), float64 arrays of the signal's length.
    """
    words = ["stft", f"--detrend={wavelet}", f"--level={_number_text(level)}",
             f"--extension={extension}"]
    return _kestrel.detrend(words, _data_dir(), np.asarray(signal, dtype=np.float64))


def _file_key(path):
    try:
        status = os.stat(path)
    except OSError:
        return None
    return status.st_dev, status.st_ino


def _input_clash(output, format, inputs):
    """Why output (or its sidecar) may not be written: it is one of the
    inputs, by whatever name or link; or ""."""
    written = [output] + ([os.path.splitext(output)[0] + ".json"] if format == "npy" else [])
    for file in written:
        key = _file_key(file)
        if key is not None and key in inputs:
            what = "it" if file == output else f"its sidecar {file}"
            return (f"will not write {output}: {what} is the input {inputs[key]} (the same file), "
                    "which is left as it was")
    return ""


def _run_file(words, path, output, format, clash=""):
    """One file of a batch: a record of what came of it."""
    started = time.perf_counter()
    try:
        if clash:
            record = {"error": clash, "shape": None}
        else:
            record = _kestrel.run_file(words, os.path.abspath(path), output, format, _data_dir())
    except Exception as e:  # whatever it is, this file's own record says it
        record = {"error": str(e) or type(e).__name__, "shape": None}
    record.update(file=path, output=output if not record["error"] else None,
                  seconds=time.perf_counter() - started)
    return record


def batch(paths, method, out_dir, format="npy", client=None, **parameters):
    """Computes each file as kestrel-tf does and writes out_dir/{stem}.{format}.

    paths: signal files. method and parameters as tfr(), plus the reading
    and detrending options of kestrel-tf: rate (Hz, for text files),
    channel, samples, detrend (a wavelet), level, extension.
    format: npy (with its JSON sidecar) or csv.
    client: a dask.distributed.Client to run one task per file on; None runs
    them on this machine's cores (Dask's threads: the kernels release the GIL).

    Returns one record per file, in order: {"file", "output", "shape",
    "seconds", "error"} with error "" on success. A file that fails fails its
    own record only; a bad option raises ValueError before anything runs.
    """
    if format not in ("npy", "csv"):
        raise ValueError(f"format {format!r}: a batch writes npy or csv")
    words = _method_words("batch", method, parameters,
                          extra=("rate", "channel", "samples", "detrend", "level", "extension"))
    _kestrel.options_check(words)
    paths = [os.fspath(p) for p in paths]
    os.makedirs(out_dir, exist_ok=True)
    outputs, taken = [], {}
    for path in paths:
        stem = os.path.splitext(os.path.basename(path))[0]
        output = os.path.abspath(os.path.join(out_dir, f"{stem}.{format}"))
        if output in taken:
            raise ValueError(f"{path} and {taken[output]} would both write {output}")
        taken[output] = path
        outputs.append(output)
    inputs = {}
    for path in paths:
        key = _file_key(path)
        if key is not None:
            inputs.setdefault(key, os.path.abspath(path))
    clashes = [_input_clash(output, format, inputs) for output in outputs]
    count = len(paths)
    if client is not None:
        futures = client.map(_run_file, [words] * count, paths, outputs, [format] * count,
                             clashes, pure=False)
        return client.gather(futures)
    import dask
    tasks = [dask.delayed(_run_file, pure=False)(words, p, o, format, c)
             for p, o, c in zip(paths, outputs, clashes)]
    return list(dask.compute(*tasks, scheduler="threads"))


def _parameter_list():
    lines = []
    for option, p in _PARAMETERS.items():
        takers = [f"{key} {_default_text(q, m)}" for key, m in _METHODS.items()
                  for q in m["parameters"] if q["name"] == option]
        lines.append(f"    {_python_name(option)}: {p['help']} (defaults: {'; '.join(takers)})")
    return "\n".join(lines)


def _default_text(p, method):
    value = p["default"]
    if p["kind"] == "choice":
        return p["words"][int(value)]
    if p["kind"] == "switch":
        return "True" if value else "False"
    return _number_text(int(value) if value == int(value) else value)


tfr.__doc__ += "\n    Parameters by method, with their defaults:\n" + _parameter_list() + "\n"
