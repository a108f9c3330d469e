"""ZORVEK: lumped-parameter transit-time models for environmental tracers.

The engine of the classic program and of zorvek-fit, called with numpy arrays:

    import zorvek
    inp = zorvek.read_input("input.dat")
    obs = zorvek.read_observations("observations.csv", input=inp)
    sim = zorvek.simulate(inp, "exponential-piston", T=[5, 12, 25])
    zorvek.fit_statistics(sim, obs)["sigma"]
    result = zorvek.fit(inp, obs, "dispersion", T=(1, 100))
    result["models"][0]["solutions"][0]
    result.to_pandas()          # one row per solution (needs pandas)

Every computation releases the GIL; Ctrl-C stops fit() and posterior() within
a fraction of a second with KeyboardInterrupt.
"""

import math as _math
import numbers as _numbers
import operator as _operator
import os as _os
import pathlib as _pathlib
import sys as _sys
import tempfile as _tempfile

try:
    import numpy as _numpy
except ImportError as _error:
    raise ImportError(
        "zorvek needs numpy, which the Python interpreter %s cannot import (%s). Install numpy for this "
        "interpreter (%s -m pip install numpy), or run zorvek with the interpreter it was built for "
        "(Debian: /usr/bin/python3 with the package python3-numpy)." % (_sys.executable, _error, _sys.executable)
    ) from _error

from . import _zorvek
from ._zorvek import (  # noqa: F401
    __version__,
    Input,
    InputError,
    Observations,
    Simulation,
    air_from_water,
    atmosphere,
    solubility,
    tracer_kinds,
    water_from_air,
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
    "air_from_water",
    "atmosphere",
    "fit",
    "fit_statistics",
    "evaluate",
    "fit_study",
    "posterior",
    "read_input",
    "read_observations",
    "simulate",
    "solubility",
    "tracer_kinds",
    "water_from_air",
]


# ---------------------------------------------------------------------------
# Arguments: each checked where it enters, a TypeError or ValueError naming it.
# Python and numpy integers are integers, Python and numpy floats (and
# integers) are numbers; a bool is neither.

def _type_name(value):
    return type(value).__name__


def _is_bool(value):
    return isinstance(value, (bool, _numpy.bool_))


def _integer(name, value, low=None, high=None):
    if _is_bool(value) or not isinstance(value, _numbers.Integral):
        raise TypeError("%s must be an integer, not %s" % (name, _type_name(value)))
    number = _operator.index(value)
    if (low is not None and number < low) or (high is not None and number > high):
        if high is None:
            raise ValueError("%s must be at least %d, not %d" % (name, low, number))
        raise ValueError("%s must be %d to %d, not %d" % (name, low, high, number))
    return number


def _real(name, value, positive=False):
    if _is_bool(value) or not isinstance(value, _numbers.Real):
        raise TypeError("%s must be a number, not %s" % (name, _type_name(value)))
    number = float(value)
    if not _math.isfinite(number):
        raise ValueError("%s must be a finite number, not %r" % (name, number))
    if positive and not number > 0:
        raise ValueError("%s must be greater than 0, not %r" % (name, number))
    return number


def _range(name, value):
    """A parameter fixed (a number) or free over a range (a pair low, high)."""
    if isinstance(value, (str, bytes)) or value is None:
        raise TypeError("%s must be a number or a pair (low, high), not %s" % (name, _type_name(value)))
    if isinstance(value, _numbers.Real) and not _is_bool(value):
        return _real(name, value)
    try:
        pair = list(value)
    except TypeError:
        raise TypeError("%s must be a number or a pair (low, high), not %s" % (name, _type_name(value))) from None
    if len(pair) != 2:
        raise ValueError("%s must be a number or a pair (low, high), not %d values" % (name, len(pair)))
    low, high = _real(name + " low", pair[0]), _real(name + " high", pair[1])
    # An inverted range is refused by the calibration's own check (InputError).
    if low == high:
        raise ValueError("%s: the range (%r, %r) is empty; give a single number to fix the parameter"
                         % (name, low, high))
    return (low, high)


