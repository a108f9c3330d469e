"""fit_statistics against the SIGMA and ME of the classic listings."""

import numpy as np
import pytest

from conftest import example, expected, fit_blocks

# Every calculation of the two example sessions with observations, in order.
SESSIONS = {
    "tritium-annual": [
        ("exponential-piston", dict(eta=1.0), [5.0, 12.0, 25.0]),
        ("exponential-piston", dict(eta=1.0), [12.0]),
        ("exponential-piston", dict(eta=1.5), [12.0]),
        ("dispersion", dict(pd=0.1), [10.0, 20.0]),
    ],
    "oxygen18-monthly": [
        ("exponential-piston", dict(eta=1.0), [12.0, 36.0]),
        ("piston", {}, [24.0]),
    ],
}


@pytest.mark.parametrize("name", sorted(SESSIONS))
def test_sigma_and_me_are_those_of_the_listing(zorvek, name):
    obs = zorvek.read_observations(example(name) / "observations.dat")
    inp = zorvek.read_input(example(name) / "input.dat", observations=obs)
    ours = []
    for model, kwargs, ts in SESSIONS[name]:
        stats = zorvek.fit_statistics(zorvek.simulate(inp, model, ts, **kwargs), obs)
        ours += list(zip(np.atleast_1d(stats["sigma"]), np.atleast_1d(stats["me"])))
        assert stats["nob"] == len(obs)
    printed = fit_blocks(expected("example-" + name) / "ZORV-LST.txt")
    assert len(ours) == len(printed)
    for (sigma, me), (nob, printed_me, printed_sigma) in zip(ours, printed):
        assert nob == len(obs)
        # The listing prints three decimals (F8.3).
        assert abs(sigma - printed_sigma) <= 0.0005 + 1e-12
        assert abs(me - printed_me) <= 0.0005 + 1e-12


def test_model_values_are_the_curve_interpolated_at_the_observation_times(zorvek):
    obs = zorvek.read_observations(example("tritium-annual") / "observations.dat")
    inp = zorvek.read_input(example("tritium-annual") / "input.dat")
    sim = zorvek.simulate(inp, "exponential-piston", [5.0, 12.0], eta=1.5)
    stats = zorvek.fit_statistics(sim, obs)
    values = stats["model_values"]
    assert values.shape == (2, len(obs))
    for r in range(2):
        # Every observation lies inside the listed period: linear between output times.
        expected_values = np.interp(obs.times, sim.times, sim.values[r])
        np.testing.assert_allclose(values[r], expected_values, rtol=1e-13, atol=0)
        residual = values[r] - obs.values
        ss = float(np.sum(residual**2))
        sm = float(np.sum((obs.mean - values[r]) ** 2))
        assert stats["ss"][r] == pytest.approx(ss, rel=1e-12)
        assert stats["sigma"][r] == pytest.approx(np.sqrt(ss) / len(obs), rel=1e-12)
        assert stats["me"][r] == pytest.approx(1 - ss / sm, rel=1e-12)


def test_a_perfect_model_has_sigma_zero_and_efficiency_one(zorvek, tmp_path):
    # Observations taken from the curve at its own output times.
    inp = zorvek.read_input(example("tritium-annual") / "input.dat")
    sim = zorvek.simulate(inp, "exponential-piston", 9.0)
    picks = [3, 10, 17, 30]
    lines = ["%3d%-8s" % (len(picks), "PERFECT")]
    lines += ["%r %r" % (float(sim.times[k]), float(sim.values[k])) for k in picks]
    path = tmp_path / "perfect.dat"
    path.write_text("\n".join(lines) + "\n")
    obs = zorvek.read_observations(path)
    assert obs.well == "PERFECT"
    stats = zorvek.fit_statistics(sim, obs)
    assert stats["sigma"] == 0.0
    assert stats["me"] == 1.0
    np.testing.assert_array_equal(stats["model_values"], sim.values[picks])
