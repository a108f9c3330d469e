"""fit with the models of the field: their keywords, reductions and refusals."""

import pytest

from conftest import example


@pytest.fixture(scope="module")
def well(zorvek):
    inp = zorvek.read_input(example("tritium-annual") / "input.dat")
    obs = zorvek.read_observations(example("tritium-annual") / "observations.dat")
    return inp, obs


def best(result):
    (model,) = result["models"]
    return model, model["solutions"][0]


def test_gamma_of_alpha_one_is_the_exponential_model(zorvek, well):
    # g = (1/T) e^(-tau/T) both ways: the same T and objective.
    inp, obs = well
    _, gamma = best(zorvek.fit(inp, obs, "gamma", T=(1.0, 100.0), alpha=1.0, t_points=60, shape_points=20))
    _, exponential = best(zorvek.fit(inp, obs, "exponential-piston", T=(1.0, 100.0), eta=1.0, t_points=60))
    assert gamma["T"] == pytest.approx(exponential["T"], rel=1e-4)
    assert gamma["objective"] == pytest.approx(exponential["objective"], rel=1e-6)


def test_a_mixture_names_its_components_and_gives_its_fraction_ages_and_mean_age(zorvek, well):
    inp, obs = well
    model, s = best(zorvek.fit(inp, obs, "exponential-piston", T=(1.0, 100.0), eta=1.0, t_points=40,
                               second=dict(kind="piston-flow", T=(50.0, 500.0), fraction=(0.5, 1.0))))
    assert model["model"] == "exponential-piston+piston-flow"
    assert model["free_parameters"] == 3
    assert 0.5 <= s["fraction"] <= 1.0
    assert 50.0 <= s["T2"] <= 500.0
    assert s["mean_age"] == pytest.approx(s["fraction"] * s["T"] + (1 - s["fraction"]) * s["T2"] + s["uz_lag"])


def test_all_is_the_classic_four_with_the_partial_exponential_and_gamma_models(zorvek, well):
    inp, obs = well
    names = [m["model"] for m in zorvek.fit(inp, obs, "all", T=(1.0, 100.0), t_points=30, shape_points=20)["models"]]
    assert names == ["exponential-piston", "dispersion", "piston-flow", "linear-piston", "partial-exponential",
                     "gamma"]
    classic = zorvek.fit(inp, obs, "all", T=(1.0, 100.0), t_points=30, shape_points=20, time="classic")
    assert len(classic["models"]) == 4


@pytest.mark.parametrize("call, error, words", [
    (dict(model="gamma", time="classic"), Exception, "classic"),
    (dict(model="gamma", alfa=2.0), TypeError, "alfa"),
    (dict(model="gamma", fraction=0.5), ValueError, "second"),
    (dict(model="all", second=dict(kind="piston-flow", T=(50.0, 500.0))), ValueError, "one model"),
    (dict(model="gamma", second=dict(kind="piston-flow", T=(50.0, 500.0), shape=3)), TypeError, "shape"),
])
def test_refusals_name_the_cause(zorvek, well, call, error, words):
    inp, obs = well
    with pytest.raises(error, match=words):
        zorvek.fit(inp, obs, T=(1.0, 100.0), **call)
