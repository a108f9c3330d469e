"""Every argument checked where it enters: a TypeError or ValueError naming
it (numpy scalars taken as numbers), OSError with errno and file name, and
Ctrl-C raising KeyboardInterrupt while a calibration or a posterior runs."""

import errno
import os
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

from conftest import EXAMPLES, ROOT, example

WELL = EXAMPLES / "multi-tracer"


@pytest.fixture(scope="module")
def well(zorvek):
    return zorvek.read_input(WELL / "tritium.dat"), zorvek.read_observations(WELL / "w12-tritium.csv")


@pytest.mark.parametrize(
    "arguments, error, name",
    [
        ({"shape_points": 1}, ValueError, "shape_points"),
        ({"shape_points": 19}, ValueError, "shape_points must be 20 to 10000, not 19"),
        ({"t_points": 0}, ValueError, "t_points"),
        ({"t_points": 1}, ValueError, "t_points"),
        ({"t_points": -5}, ValueError, "t_points"),
        ({"t_points": 50.0}, TypeError, "t_points"),
        ({"t_points": True}, TypeError, "t_points"),
        ({"threads": 0}, ValueError, "threads"),
        ({"threads": 257}, ValueError, "threads"),
        ({"model": None}, TypeError, "model"),
        ({"model": "dispersoin"}, ValueError, "dispersoin"),
        ({"model": 7}, ValueError, "model number"),
        ({"model": ["dispersion", None]}, TypeError, "model"),
        ({"error": 5}, TypeError, "error"),
        ({"error": ("relative", 5)}, ValueError, "error"),
        ({"error": ("percent", -5)}, ValueError, "share"),
        ({"T": "1:100"}, TypeError, "T"),
        ({"T": (1, 2, 3)}, ValueError, "T"),
        ({"T": (1, float("nan"))}, ValueError, "T high"),
        ({"T": (10, 10)}, ValueError, "the range (10.0, 10.0) is empty"),
        ({"eta": None}, TypeError, "eta"),
        ({"cbeta": float("inf")}, ValueError, "cbeta"),
        ({"cbeta": "0"}, TypeError, "cbeta"),
    ],
)
def test_fit_refuses_a_bad_argument_naming_it(zorvek, well, arguments, error, name):
    with pytest.raises(error) as raised:
        zorvek.fit(*well, **arguments)
    assert name in str(raised.value)


@pytest.mark.parametrize(
    "arguments, error, name",
    [
        ({"samples": -1}, ValueError, "samples"),
        ({"samples": 99}, ValueError, "samples"),
        ({"threads": 0}, ValueError, "threads"),
        ({"seed": -1}, ValueError, "seed"),
        ({"ensembles": 0}, ValueError, "ensembles"),
        ({"max_steps": 0}, ValueError, "max_steps"),
        ({"walkers": "16"}, TypeError, "walkers"),
    ],
)
def test_posterior_refuses_a_bad_argument_naming_it(zorvek, well, arguments, error, name):
    with pytest.raises(error) as raised:
        zorvek.posterior(*well, model="piston-flow", **arguments)
    assert name in str(raised.value)


def test_the_other_functions_name_their_bad_arguments(zorvek, well):
    inp, obs = well
    cases = [
        (lambda: zorvek.simulate(inp, None, 10.0), TypeError, "model"),
        (lambda: zorvek.simulate(inp, "piston-flow", "10"), TypeError, "T"),
        (lambda: zorvek.simulate(inp, "piston-flow", 10.0, eta="1"), TypeError, "eta"),
        (lambda: zorvek.simulate(obs, "piston-flow", 10.0), TypeError, "input"),
        (lambda: zorvek.fit_statistics(obs, obs), TypeError, "sim"),
        (lambda: zorvek.read_input(5), TypeError, "path"),
        (lambda: zorvek.read_input(WELL / "tritium.dat", cmean="x"), TypeError, "cmean"),
        (lambda: zorvek.read_observations(WELL / "w12-tritium.csv", time_column=3), TypeError, "time_column"),
        (lambda: zorvek.fit_study(5), TypeError, "study"),
        (lambda: zorvek.fit_study({"well": "W", "tracer": [{"input": object()}]}), TypeError, "input"),
        (lambda: zorvek.fit_study({"well": "W"}, threads=0), ValueError, "threads"),
    ]
    for call, error, name in cases:
        with pytest.raises(error) as raised:
            call()
        assert name in str(raised.value)


