"""error_model= of fit() and posterior(): 'constant' (SS, the default) or
'relative' (sigma proportional to the model value, one unknown scale), the
scale estimated for each solution, refused with stated errors and for other
words."""

import pytest

from conftest import example


def annual(zorvek):
    inp = zorvek.read_input(example("tritium-annual") / "input.dat")
    obs = zorvek.read_observations(example("tritium-annual") / "observations.dat")
    return inp, obs


def test_the_relative_model_estimates_its_scale(zorvek):
    inp, obs = annual(zorvek)
    constant = zorvek.fit(inp, obs, "dispersion")
    assert constant["error_model"] == "constant"
    assert constant["models"][0]["solutions"][0]["relative_error"] is None
    relative = zorvek.fit(inp, obs, "dispersion", error_model="relative")
    assert relative["error_model"] == "relative"
    best = relative["models"][0]["solutions"][0]
    # s = sqrt(Q / (n - k)) with Q the sum of squared relative residuals at
    # the solution, from the solution's own values: below 100 % on this well
    # and positive; the deviance is the objective.
    assert 0 < best["relative_error"] < 1
    low, high = best["T95"]
    assert low <= best["T"] <= high
    assert best["T"] != pytest.approx(constant["models"][0]["solutions"][0]["T"], rel=1e-3)


def test_the_relative_model_is_refused_with_stated_errors_or_another_word(zorvek):
    inp, obs = annual(zorvek)
    with pytest.raises(zorvek.InputError, match="relative"):
        zorvek.fit(inp, obs, "piston-flow", error=("percent", 5.0), error_model="relative")
    with pytest.raises(ValueError, match="error_model"):
        zorvek.fit(inp, obs, "piston-flow", error_model="proportional")
    with pytest.raises(TypeError, match="error_model"):
        zorvek.fit(inp, obs, "piston-flow", error_model=1)
