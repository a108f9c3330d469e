"""Observations as zorvek-fit reads them (classic files and CSV tables as
laboratories write them), observations given as arrays, and the results as
pandas tables."""

import numpy as np
import pytest

from conftest import EXAMPLES, example

WELL = EXAMPLES / "multi-tracer"
TRITIUM = WELL / "tritium.dat"
# W-12 is made from a dispersion model with T = 18 years, PD = 0.25.
TRUE_T = 18.0


def table(path):
    """(times, values, errors) of a CSV time,value,error file, read here."""
    rows = [line.split(",") for line in path.read_text().splitlines()[1:] if line.strip()]
    return tuple(np.array([float(r[k]) for r in rows]) for k in range(3))


def test_a_lab_sheet_of_dates_semicolons_and_decimal_commas(zorvek, tmp_path):
    # Noon of 2 July is the middle of a common year (182.5 of 365 days),
    # midnight of 2 July that of a leap year (183 of 366).
    sheet = tmp_path / "w12.csv"
    sheet.write_text("Probenahme;Labor;H3 [TU];Fehler\n"
                     "1975-07-02T12:00;A-1;259,283;12,8037\n1976-07-02;A-2;230,5;11\n")
    inp = zorvek.read_input(TRITIUM)
    obs = zorvek.read_observations(sheet, input=inp, time_column="Probenahme", value_column="H3",
                                   error_column="Fehler")
    np.testing.assert_array_equal(obs.times, [1975.5, 1976.5])
    np.testing.assert_array_equal(obs.values, [259.283, 230.5])
    np.testing.assert_array_equal(obs.errors, [12.8037, 11.0])
    assert obs.well == "w12"

    # A day of the year counted by hand: 2009-04-17 is day 31 + 28 + 31 + 17 = 107 of 365.
    dated = tmp_path / "dated.csv"
    dated.write_text("date,tritium_TU,sd\n2009-04-17,12.4,0.6\n")
    assert zorvek.read_observations(dated, input=inp).times[0] == pytest.approx(2009 + 106 / 365, abs=1e-12)


@pytest.mark.parametrize(
    "text, options, item, cause",
    [
        ("date;tritium [Bq/L]\n2009-04-17;1,2\n", {}, "line 1 (CSV header), column 2 (tritium [Bq/L])",
         "is not that of the input's tracer (tritium in TU)"),
        ("time,value,unit\n1990.5,40,TU\n1991.5,38,pmc\n", {}, "line 3, column 3 (unit)", "the unit 'pmc'"),
        ("time;value\n1990,5;40,1\n1991,5;4x\n", {}, "line 3, column 2 (value)", "not a number: '4x'"),
        ("time,value\n1990.5,40\n", {"error_column": "sd"}, "line 1 (CSV header)", "no error column 'sd'"),
        ("  1W12\n1990.5 40\n", {"time_column": "date"}, "line 1", "this is a classic observation file"),
    ],
    ids=["unit-suffix", "unit-column", "number", "missing-column", "classic-with-columns"],
)
def test_a_refused_table_names_the_line_and_the_column(zorvek, tmp_path, text, options, item, cause):
    path = tmp_path / "obs.csv"
    path.write_text(text)
    with pytest.raises(zorvek.InputError) as error:
        zorvek.read_observations(path, input=zorvek.read_input(TRITIUM), **options)
    assert error.value.file == str(path)
    assert error.value.item == item
    assert cause in error.value.cause


def test_the_classic_file_and_its_refusals_as_before(zorvek):
    obs = zorvek.read_observations(example("tritium-annual") / "observations.dat")
    assert (obs.well, obs.count, obs.errors, obs.path) == (
        "Q-LINDEN", 8, None, str(example("tritium-annual") / "observations.dat"))