def test_numpy_scalars_are_numbers(zorvek, well):
    inp, obs = well
    plain = zorvek.fit(*well, model="piston-flow", T=(1, 300), t_points=40)
    numpy = zorvek.fit(*well, model=np.int64(2), T=(np.float64(1), np.int32(300)), t_points=np.int64(40),
                       threads=np.int8(1), cbeta=np.float32(0))
    assert numpy["models"][0]["solutions"] == plain["models"][0]["solutions"]
    sim = zorvek.simulate(inp, np.int64(0), np.float64(12.0), eta=np.float64(1.5))
    assert sim.model == "exponential-piston" and sim.T == 12.0

    # A study dict with numpy numbers, as a notebook builds it.
    study = {
        "well": "W-12",
        "tracer": [{"input": str(WELL / "tritium.dat"), "observations": str(WELL / "w12-tritium.csv")}],
        "model": {"kind": "piston-flow", "T": [np.int64(1), np.float64(300)], "beta": np.int64(0)},
    }
    assert zorvek.fit_study(study)["models"][0]["solutions"][0]["T"] == pytest.approx(
        zorvek.fit(*well, model="piston-flow", T=(1, 300))["models"][0]["solutions"][0]["T"], rel=1e-12)


def test_files_that_cannot_be_read_raise_oserror_with_errno_and_name(zorvek, tmp_path):
    with pytest.raises(IsADirectoryError) as folder:
        zorvek.read_input(tmp_path)
    assert (folder.value.errno, folder.value.filename) == (errno.EISDIR, str(tmp_path))
    with pytest.raises(FileNotFoundError) as missing:
        zorvek.read_observations(tmp_path / "none.csv")
    assert (missing.value.errno, missing.value.filename) == (errno.ENOENT, str(tmp_path / "none.csv"))
    if os.geteuid() != 0:  # root reads any file
        locked = tmp_path / "locked.dat"
        locked.write_text("x\n")
        locked.chmod(0)
        with pytest.raises(PermissionError) as denied:
            zorvek.read_input(locked)
        assert denied.value.errno == errno.EACCES


def _python(code, **kwargs):
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.Popen([sys.executable, "-c", code], env=environment, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, **kwargs)


def test_an_interpreter_without_numpy_is_told_so_by_name(zorvek):
    process = _python("import sys; sys.modules['numpy'] = None; import zorvek")
    _, err = process.communicate(timeout=60)
    assert process.returncode != 0
    last = err.strip().splitlines()[-1]
    assert last.startswith("ImportError: zorvek needs numpy")
    assert sys.executable in last


# A calibration and a posterior that take minutes when not stopped.
LONG_RUNS = {
    "fit": "zorvek.fit(inp, obs, model='dispersion', T=(1, 300), t_points=4000, shape_points=400, threads=2)",
    "posterior": "zorvek.posterior(inp, obs, model='dispersion', T=(1, 300), t_points=40, shape_points=20, "
                 "samples=100000000, max_steps=10000000, ensembles=2, threads=2)",
}


@pytest.mark.parametrize("call", sorted(LONG_RUNS))
def test_ctrl_c_raises_keyboard_interrupt_while_it_runs(zorvek, call):
    code = ("import sys, zorvek\n"
            "inp = zorvek.read_input(%r)\nobs = zorvek.read_observations(%r)\n"
            "print('started', flush=True)\n%s\nprint('finished', flush=True)\n"
            % (str(WELL / "tritium.dat"), str(WELL / "w12-tritium.csv"), LONG_RUNS[call]))
    process = _python(code)
    assert process.stdout.readline().strip() == "started"
    time.sleep(1.5)
    process.send_signal(signal.SIGINT)
    sent = time.monotonic()
    out, err = process.communicate(timeout=120)
    # Unstopped, either call runs for minutes; stopped at its next batch it ends at once.
    assert time.monotonic() - sent < 10
    assert "finished" not in out
    assert err.strip().splitlines()[-1] == "KeyboardInterrupt"
