"""ZORVEK: lumped-parameter transit-time models for environmental tracers.

The engine of the classic program and of zorvek-fit, called with numpy arrays:

    import zorvek
    inp = zorvek.read_input("input.dat")
    obs = zorvek.read_observations("observations.dat")
    sim = zorvek.simulate(inp, "exponential-piston", T=[5, 12, 25])
    zorvek.fit_statistics(sim, obs)["sigma"]
    zorvek.fit(inp, obs, "dispersion", T=(1, 100))["models"][0]["solutions"][0]

Every computation releases the GIL.
"""

import os as _os
import pathlib as _pathlib
import tempfile as _tempfile

from . import _zorvek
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
    "fit_study",
    "posterior",
    "read_input",
    "read_observations",
    "simulate",
]


def _toml_value(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return repr(float(value)) if isinstance(value, float) else str(value)
    if isinstance(value, str):
        return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
    if isinstance(value, (list, tuple)):
        return "[" + ", ".join(_toml_value(v) for v in value) + "]"
    raise TypeError("a study value must be a number, a string or a list of them, not %r" % (value,))


def _study_text(study):
    """A study dict as the TOML text of a study file; the paths of the
    tracers' files are made absolute from the current folder."""
    lines = []
    for key, value in study.items():
        if key not in ("tracer", "model"):
            lines.append("%s = %s" % (key, _toml_value(value)))
    for tracer in study.get("tracer", []):
        lines.append("[[tracer]]")
        for key, value in tracer.items():
            if key in ("input", "observations"):
                value = str(_pathlib.Path(_os.fspath(value)).resolve())
            lines.append("%s = %s" % (key, _toml_value(value)))
    if "model" in study:
        lines.append("[model]")
        for key, value in study["model"].items():
            lines.append("%s = %s" % (key, _toml_value(value)))
    return "\n".join(lines) + "\n"


def _with_study_file(study, call):
    if isinstance(study, dict):
        with _tempfile.TemporaryDirectory() as folder:
            path = _pathlib.Path(folder) / "study.toml"
            path.write_text(_study_text(study))
            return call(path)
    return call(study)


def fit_study(study, *, threads=1):
    """fit_study(study, *, threads=1) -> dict

    Calibrate the study of one well, as zorvek-fit --study does: several tracers
    sharing one model and one parameter set. study is the path of a study file
    (TOML; paths in it relative to its folder) or a dict of the same keys:

        {"well": "W-12",
         "tracer": [{"input": "tritium.dat", "observations": "w12-h3.dat", "error": "5%"},
                    {"input": "helium.dat", "observations": "w12-he.csv", "cbeta": 0}],
         "model": {"kind": ["dispersion", "exponential-piston"], "T": [1, 300],
                   "pd": [0.01, 2], "eta": [1, 5], "beta": 0}}

    (paths in a dict are relative to the current folder). Returns the dict of
    fit() with 'well' and 'left_out' (observations outside the output period).
    With several tracers a solution's 'chi2' and 'nob' are those of the joint fit,
    'ss', 'sigma' and 'me' are None (each belongs to one tracer, in its own unit)
    and 'tracers' lists each tracer's nob, ss, sigma, me and chi2; 'aicc' is the
    joint chi2 + 2k + 2k(k+1)/(n-k-1), as in the summary of zorvek-fit.
    A study that cannot be read raises InputError.
    """
    return _with_study_file(study, lambda path: _zorvek._fit_study(path, threads))


def posterior(input, observations=None, *, model="all", T=None, eta=(1.0, 5.0), pd=(0.01, 2.0), beta=0.0,
              cbeta=0.0, error=None, t_points=200, shape_points=40, threads=1, seed=1, samples=100000,
              ensembles=4, walkers=0, max_steps=20000):
    """posterior(input, observations=None, *, model='all', T=None, ..., seed=1, samples=100000,
              ensembles=4, walkers=0, max_steps=20000, threads=1) -> dict

    Sample the posterior of every calibrated model that has a solution, as
    zorvek-fit --posterior does: an affine-invariant ensemble sampler, priors
    uniform in log T, in ETA or PD and in Beta (when free) over the ranges of the
    calibration, walkers started around every solution, several ensembles for
    R-hat. input and observations are an Input and Observations (the ranges as in
    fit()), or input is a study (a path or a dict, as in fit_study()) and
    observations is left out. The same seed gives the same samples.

    Returns {'fit': the dict of fit(), 'models': [per model: {'model', 'parameters'
    (name, unit, range, log_uniform), 'summary' (per parameter: mean, sd, median,
    interval68, interval95, tau, effective_samples, rhat), 'samples' (n, dimension)
    array in the parameters' own units, 'log_posterior', 'objective', 'correlation',
    'chi_square', 'acceptance_fraction', 'converged', 'ensembles', 'walkers', 'steps',
    'burn_in', 'evaluations'}]} (and 'well' for a study).
    """
    sampler = (seed, samples, ensembles, walkers, max_steps)
    if observations is None:
        return _with_study_file(input, lambda path: _zorvek._posterior_study(path, threads, *sampler))
    return _zorvek._posterior(input, observations, model, T, eta, pd, beta, cbeta, error, t_points, shape_points,
                              threads, *sampler)
