"""A running kernel lets other Python threads run, and Ctrl-C stops it."""

import os
import signal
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

    timer = threading.Timer(0.2, interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            kestrel.tfr(long_signal(), 1000, **LONG)
    finally:
        timer.cancel()
        timer.join()
    assert signal_sent.is_set()
    # The interpreter and the module go on as before.
    result = kestrel.tfr(np.sin(np.arange(512) / 5.0), 1000, "stft")
    assert result.values.shape[0] > 0 and np.isfinite(result.values).all()


def test_another_thread_runs_while_a_kernel_computes():
    counted = []
    start, stop = threading.Event(), threading.Event()

    def count():
        start.wait()
        n = 0
        while not stop.is_set():
            n += 1
            if n == 1000:
                counted.append(n)
        counted.append(n)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        start.set()
        kestrel.tfr(long_signal(), 1000, "cw", bins=2048, time_step=4)
        during = list(counted)
    finally:
        stop.set()
        counter.join()
    # Holding the GIL for the whole kernel, the counter would not have
    # reached its first thousand before the kernel returned.
    assert during and during[0] == 1000
