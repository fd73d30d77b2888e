"""kestrel.batch on a two-process Dask cluster: kestrel-tf's files, and one
bad file that fails only its own record."""

import shutil

import numpy as np
import pytest

import kestrel
from conftest import DATA, run_kestrel_tf

distributed = pytest.importorskip("distributed")

GOOD = ["chirp_1024_1000Hz.txt", "two_tones_1024_1000Hz.txt", "gauss_atoms_512_500Hz.txt",
        "trend_chirp_2048_1000Hz.txt"]


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       host="127.0.0.1", dashboard_address=None,
                                       worker_dashboard_address=None)
    client = distributed.Client(cluster, timeout="120s", set_as_default=False)
    yield client
    client.close(timeout=120)
    cluster.close(timeout=120)


@pytest.fixture
def inputs(tmp_path):
    """Eight text signals, the fifth of them not a signal."""
    folder = tmp_path / "in"
    folder.mkdir()
    paths = []
    for k in range(8):
        path = folder / f"signal_{k}.txt"
        if k == 4:
            path.write_text("these are not numbers\n")
        else:
            shutil.copyfile(DATA / GOOD[k % len(GOOD)], path)
        paths.append(path)
    return paths


@pytest.mark.parametrize("method,parameters", [("stft", {}), ("wv", {"bins": 128, "time_step": 4})])
def test_batch_on_a_cluster_writes_kestrel_tfs_files(tmp_path, client, inputs, method, parameters):
    records = kestrel.batch(inputs, method, tmp_path / "mine", client=client, rate=1000, **parameters)
    assert [r["file"] for r in records] == [str(p) for p in inputs]
    failed = [r for r in records if r["error"]]
    assert [r["file"] for r in failed] == [str(inputs[4])]
    assert failed[0]["output"] is None and failed[0]["shape"] is None
    good = [p for k, p in enumerate(inputs) if k != 4]
    options = [w for k, v in parameters.items() for w in ("--" + k.replace("_", "-"), v)]
    run_kestrel_tf(method, *good, "--rate", 1000, *options, "-j", 2, "-o", f"{tmp_path / 'theirs'}/")
    for path, record in zip(inputs, records):
        if record["error"]:
            continue
        mine = tmp_path / "mine" / f"{path.stem}.npy"
        theirs = tmp_path / "theirs" / f"{path.stem}.npy"
        assert record["output"] == str(mine)
        assert mine.read_bytes() == theirs.read_bytes()
        assert mine.with_suffix(".json").read_bytes() == theirs.with_suffix(".json").read_bytes()
        assert tuple(record["shape"]) == np.load(mine).shape
        assert record["seconds"] >= 0
    assert not (tmp_path / "mine" / "signal_4.npy").exists()


def test_batch_without_a_client_runs_on_local_cores(tmp_path, inputs):
    records = kestrel.batch(inputs[:3], "stft", tmp_path / "out", format="csv", rate=1000)
    assert [r["error"] for r in records] == ["", "", ""]
    run_kestrel_tf("stft", inputs[0], "--rate", 1000, "-o", tmp_path / "one.csv")
    assert (tmp_path / "out" / "signal_0.csv").read_bytes() == (tmp_path / "one.csv").read_bytes()


@pytest.mark.parametrize("method,parameters,error", [
    ("stft", {"fft_size": 100}, ValueError),
    ("stft", {"format": "png"}, ValueError),
    ("stft", {"colour": "red"}, TypeError),
])
def test_bad_batch_options_raise_before_anything_runs(tmp_path, inputs, method, parameters, error):
    with pytest.raises(error):
        kestrel.batch(inputs, method, tmp_path / "out", rate=1000, **parameters)
    assert not any((tmp_path / "out").glob("*.npy"))


def test_an_output_that_is_an_input_fails_its_record_and_keeps_the_input(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    shutil.copyfile(DATA / "chirp_1024_1000Hz.txt", folder / "a.txt")
    shutil.copyfile(DATA / "two_tones_1024_1000Hz.txt", folder / "b.txt")
    (folder / "b.csv").symlink_to(folder / "a.txt")
    before = (folder / "a.txt").read_bytes()
    records = kestrel.batch([folder / "a.txt", folder / "b.txt"], "stft", folder, format="csv",
                            rate=1000)
    assert records[0]["error"] == ""
    assert records[1]["error"].startswith(f"will not write {folder / 'b.csv'}: it is the input")
    assert (folder / "a.txt").read_bytes() == before