def _model(value):
    if value is None or _is_bool(value):
        raise TypeError("model must be a model name, a number 0-3, 'all' or a list of them, not %s"
                        % _type_name(value))
    if isinstance(value, str) or isinstance(value, _numbers.Integral):
        return value
    try:
        models = list(value)
    except TypeError:
        raise TypeError("model must be a model name, a number 0-3, 'all' or a list of them, not %s"
                        % _type_name(value)) from None
    if not models:
        raise ValueError("model holds no model")
    for m in models:
        if m is None or _is_bool(m) or not isinstance(m, (str, _numbers.Integral)):
            raise TypeError("every model of the list must be a model name or a number 0-3, not %s" % _type_name(m))
    return models


def _error(value):
    if value is None:
        return None
    if isinstance(value, (tuple, list)) and len(value) == 2 and isinstance(value[0], str):
        kind = value[0]
        if kind not in ("absolute", "percent"):
            raise ValueError("error must be ('absolute', sigma) or ('percent', share), not (%r, ...)" % kind)
        return (kind, _real("the error's " + ("sigma" if kind == "absolute" else "share"), value[1], positive=True))
    raise TypeError("error must be None, ('absolute', sigma) or ('percent', share), not %r" % (value,))


def _instance(name, value, cls):
    if not isinstance(value, cls):
        raise TypeError("%s must be a zorvek.%s, not %s" % (name, cls.__name__, _type_name(value)))
    return value


# The grids and threads: threads 1 to 256, as zorvek-fit --threads; at least
# 20 points on each axis of the grid. The intervals are found from the grid's
# profile: on examples/tritium-annual the dispersion model's T95 is
# 15.11-18.59 years from 20 shape points up (the default is 40), but
# 15.37-18.59 with 10 and 16.63-16.96 with 2 to 5; a coarse grid of log T
# merges or invents the separate minima of the linear-piston model.
def _grid_and_threads(t_points, shape_points, threads):
    return (_integer("t_points", t_points, 20, 100000), _integer("shape_points", shape_points, 20, 10000),
            _integer("threads", threads, 1, 256))


def _sampler(seed, samples, ensembles, walkers, max_steps):
    # samples as zorvek-fit --samples; walkers 0 picks max(16, 8 x dimension).
    return (_integer("seed", seed, 0, 2 ** 64 - 1), _integer("samples", samples, 100, 100000000),
            _integer("ensembles", ensembles, 1, 64), _integer("walkers", walkers, 0, 100000),
            _integer("max_steps", max_steps, 1, 10000000))


def _column(name, value):
    if value is not None and not isinstance(value, str):
        raise TypeError("%s must be a str or None, not %s" % (name, _type_name(value)))
    return value


# ---------------------------------------------------------------------------
# Results: dicts, and tables of them for pandas (an optional dependency).

def _pandas():
    try:
        import pandas
    except ImportError as error:
        raise ImportError(
            "to_pandas() needs pandas, which the Python interpreter %s cannot import (%s); install it "
            "(Debian: python3-pandas; or %s -m pip install pandas)" % (_sys.executable, error, _sys.executable)
        ) from error
    return pandas


_SOLUTION_COLUMNS = ("rank", "T", "T_low95", "T_high95", "T_low68", "T_high68", "eta", "pd", "beta", "objective",
                     "nob", "ss", "sigma", "me", "chi2", "on_bound", "low_open", "high_open")


def _solution_rows(model):
    rows = []
    for s in model["solutions"]:
        row = {"model": model["model"]}
        for key in _SOLUTION_COLUMNS:
            if key in ("T_low95", "T_high95"):
                row[key] = s["T95"][0 if key.endswith("low95") else 1]
            elif key in ("T_low68", "T_high68"):
                row[key] = s["T68"][0 if key.endswith("low68") else 1]
            else:
                row[key] = s[key]
        row["aicc"] = model["aicc"] if s["rank"] == 1 else float("nan")
        rows.append(row)
    return rows


class Profile(dict):
    """The profile of T of one model: arrays T, eta, pd, beta, objective, sigma, me, mass_ok."""

    def to_pandas(self):
        """to_pandas() -> pandas.DataFrame: one row per grid value of T."""
        return _pandas().DataFrame({key: self[key] for key in self})


class ModelFit(dict):
    """One model's calibration (see zorvek.fit)."""

    def to_pandas(self):
        """to_pandas() -> pandas.DataFrame: one row per solution of the model."""
        return _pandas().DataFrame(_solution_rows(self), columns=("model",) + _SOLUTION_COLUMNS + ("aicc",))


