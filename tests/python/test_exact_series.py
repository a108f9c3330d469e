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
