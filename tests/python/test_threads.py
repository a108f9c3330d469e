"""Several Python threads computing at once: the same results as one after
another, and the computations overlap (the GIL is released)."""

import os
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

from conftest import example

TS = [2.0, 5.0, 8.0, 13.0, 21.0, 34.0, 55.0, 89.0]


def monthly_input(zorvek, tmp_path, months=4800):
    # Tritium-like monthly series given directly (layout B), long enough that
    # one run takes a noticeable time.
    values = 10 + 5 * np.sin(np.arange(months + 1) * 2 * np.pi / 12)
    path = tmp_path / "long.dat"
    header = "1800 1900 %r 0.0833333333333333 12.32 1 1 0 50" % (1800 + months / 12)
    path.write_text("long series\n" + header + "\n" + "\n".join(repr(float(v)) for v in values) + "\n")
    return zorvek.read_input(path)


def test_threads_give_the_same_results_as_one_thread(zorvek):
    obs = zorvek.read_observations(example("tritium-annual") / "observations.dat")
    inp = zorvek.read_input(example("tritium-annual") / "input.dat")

    def work(T):
        sim = zorvek.simulate(inp, "exponential-piston", T, eta=1.2)
        return sim.values, zorvek.fit_statistics(sim, obs)["sigma"]

    serial = [work(T) for T in TS]
    with ThreadPoolExecutor(max_workers=4) as pool:
        parallel = list(pool.map(work, TS * 4))
    for k, (values, sigma) in enumerate(parallel):
        np.testing.assert_array_equal(values, serial[k % len(TS)][0])
        assert sigma == serial[k % len(TS)][1]


def test_readers_in_threads_give_the_same_inputs(zorvek):
    # The oxygen-18 input is weighted with CMEAN and writes its control
    # information while it is read.
    folder = example("oxygen18-monthly")

    def work(cmean):
        inp = zorvek.read_input(folder / "input.dat", cmean=cmean)
        obs = zorvek.read_observations(folder / "observations.dat")
        return inp.grid_values, obs.values

    cmeans = [-10.0, -9.5, -11.0, -10.5]
    serial = [work(c) for c in cmeans]
    with ThreadPoolExecutor(max_workers=4) as pool:
        for k, (grid, values) in enumerate(pool.map(work, cmeans * 8)):
            np.testing.assert_array_equal(grid, serial[k % len(cmeans)][0])
            np.testing.assert_array_equal(values, serial[k % len(cmeans)][1])


def test_fits_in_threads_give_the_same_results(zorvek):
    obs = zorvek.read_observations(example("tritium-annual") / "observations.dat")
    inp = zorvek.read_input(example("tritium-annual") / "input.dat")

    def work(model):
        best = zorvek.fit(inp, obs, model, T=(1.0, 100.0), t_points=60, shape_points=20)["models"][0]["solutions"][0]
        return best["T"], best["sigma"]

    models = ["exponential-piston", "dispersion", "linear-piston", "piston"]
    serial = [work(m) for m in models]
    with ThreadPoolExecutor(max_workers=4) as pool:
        assert list(pool.map(work, models * 2)) == serial * 2


@pytest.mark.skipif((os.cpu_count() or 1) < 2, reason="needs two processors")
def test_computations_in_threads_overlap(zorvek, tmp_path):
    # With the GIL held, the process would use one processor at a time: its
    # processor time could not exceed the wall time (ratio at most 1). Released,
    # four threads use up to four. The machine may be busy, so a ratio clearly
    # above 1 in any of a few attempts is enough.
    inp = monthly_input(zorvek, tmp_path)

    def work(T):
        return zorvek.simulate(inp, "dispersion", TS, pd=0.05 + T / 1000)

    ratios = []
    for _ in range(5):
        wall, cpu = time.perf_counter(), time.process_time()
        with ThreadPoolExecutor(max_workers=4) as pool:
            list(pool.map(work, range(16)))
        ratio = (time.process_time() - cpu) / (time.perf_counter() - wall)
        ratios.append(ratio)
        if ratio > 1.25:
            break
    assert max(ratios) > 1.25, ratios