class FitResult(dict):
    """The result of zorvek.fit or zorvek.fit_study."""

    def to_pandas(self):
        """to_pandas() -> pandas.DataFrame: one row per solution of every model, as fit-summary.csv
        (aicc on the best solution of each model)."""
        rows = [row for model in self["models"] for row in _solution_rows(model)]
        return _pandas().DataFrame(rows, columns=("model",) + _SOLUTION_COLUMNS + ("aicc",))


class PosteriorSamples(dict):
    """One model's posterior (see zorvek.posterior)."""

    def to_pandas(self):
        """to_pandas() -> pandas.DataFrame: one row per sample, a column per parameter (its own unit),
        then log_posterior and objective."""
        names = [p["name"] for p in self["parameters"]]
        table = {name: self["samples"][:, k] for k, name in enumerate(names)}
        table["log_posterior"] = self["log_posterior"]
        table["objective"] = self["objective"]
        return _pandas().DataFrame(table)


class PosteriorResult(dict):
    """The result of zorvek.posterior."""

    def to_pandas(self):
        """to_pandas() -> pandas.DataFrame: the summary, one row per model and parameter."""
        rows = []
        for model in self["models"]:
            for par, s in zip(model["parameters"], model["summary"]):
                rows.append({"model": model["model"], "parameter": par["name"], "unit": par["unit"],
                             "mean": s["mean"], "sd": s["sd"], "median": s["median"],
                             "low95": s["interval95"][0], "high95": s["interval95"][1],
                             "low68": s["interval68"][0], "high68": s["interval68"][1], "tau": s["tau"],
                             "effective_samples": s["effective_samples"], "rhat": s["rhat"],
                             "converged": model["converged"]})
        return _pandas().DataFrame(rows)


def _fit_result(d):
    result = FitResult(d)
    models = []
    for m in result["models"]:
        model = ModelFit(m)
        model["profile"] = Profile(model["profile"])
        models.append(model)
    result["models"] = models
    return result


def _posterior_result(d):
    result = PosteriorResult(d)
    result["fit"] = _fit_result(result["fit"])
    result["models"] = [PosteriorSamples(m) for m in result["models"]]
    return result


def _simulation_to_pandas(self):
    """to_pandas() -> pandas.DataFrame: a column time and one column of outflow values per run
    ("value" for one T, "T=<T>" for several)."""
    table = {"time": self.times}
    if len(self) == 1 and isinstance(self.T, float):
        table["value"] = self.values
    else:
        for k, t in enumerate(self.T):
            table["T=%g" % t] = self.values[k]
    return _pandas().DataFrame(table)


def _observations_to_pandas(self):
    """to_pandas() -> pandas.DataFrame: columns time, value and (when given) error."""
    table = {"time": self.times, "value": self.values}
    if self.errors is not None:
        table["error"] = self.errors
    return _pandas().DataFrame(table)


def _input_to_pandas(self):
    """to_pandas() -> pandas.DataFrame: the input function over the listed period (time, value)."""
    return _pandas().DataFrame({"time": self.times, "value": self.values})


Simulation.to_pandas = _simulation_to_pandas
Observations.to_pandas = _observations_to_pandas
Input.to_pandas = _input_to_pandas


# ---------------------------------------------------------------------------
# The functions.

def read_input(path, *, cmean=None, observations=None):
    if cmean is not None:
        cmean = _real("cmean", cmean)
    if observations is not None:
        _instance("observations", observations, Observations)
    return _zorvek.read_input(path, cmean=cmean, observations=observations)


def read_observations(path, *, input=None, time_column=None, value_column=None, error_column=None):
    if input is not None:
        _instance("input", input, Input)
    return _zorvek.read_observations(path, input=input, time_column=_column("time_column", time_column),
                                     value_column=_column("value_column", value_column),
                                     error_column=_column("error_column", error_column))


def _one_model(model):
    if model is None or _is_bool(model) or not isinstance(model, (str, _numbers.Integral)):
        raise TypeError("model must be a model name or a number 0-3, not %s" % _type_name(model))
    return model


def _number_array(name, value):
    """A number or a sequence of numbers as a float array."""
    if value is None or isinstance(value, (str, bytes)) or _is_bool(value):
        raise TypeError("%s must be a number or a sequence of numbers, not %s" % (name, _type_name(value)))
    try:
        return _numpy.asarray(value, dtype=float)
    except (TypeError, ValueError):
        raise TypeError("%s must be a number or a sequence of numbers, not %s" % (name, _type_name(value))) from None


