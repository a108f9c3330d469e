"""Type stub of the zorvek package (installed as zorvek/__init__.pyi)."""

import os
from typing import Any, Literal, Sequence, Union

import pandas  # optional: only to_pandas() needs it

import numpy as np
import numpy.typing as npt

__version__: str

ModelName = Literal[
    "exponential-piston", "epm", "exponential", "dispersion", "dm", "piston", "piston-flow", "pfm",
    "linear-piston", "lpm", "linear",
]
Model = Union[ModelName, int]
# The models of the field that fit() takes beside the classic four.
FieldModelName = Literal["partial-exponential", "gamma", "tabulated"]
Path = Union[str, os.PathLike[str]]
FloatArray = npt.NDArray[np.float64]
RangeOrValue = Union[float, tuple[float, float], Sequence[float]]

class InputError(ValueError):
    file: str
    item: str
    cause: str
    source: str

class Input:
    @property
    def path(self) -> str: ...
    @property
    def station(self) -> str: ...
    @property
    def input_start_time(self) -> float: ...
    @property
    def output_start_time(self) -> float: ...
    @property
    def end_time(self) -> float: ...
    @property
    def time_step(self) -> float: ...
    @property
    def half_life(self) -> float: ...
    @property
    def input_mode(self) -> float: ...
    @property
    def tracer_code(self) -> float: ...
    @property
    def tracer(self) -> str: ...
    @property
    def plot_min(self) -> float: ...
    @property
    def plot_max(self) -> float: ...
    @property
    def decay_constant(self) -> float: ...
    @property
    def cmean(self) -> float: ...
    @property
    def times(self) -> FloatArray: ...
    @property
    def values(self) -> FloatArray: ...
    @property
    def grid_values(self) -> FloatArray: ...
    @property
    def step_count(self) -> int: ...
    @property
    def first_output_index(self) -> int: ...
    def to_pandas(self) -> pandas.DataFrame: ...

class Observations:
    def __init__(
        self,
        times: Union[Sequence[float], FloatArray],
        values: Union[Sequence[float], FloatArray],
        errors: Union[Sequence[float], FloatArray, None] = None,
        *,
        well: str = "",
    ) -> None: ...
    @property
    def path(self) -> str | None: ...
    @property
    def well(self) -> str: ...
    @property
    def count(self) -> int: ...
    @property
    def times(self) -> FloatArray: ...
    @property
    def values(self) -> FloatArray: ...
    @property
    def errors(self) -> FloatArray | None: ...
    @property
    def mean(self) -> float: ...
    def __len__(self) -> int: ...
    def to_pandas(self) -> pandas.DataFrame: ...

class Simulation:
    @property
    def input(self) -> Input: ...
    @property
    def model(self) -> str: ...
    @property
    def eta(self) -> float: ...
    @property
    def pd(self) -> float: ...
    @property
    def beta(self) -> float: ...
    @property
    def cbeta(self) -> float: ...
    @property
    def T(self) -> Union[float, FloatArray]: ...
    @property
    def time(self) -> str: ...
    @property
    def times(self) -> FloatArray: ...
    @property
    def values(self) -> FloatArray: ...
    def __len__(self) -> int: ...
    def to_pandas(self) -> pandas.DataFrame: ...

class Profile(dict[str, Any]):
    def to_pandas(self) -> pandas.DataFrame: ...

class ModelFit(dict[str, Any]):
    def to_pandas(self) -> pandas.DataFrame: ...

class FitResult(dict[str, Any]):
    def to_pandas(self) -> pandas.DataFrame: ...

class PosteriorSamples(dict[str, Any]):
    def to_pandas(self) -> pandas.DataFrame: ...

class PosteriorResult(dict[str, Any]):
    def to_pandas(self) -> pandas.DataFrame: ...

