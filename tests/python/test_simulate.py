"""simulate against the classic sessions and against closed forms."""

import math

import numpy as np
import pytest

from conftest import curve_lines, example, expected, listed_runs

# The last calculation of each example session: its run is what ZORV-FIT.txt holds.
LAST_RUNS = [
    # case, example, observations, model, keyword arguments, T
    ("example-tritium-annual", "tritium-annual", True, "dispersion", dict(pd=0.1), 20.0),
    ("example-tritium-monthly", "tritium-monthly", False, "linear-piston", dict(eta=1.0), 20.0),
    ("example-oxygen18-monthly", "oxygen18-monthly", True, "piston", {}, 24.0),
    ("example-carbon14", "carbon14", False, "dispersion", dict(pd=0.2, beta=0.1, cbeta=100.0), 200.0),
]


def session_input(zorvek, name, with_observations):
    folder = example(name)
    obs = zorvek.read_observations(folder / "observations.dat") if with_observations else None
    return zorvek.read_input(folder / "input.dat", observations=obs), obs


@pytest.mark.parametrize("case,name,with_obs,model,kwargs,T", LAST_RUNS, ids=[c[0] for c in LAST_RUNS])
def test_last_run_matches_the_session_curve_file(zorvek, case, name, with_obs, model, kwargs, T):
    inp, _ = session_input(zorvek, name, with_obs)
    sim = zorvek.simulate(inp, model, T, **kwargs)
    ours = ["%8.2f %10.3f" % (t, c) for t, c in zip(sim.times, sim.values)]
    assert ours == curve_lines(expected(case) / "ZORV-FIT.txt")


@pytest.mark.parametrize("case,name,with_obs", [(c[0], c[1], c[2]) for c in LAST_RUNS])
def test_input_function_matches_the_session_input_file(zorvek, case, name, with_obs):
    inp, _ = session_input(zorvek, name, with_obs)
    lines = curve_lines(expected(case) / "ZORV-INP.txt")
    assert ["%8.2f %10.3f" % (t, c) for t, c in zip(inp.times, inp.values)] == lines


# Every calculation of the example sessions, in order.
SESSIONS = {
    "tritium-annual": (True, [
        ("exponential-piston", dict(eta=1.0), [5.0, 12.0, 25.0]),
        ("exponential-piston", dict(eta=1.0), [12.0]),
        ("exponential-piston", dict(eta=1.5), [12.0]),
        ("dispersion", dict(pd=0.1), [10.0, 20.0]),
    ]),
    "tritium-monthly": (False, [("linear-piston", dict(eta=1.0), [10.0, 20.0])]),
    "oxygen18-monthly": (True, [
        ("exponential-piston", dict(eta=1.0), [12.0, 36.0]),
        ("piston", {}, [24.0]),
    ]),
    "carbon14": (False, [("dispersion", dict(pd=0.2, beta=0.1, cbeta=100.0), [50.0, 200.0])]),
}


@pytest.mark.parametrize("name", sorted(SESSIONS))
def test_every_run_matches_the_listing_tables(zorvek, name):
    with_obs, calculations = SESSIONS[name]
    inp, _ = session_input(zorvek, name, with_obs)
    ours = []
    for model, kwargs, ts in calculations:
        sim = zorvek.simulate(inp, model, ts, **kwargs)
        ours += list(zip(ts, np.atleast_2d(sim.values)))
    printed = listed_runs(expected("example-" + name) / "ZORV-LST.txt")
    assert [t for t, _ in ours] == [t for t, _ in printed]
    for (_, values), (_, texts) in zip(ours, printed):
        assert len(values) == len(texts)
        for value, text in zip(values, texts):
            # E10.4: four digits of the mantissa, within half a unit of the last.
            exponent = int(text.split("E")[1])
            assert abs(value - float(text)) <= 0.5e-4 * 10.0**exponent * (1 + 1e-9), (value, text)


def test_several_T_are_the_runs_of_one_T_each(zorvek):
    inp, _ = session_input(zorvek, "tritium-annual", False)
    ts = [5.0, 12.0, 25.0]
    many = zorvek.simulate(inp, "exponential-piston", ts, eta=1.5)
    assert many.values.shape == (3, len(many.times))
    np.testing.assert_array_equal(many.T, ts)
    for row, t in zip(many.values, ts):
        one = zorvek.simulate(inp, 0, t, eta=1.5)
        assert one.values.shape == (len(one.times),)
        np.testing.assert_array_equal(row, one.values)