def simulate(input, model, T, eta=1.0, pd=None, beta=0.0, cbeta=0.0, *, reference_loop=False, time="classic"):
    _instance("input", input, Input)
    _one_model(model)
    times = _number_array("T", T)
    if pd is not None:
        pd = _real("pd", pd)
    if not isinstance(reference_loop, (bool, _numpy.bool_)):
        raise TypeError("reference_loop must be True or False, not %s" % _type_name(reference_loop))
    return _zorvek.simulate(input, model, times, _real("eta", eta), pd, _real("beta", beta), _real("cbeta", cbeta),
                            reference_loop=bool(reference_loop), time=_time(time))


def fit_statistics(sim, observations):
    _instance("sim", sim, Simulation)
    if sim.time != "classic":
        raise ValueError("fit_statistics compares the classic listing: simulate with time='classic', "
                         "or fit with zorvek.fit(..., time='exact')")
    return _zorvek.fit_statistics(_instance("sim", sim, Simulation),
                                  _instance("observations", observations, Observations))


def _word(name, value, words):
    """value, one of the two words (TypeError for a non-string, ValueError for another word)."""
    expected = "%s must be '%s' or '%s'" % ((name,) + tuple(words))
    if not isinstance(value, str):
        raise TypeError("%s, not %s" % (expected, _type_name(value)))
    if value not in words:
        raise ValueError("%s, not %r" % (expected, value))
    return value


def _time(value):
    return _word("time", value, ("exact", "classic"))


def _shape_ranges(eta, pd, beta):
    """The ranges the models allow: ETA >= 1 (1: the pure exponential or linear
    model), PD > 0, Beta in [0, 1]; each a number or a pair."""
    eta, pd, beta = _range("eta", eta), _range("pd", pd), _range("beta", beta)
    low = lambda r: r[0] if isinstance(r, tuple) else r
    high = lambda r: r[1] if isinstance(r, tuple) else r
    if low(eta) < 1:
        raise ValueError("eta must be at least 1 (eta = 1 is the pure exponential model), not %r" % (eta,))
    if low(pd) <= 0:
        raise ValueError("pd must be greater than 0, not %r" % (pd,))
    if low(beta) < 0 or high(beta) > 1:
        raise ValueError("beta must lie in [0, 1], not %r" % (beta,))
    return eta, pd, beta


def _error_model(value):
    return _word("error_model", value, ("constant", "relative"))


def _fit_arguments(model, T, eta, pd, beta, cbeta, error, t_points, shape_points, threads, time,
                   error_model="constant"):
    eta, pd, beta = _shape_ranges(eta, pd, beta)
    return ((_model(model), None if T is None else _range("T", T), eta, pd, beta, _real("cbeta", cbeta),
             _error(error)) + _grid_and_threads(t_points, shape_points, threads) + (_time(time),
                                                                                    _error_model(error_model)))


def fit(input, observations, model="all", T=None, eta=(1.0, 5.0), pd=(0.01, 2.0), beta=0.0, cbeta=0.0, error=None,
        t_points=200, shape_points=40, threads=1, time="exact", error_model="constant", **field):
    # field: the keywords of the models of the field (alpha, upper_ratio,
    # lower_ratio, distribution, uz_lag, delay_gas, second), checked by the extension.
    _instance("input", input, Input)
    _instance("observations", observations, Observations)
    arguments = _fit_arguments(model, T, eta, pd, beta, cbeta, error, t_points, shape_points, threads, time,
                               error_model)
    if "distribution" in field and field["distribution"] is not None:
        field["distribution"] = str(field["distribution"])
    return _fit_result(_zorvek.fit(input, observations, *arguments, **field))


