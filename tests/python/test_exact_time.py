"""The exact time convention from Python: evaluate() at fractional times and
fit(time="exact") against a well made here by the closed-form convolution of
the exponential-piston model with the step input, decayed within each step;
the parameters the models do not allow are refused."""

import math

import numpy as np
import pytest

from conftest import example

HALF_LIFE = 12.43


def annual_record():
    """The tritium-annual example's values: value k over [1950 + k - 1, 1950 + k)."""
    words = (example("tritium-annual") / "input.dat").read_text().split("\n", 1)[1].split()
    header = [float(w) for w in words[:9]]
    n = int(round((header[2] - header[0]) / header[3])) + 1
    return header[0], header[3], [float(w) for w in words[9:9 + n]]


def closed_form(T, eta, t):
    """sum_k Cin_k * integral over step k's window of (eta/T) e^(-eta tau/T + eta - 1) e^(-lambda tau)."""
    t0, dt, values = annual_record()
    lam = math.log(2) / HALF_LIFE
    rate, delay = eta / T + lam, T * (1 - 1 / eta)
    front = eta / T * math.exp(eta - 1) / rate
    c = 0.0
    for k, value in enumerate(values):
        start = t0 + k * dt
        if start > t:
            break
        a, b = max(0.0, t - start - dt, delay), t - start
        if b > a:
            c += value * front * (math.exp(-rate * a) - math.exp(-rate * b))
    return c


TIMES = [1961.3, 1964.05, 1968.5, 1972.9, 1977.25, 1981.6, 1986.0, 1990.45, 1994.7, 1999.2]


@pytest.mark.parametrize("T,eta", [(12.0, 1.0), (18.0, 1.7), (6.5, 3.0)])
def test_evaluate_gives_the_closed_form_at_fractional_times(zorvek, T, eta):
    inp = zorvek.read_input(example("tritium-annual") / "input.dat")
    values = zorvek.evaluate(inp, "exponential-piston", T=T, times=TIMES, eta=eta)
    assert values.shape == (len(TIMES),)
    for t, v in zip(TIMES, values):
        assert v == pytest.approx(closed_form(T, eta, t), rel=2e-4), t
    # One time gives one number; an extra component mixes in linearly.
    mixed = zorvek.evaluate(inp, "epm", T=T, times=TIMES[3], eta=eta, beta=0.25, cbeta=10.0)
    assert mixed == pytest.approx(0.75 * closed_form(T, eta, TIMES[3]) + 2.5, rel=2e-4)


def test_exact_fit_recovers_T_of_an_exact_well(zorvek, tmp_path):
    truth_t, truth_eta = 14.0, 1.6
    lines = ["%3d%-8s" % (len(TIMES), "EXACT")] + ["%r %r" % (t, closed_form(truth_t, truth_eta, t)) for t in TIMES]
    path = tmp_path / "exact.dat"
    path.write_text("\n".join(lines) + "\n")
    inp = zorvek.read_input(example("tritium-annual") / "input.dat")
    obs = zorvek.read_observations(path)
    result = zorvek.fit(inp, obs, "exponential-piston", T=(1.0, 100.0), eta=(1.0, 3.0))
    assert result["time"] == "exact"
    best = result["models"][0]["solutions"][0]
    assert best["T"] == pytest.approx(truth_t, rel=2e-3)
    assert best["eta"] == pytest.approx(truth_eta, rel=1e-2)
    classic = zorvek.fit(inp, obs, "exponential-piston", T=(1.0, 100.0), eta=(1.0, 3.0), time="classic")
    assert classic["time"] == "classic"
    assert classic["models"][0]["solutions"][0]["sigma"] > 10 * best["sigma"]


def test_parameters_the_models_do_not_allow_are_refused(zorvek):
    inp = zorvek.read_input(example("tritium-annual") / "input.dat")
    obs = zorvek.read_observations(example("tritium-annual") / "observations.dat")
    with pytest.raises(ValueError, match="eta"):
        zorvek.simulate(inp, "exponential-piston", 10.0, eta=0.5)
    with pytest.raises(ValueError, match="beta"):
        zorvek.simulate(inp, "exponential-piston", 10.0, beta=2.0)
    with pytest.raises(ValueError, match="eta"):
        zorvek.fit(inp, obs, "exponential-piston", eta=(0.5, 5.0))
    with pytest.raises(ValueError, match="beta"):
        zorvek.fit(inp, obs, "piston-flow", beta=(0.0, 1.5))
    with pytest.raises(ValueError, match="time"):
        zorvek.fit(inp, obs, "piston-flow", time="late")
    with pytest.raises(ValueError, match="eta"):
        zorvek.evaluate(inp, "linear-piston", T=10.0, times=[1980.0], eta=0.9)
    with pytest.raises(ValueError, match="pd"):
        zorvek.evaluate(inp, "dispersion", T=10.0, times=[1980.0], pd=-1.0)
    with pytest.raises(ValueError):
        zorvek.evaluate(inp, "piston-flow", T=10.0, times=[2100.0])  # past the record