def test_observations_from_arrays_fit_as_the_file_with_its_errors(zorvek):
    inp = zorvek.read_input(TRITIUM)
    times, values, errors = table(WELL / "w12-tritium.csv")
    given = zorvek.Observations(list(times), values, errors, well="W-12")
    read = zorvek.read_observations(WELL / "w12-tritium.csv")
    assert (given.well, given.path, len(given)) == ("W-12", None, len(times))
    np.testing.assert_array_equal(given.errors, read.errors)
    assert given.mean == read.mean
    options = dict(model="dispersion", T=(1, 300), t_points=60, shape_points=20)
    a = zorvek.fit(inp, given, **options)
    b = zorvek.fit(inp, read, **options)
    assert a["chi_square"] and b["chi_square"]  # the observations' own errors: chi^2
    best = a["models"][0]["solutions"][0]
    assert best == b["models"][0]["solutions"][0]
    assert best["T95"][0] < TRUE_T < best["T95"][1]
    # Without errors the objective is SS.
    assert not zorvek.fit(inp, zorvek.Observations(times, values), **options)["chi_square"]


@pytest.mark.parametrize(
    "arguments, error, text",
    [
        (([1.0, 2.0], [1.0]), ValueError, "times and values differ in length"),
        (([1.0], [1.0], [1.0, 2.0]), ValueError, "errors and values differ in length"),
        (([], []), ValueError, "values holds no observation"),
        (([1.0, np.nan], [1.0, 2.0]), ValueError, "times[1] is not a finite number"),
        (([1.0], [np.inf]), ValueError, "values[0] is not a finite number"),
        (([1.0], [1.0], [0.0]), ValueError, "errors[0] must be greater than 0"),
        (("1975", [1.0]), TypeError, "times must be a sequence of numbers"),
        (([[1.0, 2.0]], [[1.0, 2.0]]), ValueError, "times must be one-dimensional"),
    ],
)
def test_observations_from_arrays_are_checked(zorvek, arguments, error, text):
    with pytest.raises(error) as raised:
        zorvek.Observations(*arguments)
    assert text in str(raised.value)


def test_results_as_pandas_tables(zorvek):
    pandas = pytest.importorskip("pandas")
    inp = zorvek.read_input(TRITIUM)
    obs = zorvek.read_observations(WELL / "w12-tritium.csv")
    result = zorvek.fit(inp, obs, model=["dispersion", "piston-flow"], T=(1, 300), t_points=40, shape_points=20)
    frame = result.to_pandas()
    assert isinstance(frame, pandas.DataFrame)
    solutions = [(m["model"], s) for m in result["models"] for s in m["solutions"]]
    assert len(frame) == len(solutions)
    assert list(frame["model"]) == [m for m, _ in solutions]
    assert list(frame["T"]) == [s["T"] for _, s in solutions]
    assert list(frame["T_low95"]) == [s["T95"][0] for _, s in solutions]
    assert list(result["models"][0].to_pandas()["T"]) == [s["T"] for s in result["models"][0]["solutions"]]
    profile = result["models"][0]["profile"].to_pandas()
    np.testing.assert_array_equal(profile["objective"], result["models"][0]["profile"]["objective"])

    sim = zorvek.simulate(inp, "piston-flow", [5.0, 10.0])
    table = sim.to_pandas()
    assert list(table.columns) == ["time", "T=5", "T=10"]
    np.testing.assert_array_equal(table["T=10"], sim.values[1])
    assert list(zorvek.simulate(inp, "piston-flow", 5.0).to_pandas().columns) == ["time", "value"]
    assert list(obs.to_pandas().columns) == ["time", "value", "error"]

    post = zorvek.posterior(inp, obs, model="piston-flow", T=(1, 300), t_points=40, samples=2000, max_steps=400)
    samples = post["models"][0].to_pandas()
    assert list(samples.columns) == ["T", "log_posterior", "objective"]
    np.testing.assert_array_equal(samples["T"], post["models"][0]["samples"][:, 0])
    summary = post.to_pandas()
    assert list(summary["parameter"]) == ["T"]
    assert summary["median"][0] == post["models"][0]["summary"][0]["median"]
    assert isinstance(post["fit"].to_pandas(), pandas.DataFrame)