def evaluate(input, model, T, times, eta=1.0, pd=None, beta=0.0, cbeta=0.0, pre_record="zero", **field):
    # field: the keywords of the models of the field, as fit() takes them
    # (alpha, upper_ratio, lower_ratio, distribution, uz_lag, delay_gas,
    # second, fraction), checked by the extension.
    _instance("input", input, Input)
    _one_model(model)
    T = _real("T", T, positive=True)
    at = _number_array("times", times)
    if at.ndim > 1:
        raise ValueError("times must be a number or a one-dimensional array")
    if not _numpy.all(_numpy.isfinite(at)):
        raise ValueError("every time must be a finite number")
    eta = _real("eta", eta)
    if eta < 1:
        raise ValueError("eta must be at least 1 (eta = 1 is the pure exponential model), not %r" % eta)
    if pd is not None:
        pd = _real("pd", pd, positive=True)
    beta = _real("beta", beta)
    if not 0 <= beta <= 1:
        raise ValueError("beta must lie in [0, 1], not %r" % beta)
    if isinstance(pre_record, str):
        if pre_record not in ("zero", "steady"):
            raise ValueError("pre_record must be 'zero', 'steady' or a concentration, not %r" % pre_record)
        kind, value = pre_record, 0.0
    else:
        kind, value = "value", _real("pre_record", pre_record)
    if "distribution" in field and field["distribution"] is not None:
        field["distribution"] = str(field["distribution"])
    values = _zorvek.evaluate(input, model, T, _numpy.atleast_1d(at), eta, pd, beta, _real("cbeta", cbeta), kind,
                               value, **field)
    return values if at.ndim == 1 else float(values[0])


for _name in ("read_input", "read_observations", "simulate", "fit_statistics", "fit", "evaluate"):
    globals()[_name].__doc__ = getattr(_zorvek, _name).__doc__
del _name


def _toml_value(value, key):
    if _is_bool(value):
        return "true" if value else "false"
    if isinstance(value, _numbers.Integral):
        return str(_operator.index(value))
    if isinstance(value, _numbers.Real):
        return repr(_real(key, value))
    if isinstance(value, str):
        return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
    if isinstance(value, (list, tuple, _numpy.ndarray)):
        return "[" + ", ".join(_toml_value(v, key) for v in value) + "]"
    raise TypeError("the study value %s must be a number, a string or a list of them, not %s"
                    % (key, _type_name(value)))


def _study_text(study):
    """A study dict as the TOML text of a study file; the paths of the
    tracers' files are made absolute from the current folder."""
    lines = []
    for key, value in study.items():
        if key not in ("tracer", "model") and not isinstance(value, dict):
            lines.append("%s = %s" % (key, _toml_value(value, key)))
    for tracer in study.get("tracer", []):
        lines.append("[[tracer]]")
        for key, value in tracer.items():
            if key == "input" and isinstance(value, str) and value.startswith("atmosphere:"):
                pass  # a built-in history, not a file
            elif key in ("input", "observations"):
                if not isinstance(value, (str, _os.PathLike)):
                    raise TypeError("the tracer's %s must be a path, not %s" % (key, _type_name(value)))
                value = str(_pathlib.Path(_os.fspath(value)).resolve())
            lines.append("%s = %s" % (key, _toml_value(value, "tracer " + str(key))))
    # The tables: [model], [recharge], ...
    for name, table in study.items():
        if name == "tracer" or not isinstance(table, dict):
            continue
        lines.append("[%s]" % name)
        for key, value in table.items():
            lines.append("%s = %s" % (key, _toml_value(value, "%s %s" % (name, key))))
    return "\n".join(lines) + "\n"


def _with_study_file(study, call):
    if not isinstance(study, (dict, str, _os.PathLike)):
        raise TypeError("study must be a dict or the path of a study file, not %s" % _type_name(study))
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
    threads = _integer("threads", threads, 1, 256)
    return _fit_result(_with_study_file(study, lambda path: _zorvek._fit_study(path, threads)))


def posterior(input, observations=None, *, model="all", T=None, eta=(1.0, 5.0), pd=(0.01, 2.0), beta=0.0,
              cbeta=0.0, error=None, t_points=200, shape_points=40, threads=1, seed=1, samples=100000,
              ensembles=4, walkers=0, max_steps=20000, time="exact", error_model="constant"):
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
    'burn_in', 'evaluations'}]} (and 'well' for a study). result.to_pandas() is the
    summary as a table, result['models'][k].to_pandas() the samples of model k.
    """
    sampler = _sampler(seed, samples, ensembles, walkers, max_steps)
    if observations is None:
        threads = _integer("threads", threads, 1, 256)
        return _posterior_result(
            _with_study_file(input, lambda path: _zorvek._posterior_study(path, threads, *sampler)))
    _instance("input", input, Input)
    _instance("observations", observations, Observations)
    arguments = _fit_arguments(model, T, eta, pd, beta, cbeta, error, t_points, shape_points, threads, time,
                               error_model)
    return _posterior_result(_zorvek._posterior(input, observations, *arguments, *sampler))