def read_input(path: Path, *, cmean: float | None = None, observations: Observations | None = None) -> Input: ...
def read_observations(
    path: Path,
    *,
    input: Input | None = None,
    time_column: str | None = None,
    value_column: str | None = None,
    error_column: str | None = None,
) -> Observations: ...
def simulate(
    input: Input,
    model: Model,
    T: Union[float, Sequence[float], FloatArray],
    eta: float = 1.0,
    pd: float | None = None,
    beta: float = 0.0,
    cbeta: float = 0.0,
    *,
    reference_loop: bool = False,
    time: str = "classic",
) -> Simulation: ...
def fit_statistics(sim: Simulation, observations: Observations) -> dict[str, Any]: ...
def fit(
    input: Input,
    observations: Observations,
    model: Union[Model, FieldModelName, Literal["all"], Sequence[Union[Model, FieldModelName]]] = "all",
    T: RangeOrValue | None = None,
    eta: RangeOrValue = (1.0, 5.0),
    pd: RangeOrValue = (0.01, 2.0),
    beta: RangeOrValue = 0.0,
    cbeta: float = 0.0,
    error: Union[tuple[Literal["absolute", "percent"], float], list[Any], None] = None,
    t_points: int = 200,
    shape_points: int = 40,
    threads: int = 1,
    time: Literal["exact", "classic"] = "exact",
    error_model: Literal["constant", "relative"] = "constant",
    *,
    alpha: RangeOrValue = (0.1, 10.0),
    upper_ratio: RangeOrValue = 0.0,
    lower_ratio: RangeOrValue = (0.0, 5.0),
    distribution: Union[Path, str, None] = None,
    uz_lag: RangeOrValue = 0.0,
    delay_gas: bool = False,
    second: dict[str, Any] | None = None,
) -> FitResult: ...
def evaluate(
    input: Input,
    model: Union[Model, FieldModelName],
    T: float,
    times: Union[float, Sequence[float], FloatArray],
    eta: float = 1.0,
    pd: float | None = None,
    beta: float = 0.0,
    cbeta: float = 0.0,
    pre_record: Union[Literal["zero", "steady"], float] = "zero",
    *,
    alpha: float = ...,
    upper_ratio: float = 0.0,
    lower_ratio: float = ...,
    distribution: Union[Path, str, None] = None,
    uz_lag: float = 0.0,
    delay_gas: bool = False,
    second: dict[str, Any] | None = None,
    fraction: float = ...,
) -> Union[float, FloatArray]: ...
def fit_study(study: Union[Path, dict[str, Any]], *, threads: int = 1) -> FitResult: ...

Gas = Literal["CFC-11", "CFC-12", "CFC-113", "SF6"]
WaterUnit = Literal["pmol/kg", "fmol/kg"]

def atmosphere(
    tracer: Literal["CFC-11", "CFC-12", "CFC-113", "SF6", "carbon-14", "krypton-85", "argon-39", "krypton-81"],
    hemisphere: Literal["north", "south"] = "north",
) -> tuple[FloatArray, FloatArray]: ...
def solubility(gas: Gas, temperature: float, salinity: float = 0.0) -> float: ...
def water_from_air(
    gas: Gas,
    pptv: float,
    temperature: float,
    elevation: float = 0.0,
    salinity: float = 0.0,
    excess_air: float = 0.0,
    unit: WaterUnit = "pmol/kg",
) -> float: ...
def air_from_water(
    gas: Gas,
    concentration: float,
    temperature: float,
    elevation: float = 0.0,
    salinity: float = 0.0,
    excess_air: float = 0.0,
    unit: WaterUnit = "pmol/kg",
) -> float: ...
def tracer_kinds() -> list[dict[str, Any]]: ...
def posterior(
    input: Union[Input, Path, dict[str, Any]],
    observations: Observations | None = None,
    *,
    model: Union[Model, Literal["all"], Sequence[Model]] = "all",
    T: RangeOrValue | None = None,
    eta: RangeOrValue = (1.0, 5.0),
    pd: RangeOrValue = (0.01, 2.0),
    beta: RangeOrValue = 0.0,
    cbeta: float = 0.0,
    error: Union[tuple[Literal["absolute", "percent"], float], list[Any], None] = None,
    t_points: int = 200,
    shape_points: int = 40,
    threads: int = 1,
    seed: int = 1,
    samples: int = 100000,
    ensembles: int = 4,
    walkers: int = 0,
    max_steps: int = 20000,
    time: Literal["exact", "classic"] = "exact",
    error_model: Literal["constant", "relative"] = "constant",
) -> PosteriorResult: ...
