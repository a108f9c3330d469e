"""evaluate() with the models of the field: the special cases that reduce to
the exponential model, a binary mixture as the weighted sum of its
components, the unsaturated-zone lag as a shift of the times (and, for
tritium, its decay over the lag), and the refusals."""

import math

import numpy as np
import pytest

from conftest import example

TRITIUM_HALF_LIFE = 12.43
TRITIUM_TIMES = np.array([1961.3, 1964.05, 1968.5, 1972.9, 1977.25, 1981.6, 1986.0, 1990.45, 1994.7, 1999.2])
MONTHS = np.array([40.25, 47.5, 55.0, 63.75, 71.1, 80.0, 96.6, 110.4])  # oxygen-18, months 1-120


@pytest.fixture(scope="module")
def tritium(zorvek):
    return zorvek.read_input(example("tritium-annual") / "input.dat")


@pytest.fixture(scope="module")
def oxygen18(zorvek):
    return zorvek.read_input(example("oxygen18-monthly") / "input.dat", cmean=-10.0)


@pytest.mark.parametrize("T", [4.0, 15.0, 40.0])
def test_gamma_alpha_one_and_pem_without_unsampled_parts_are_the_exponential_model(zorvek, tritium, T):
    em = zorvek.evaluate(tritium, "exponential", T=T, times=TRITIUM_TIMES)
    gamma = zorvek.evaluate(tritium, "gamma", T=T, times=TRITIUM_TIMES, alpha=1.0)
    pem = zorvek.evaluate(tritium, "partial-exponential", T=T, times=TRITIUM_TIMES, upper_ratio=0.0, lower_ratio=0.0)
    np.testing.assert_allclose(gamma, em, rtol=1e-9, atol=1e-9 * em.max())
    np.testing.assert_allclose(pem, em, rtol=1e-9, atol=1e-9 * em.max())
    # A shape that is not the exponential one gives other values.
    assert np.max(np.abs(zorvek.evaluate(tritium, "gamma", T=T, times=TRITIUM_TIMES, alpha=3.0) - em)) > 1e-3 * em.max()


@pytest.mark.parametrize(
    "first,second,f",
    [
        (("gamma", dict(alpha=2.5)), dict(kind="piston-flow", T=3.0), 0.7),
        (("exponential-piston", dict(eta=1.5)), dict(kind="partial-exponential", T=30.0, upper_ratio=0.4,
                                                       lower_ratio=0.2), 0.35),
        (("dispersion", dict(pd=0.2)), dict(kind="gamma", T=60.0, alpha=0.6), 0.5),
    ],
)
def test_a_mixture_is_the_weighted_sum_of_its_components(zorvek, tritium, first, second, f):
    name, shape = first
    T1 = 12.0
    mix = zorvek.evaluate(tritium, name, T=T1, times=TRITIUM_TIMES, second=second, fraction=f, **shape)
    one = zorvek.evaluate(tritium, name, T=T1, times=TRITIUM_TIMES, **shape)
    rest = dict(second)
    kind, T2 = rest.pop("kind"), rest.pop("T")
    two = zorvek.evaluate(tritium, kind, T=T2, times=TRITIUM_TIMES, **rest)
    np.testing.assert_allclose(mix, f * one + (1 - f) * two, rtol=1e-9, atol=1e-10 * mix.max())
    # The share may be given inside second too, and an extra component mixes in linearly.
    inside = zorvek.evaluate(tritium, name, T=T1, times=TRITIUM_TIMES, second=dict(second, fraction=f), **shape)
    np.testing.assert_allclose(inside, mix, rtol=1e-12)
    extra = zorvek.evaluate(tritium, name, T=T1, times=TRITIUM_TIMES, second=second, fraction=f, beta=0.2, cbeta=5.0,
                            **shape)
    np.testing.assert_allclose(extra, 0.8 * mix + 1.0, rtol=1e-9)


@pytest.mark.parametrize("model,shape,L", [("exponential", {}, 6.0), ("gamma", dict(alpha=2.0), 13.5),
                                           ("piston-flow", {}, 2.25)])
def test_a_lag_shifts_a_stable_tracer_and_decays_tritium(zorvek, oxygen18, tritium, model, shape, L):
    T = 9.0
    lagged = zorvek.evaluate(oxygen18, model, T=T, times=MONTHS, uz_lag=L, **shape)
    shifted = zorvek.evaluate(oxygen18, model, T=T, times=MONTHS - L, **shape)
    np.testing.assert_allclose(lagged, shifted, rtol=1e-10)
    # Tritium decays over the lag as well: e^(-lambda L) of the values L earlier.
    lagged = zorvek.evaluate(tritium, model, T=T, times=TRITIUM_TIMES, uz_lag=L / 12, **shape)
    shifted = zorvek.evaluate(tritium, model, T=T, times=TRITIUM_TIMES - L / 12, **shape)
    decay = math.exp(-math.log(2) / TRITIUM_HALF_LIFE * L / 12)
    np.testing.assert_allclose(lagged, decay * shifted, rtol=1e-9)


def test_what_evaluate_cannot_compute_is_refused(zorvek, tritium):
    at = TRITIUM_TIMES[:3]
    with pytest.raises(ValueError, match="alpha"):
        zorvek.evaluate(tritium, "gamma", T=10.0, times=at)  # no alpha: a fit's range, not a value
    with pytest.raises(ValueError, match="alpha"):
        zorvek.evaluate(tritium, "gamma", T=10.0, times=at, alpha=(1.0, 2.0))
    with pytest.raises(ValueError, match="fraction"):
        zorvek.evaluate(tritium, "gamma", T=10.0, times=at, alpha=2.0, second=dict(kind="piston-flow", T=2.0))
    with pytest.raises(ValueError, match="fraction"):
        zorvek.evaluate(tritium, "gamma", T=10.0, times=at, alpha=2.0, fraction=0.5)
    with pytest.raises(ValueError, match="one model"):
        zorvek.evaluate(tritium, "all", T=10.0, times=at, alpha=2.0)
    with pytest.raises(zorvek.InputError):
        zorvek.evaluate(tritium, "gamma", T=10.0, times=at, alpha=-1.0)
    with pytest.raises(zorvek.InputError):
        zorvek.evaluate(tritium, "exponential", T=10.0, times=at, uz_lag=-1.0)
    with pytest.raises(zorvek.InputError):
        zorvek.evaluate(tritium, "partial-exponential", T=10.0, times=at, upper_ratio=0.0, lower_ratio=-0.5)
    with pytest.raises(TypeError, match="shape"):
        zorvek.evaluate(tritium, "gamma", T=10.0, times=at, shape=2.0)
    with pytest.raises(ValueError, match="pd"):
        zorvek.evaluate(tritium, "dispersion", T=10.0, times=at, uz_lag=1.0)
    with pytest.raises(ValueError, match="unknown model"):
        zorvek.evaluate(tritium, "gama", T=10.0, times=at, alpha=2.0)
