"""ZORVEK: lumped-parameter transit-time models for environmental tracers.

The engine of the classic program, called with numpy arrays:

    import zorvek
    inp = zorvek.read_input("input.dat")
    obs = zorvek.read_observations("observations.dat")
    sim = zorvek.simulate(inp, "exponential-piston", T=[5, 12, 25])
    zorvek.fit_statistics(sim, obs)["sigma"]

Every computation releases the GIL.
"""

from ._zorvek import (  # noqa: F401
    __version__,
    Input,
    InputError,
    Observations,
    Simulation,
    fit,
    fit_statistics,
    read_input,
    read_observations,
    simulate,
)

InputError.__module__ = "zorvek"
for _cls in (Input, Observations, Simulation):
    _cls.__module__ = "zorvek"
del _cls

__all__ = [
    "__version__",
    "Input",
    "InputError",
    "Observations",
    "Simulation",
    "fit",
    "fit_statistics",
    "read_input",
    "read_observations",
    "simulate",
]