@pytest.mark.parametrize(
    "model,kwargs",
    [
        ("exponential-piston", dict(eta=1.0)),
        ("exponential-piston", dict(eta=2.0)),
        ("dispersion", dict(pd=0.05)),
        ("linear-piston", dict(eta=1.3)),
        ("piston", {}),
    ],
)
@pytest.mark.parametrize("name", ["tritium-monthly", "carbon14"])
def test_fast_path_agrees_with_the_direct_loops(zorvek, name, model, kwargs):
    inp, _ = session_input(zorvek, name, False)
    ts = [3.0, 17.5, 40.0]
    fast = zorvek.simulate(inp, model, ts, beta=0.2, cbeta=5.0, **kwargs)
    direct = zorvek.simulate(inp, model, ts, beta=0.2, cbeta=5.0, reference_loop=True, **kwargs)
    np.testing.assert_array_equal(fast.times, direct.times)
    np.testing.assert_allclose(fast.values, direct.values, rtol=1e-12, atol=0)


def write_input(path, header, values, station="synthetic"):
    """An input file of layout B (input given directly)."""
    numbers = "\n".join(" ".join(repr(float(v)) for v in values[i : i + 10]) for i in range(0, len(values), 10))
    path.write_text(station.ljust(20) + "\n" + " ".join(repr(float(h)) for h in header) + "\n" + numbers + "\n")
    return path


def test_constant_input_reaches_the_steady_state_of_decay(zorvek, tmp_path):
    # Constant input c0 of a tracer with decay constant lambda: in steady
    # state the exponential model gives c0 / (1 + lambda T) (the Laplace
    # transform of exp(-t/T)/T at lambda), the piston flow c0 exp(-lambda T),
    # and mixing gives (1 - beta) c + beta cbeta.
    half_life, c0, years = 12.32, 10.0, 400
    header = [1600, 1990, 1600 + years, 1, half_life, 1, 1, 0, 20]
    inp = zorvek.read_input(write_input(tmp_path / "steady.dat", header, [c0] * (years + 1)))
    lam = 0.693 / half_life
    assert inp.decay_constant == pytest.approx(lam, rel=1e-7)  # 0.693 held in single precision
    lam = inp.decay_constant
    for T in (2.0, 10.0):
        epm = zorvek.simulate(inp, "exponential-piston", T)
        np.testing.assert_allclose(epm.values, c0 / (1 + lam * T), rtol=1e-9)
        mixed = zorvek.simulate(inp, "exponential-piston", T, beta=0.25, cbeta=4.0)
        np.testing.assert_allclose(mixed.values, 0.75 * c0 / (1 + lam * T) + 0.25 * 4.0, rtol=1e-9)
        pfm = zorvek.simulate(inp, "piston", T)
        np.testing.assert_allclose(pfm.values, c0 * math.exp(-lam * T), rtol=1e-12)


def test_piston_flow_shifts_a_pulse_by_T(zorvek, tmp_path):
    # Piston flow delays the input by T: a pulse in 1963 of a tracer that
    # does not decay (freon) leaves the well in 1963 + T, undiluted.
    values = [0.0] * 41
    values[13] = 100.0  # input step of 1963
    header = [1950, 1950, 1990, 1, 0, 1, 6, 0, 100]
    inp = zorvek.read_input(write_input(tmp_path / "pulse.dat", header, values))
    sim = zorvek.simulate(inp, "piston", 7.0)
    peak = int(np.argmax(sim.values))
    assert sim.values[peak] == 100.0
    assert sim.times[peak] == inp.times[13] + 7.0
    assert np.count_nonzero(sim.values) == 1


@pytest.mark.parametrize(
    "kwargs,message",
    [
        (dict(model="dispersion", T=10.0), "pd"),
        (dict(model="dispersion", T=10.0, pd=0.0), "pd"),
        (dict(model="exponential-piston", T=10.0, eta=0.0), "eta"),
        (dict(model="exponential-piston", T=0.0), "T"),
        (dict(model="exponential-piston", T=[5.0, -1.0]), "T"),
        (dict(model="gamma", T=5.0), "model"),
        (dict(model=4, T=5.0), "model"),
    ],
)
def test_parameters_the_models_cannot_compute_with_are_refused(zorvek, kwargs, message):
    inp, _ = session_input(zorvek, "tritium-annual", False)
    with pytest.raises(ValueError, match=message):
        zorvek.simulate(inp, **kwargs)
