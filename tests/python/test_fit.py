"""fit on a synthetic well made from known parameters."""

import numpy as np
import pytest

from conftest import example

TRUE_T, TRUE_ETA = 14.0, 1.6


@pytest.fixture(scope="module")
def synthetic_well(zorvek, tmp_path_factory):
    # Observations taken from an exponential-piston run with T = 14, ETA = 1.6
    # at ten of its output times: a perfect well of known parameters.
    inp = zorvek.read_input(example("tritium-annual") / "input.dat")
    sim = zorvek.simulate(inp, "exponential-piston", TRUE_T, eta=TRUE_ETA)
    picks = [6, 9, 12, 15, 18, 22, 26, 30, 34, 39]
    lines = ["%3d%-8s" % (len(picks), "SYNTH")] + [
        "%r %r" % (float(sim.times[k]), float(sim.values[k])) for k in picks
    ]
    path = tmp_path_factory.mktemp("well") / "synthetic.dat"
    path.write_text("\n".join(lines) + "\n")
    return inp, zorvek.read_observations(path)


def test_fit_recovers_the_parameters_of_a_synthetic_well(zorvek, synthetic_well):
    inp, obs = synthetic_well
    result = zorvek.fit(inp, obs, "exponential-piston", T=(1.0, 100.0), eta=(1.0, 3.0), time="classic")
    assert result["observations"] == len(obs)
    (model,) = result["models"]
    best = model["solutions"][0]
    assert model["free_parameters"] == 2
    assert best["T"] == pytest.approx(TRUE_T, rel=1e-4)
    assert best["eta"] == pytest.approx(TRUE_ETA, rel=1e-3)
    assert best["sigma"] < 1e-3
    lo, hi = best["T95"]
    assert lo <= best["T"] <= hi
    # The profile passes through the truth with the smallest objective near it.
    profile = model["profile"]
    assert profile["T"].shape == profile["objective"].shape
    assert abs(profile["T"][np.argmin(profile["objective"])] / TRUE_T - 1) < 0.05


def test_fit_statistics_of_the_best_fit_are_those_of_the_classic_comparison(zorvek):
    # SIGMA and ME reported by the calibration are the numbers of the
    # classic fit block for the same parameters.
    inp = zorvek.read_input(example("tritium-annual") / "input.dat")
    obs = zorvek.read_observations(example("tritium-annual") / "observations.dat")
    result = zorvek.fit(inp, obs, ["exponential-piston", "dispersion"], T=(2.0, 60.0), time="classic")
    assert [m["model"] for m in result["models"]] == ["exponential-piston", "dispersion"]
    for m in result["models"]:
        best = m["solutions"][0]
        kwargs = dict(eta=best["eta"]) if best["eta"] is not None else dict(pd=best["pd"])
        stats = zorvek.fit_statistics(zorvek.simulate(inp, m["model"], best["T"], **kwargs), obs)
        assert best["sigma"] == pytest.approx(stats["sigma"], rel=1e-9)
        assert best["me"] == pytest.approx(stats["me"], rel=1e-9)
        assert best["ss"] == pytest.approx(stats["ss"], rel=1e-9)


def test_fit_refuses_an_inverted_range(zorvek):
    inp = zorvek.read_input(example("tritium-annual") / "input.dat")
    obs = zorvek.read_observations(example("tritium-annual") / "observations.dat")
    with pytest.raises(zorvek.InputError):
        zorvek.fit(inp, obs, T=(50.0, 5.0))
