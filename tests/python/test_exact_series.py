"""zorvek.evaluate on a whole series (many times at one place within a step,
through the convolutions of the record) gives the values of the same times
asked one at a time (the direct window sums), for a model of each scheme."""

import numpy as np
import pytest

from conftest import example
from test_exact_time import annual_record


@pytest.mark.parametrize("model,kwargs", [("dispersion", {"pd": 0.2}), ("exponential-piston", {"eta": 1.4}),
                                          ("piston-flow", {}), ("linear-piston", {"eta": 1.2})])
@pytest.mark.parametrize("T", [4.0, 25.0])
def test_a_whole_series_equals_the_times_one_by_one(zorvek, model, kwargs, T):
    inp = zorvek.read_input(example("tritium-annual") / "input.dat")
    t0, dt, values = annual_record()
    times = t0 + (np.arange(len(values)) + 0.4) * dt
    series = zorvek.evaluate(inp, model, T=T, times=times, beta=0.1, cbeta=2.0, **kwargs)
    one_by_one = np.array([zorvek.evaluate(inp, model, T=T, times=t, beta=0.1, cbeta=2.0, **kwargs) for t in times])
    largest = np.max(np.abs(one_by_one))
    assert largest > 0
    np.testing.assert_allclose(series, one_by_one, rtol=1e-10, atol=1e-10 * largest)


@pytest.mark.parametrize("model,kwargs", [("dispersion", {"pd": 0.2}), ("exponential-piston", {"eta": 1.4}),
                                          ("linear-piston", {"eta": 1.2})])
def test_simulate_exact_gives_evaluate_at_the_time_labels(zorvek, model, kwargs):
    # Several T share one record's spectrum; each row is the exact outflow at
    # the listed time labels, as evaluate gives it T by T.
    inp = zorvek.read_input(example("tritium-annual") / "input.dat")
    Ts = [3.0, 12.0, 40.0]
    sim = zorvek.simulate(inp, model, Ts, beta=0.1, cbeta=2.0, time="exact", **kwargs)
    assert sim.time == "exact"
    assert sim.values.shape == (len(Ts), len(sim.times))
    for row, T in zip(sim.values, Ts):
        expected = zorvek.evaluate(inp, model, T=T, times=sim.times, beta=0.1, cbeta=2.0, **kwargs)
        largest = np.max(np.abs(expected))
        assert largest > 0
        np.testing.assert_allclose(row, expected, rtol=1e-10, atol=1e-10 * largest)


def test_simulate_stays_classic_unless_told(zorvek):
    inp = zorvek.read_input(example("tritium-annual") / "input.dat")
    classic = zorvek.simulate(inp, "exponential-piston", 12.0)
    assert classic.time == "classic"
    np.testing.assert_array_equal(classic.values, zorvek.simulate(inp, "exponential-piston", 12.0,
                                                                  time="classic").values)
    exact = zorvek.simulate(inp, "exponential-piston", 12.0, time="exact")
    # The classic value listed at a step's middle is the exact response at the
    # step's end: the two conventions differ at the same labels.
    assert np.max(np.abs(exact.values - classic.values)) > 1e-3 * np.max(np.abs(classic.values))
    obs = zorvek.read_observations(example("tritium-annual") / "observations.dat")
    with pytest.raises(ValueError, match="classic"):
        zorvek.fit_statistics(exact, obs)
    with pytest.raises(ValueError, match="time"):
        zorvek.simulate(inp, "exponential-piston", 12.0, time="middle")
