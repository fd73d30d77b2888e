"""A running kernel lets other Python threads run, and Ctrl-C stops it."""

import os
import signal
import sys
import threading

import numpy as np
import pytest

import kestrel

# Seconds of work for one kernel (16 384 rows): long beside the moment the
# signal comes, and stopped between rows.
LONG = dict(method="cw", bins=2048, time_step=1)


def long_signal():
    t = np.arange(16384) / 1000.0
    return np.sin(2 * np.pi * (50 + 100 * t) * t)


@pytest.fixture
def python_interrupt_handler():
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, previous)


def test_ctrl_c_stops_the_kernel_and_raises_keyboard_interrupt(python_interrupt_handler):
    signal_sent = threading.Event()

    def interrupt():
        os.kill(os.getpid(), signal.SIGINT)
        signal_sent.set()

    samples = long_signal()
    timer = threading.Timer(0.2, interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt) as raised:
            kestrel.tfr(samples, 1000, **LONG)
    finally:
        timer.cancel()
        timer.join()
    assert signal_sent.is_set()
    # Raised from within the call, not after it returned.
    assert raised.traceback[-1].name == "tfr"
    # The interpreter and the module go on as before.
    result = kestrel.tfr(np.sin(np.arange(512) / 5.0), 1000, "stft")
    assert result.values.shape[0] > 0 and np.isfinite(result.values).all()


@pytest.fixture
def no_forced_switches():
    """The GIL passes from thread to thread only when its holder lets it go."""
    previous = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    yield
    sys.setswitchinterval(previous)


def test_another_thread_runs_while_a_kernel_computes(no_forced_switches):
    samples = long_signal()
    go = threading.Event()
    counted = []

    def count():
        go.wait()
        n = 0
        for _ in range(1000):
            n += 1
        counted.append(n)

    counter = threading.Thread(target=count)
    counter.start()
    go.set()
    # The counter now waits for the GIL, which this thread holds until it lets
    # it go: only a kernel that releases it lets the counter run before the
    # kernel returns.
    kestrel.tfr(samples, 1000, "cw", bins=2048, time_step=4)
    during = list(counted)
    counter.join(timeout=600)
    assert during == [1000]
