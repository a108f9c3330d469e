"""zorvek.fit gives the numbers of the command-line tool zorvek-fit.

The tool is found through the environment variable ZORVEK_FIT (scripts/test.sh
sets it to the zorvek-fit of build/dev); without it the comparison is skipped.
"""

import csv
import math
import os
import pathlib
import subprocess

import numpy as np
import pytest

from conftest import example

TOOL = os.environ.get("ZORVEK_FIT")
pytestmark = pytest.mark.skipif(not TOOL or not pathlib.Path(TOOL).exists(), reason="ZORVEK_FIT not set")

REQUESTS = [
    # model, command-line ranges, keyword arguments of zorvek.fit
    ("exponential-piston", ["--T", "1:100", "--eta", "1:3"], dict(T=(1.0, 100.0), eta=(1.0, 3.0))),
    ("dispersion", ["--T", "2:60", "--beta", "0:0.5", "--cbeta", "5"], dict(T=(2.0, 60.0), beta=(0.0, 0.5), cbeta=5.0)),
    ("linear-piston", ["--error", "3%"], dict(error=("percent", 3.0))),
]


def rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def number(text):
    return float(text) if text != "" else None


@pytest.mark.parametrize("model,arguments,kwargs", REQUESTS, ids=[r[0] for r in REQUESTS])
def test_fit_matches_the_command_line_tool(zorvek, tmp_path, model, arguments, kwargs):
    folder = example("tritium-annual")
    out = tmp_path / "fit"
    subprocess.run(
        [TOOL, "--input", str(folder / "input.dat"), "--observations", str(folder / "observations.dat"),
         "--model", model, "--threads", "2", "--quiet", "--out", str(out)] + arguments,
        check=True, stdin=subprocess.DEVNULL, capture_output=True,
    )
    inp = zorvek.read_input(folder / "input.dat")
    obs = zorvek.read_observations(folder / "observations.dat")
    (ours,) = zorvek.fit(inp, obs, model, threads=2, **kwargs)["models"]

    summary = rows(out / "fit-summary.csv")
    assert len(summary) == len(ours["solutions"])
    for row, solution in zip(summary, ours["solutions"]):
        assert row["model"] == ours["model"]
        assert int(row["rank"]) == solution["rank"]
        for column, value in [("T", solution["T"]), ("T_low95", solution["T95"][0]),
                              ("T_high95", solution["T95"][1]), ("T_low68", solution["T68"][0]),
                              ("T_high68", solution["T68"][1]), ("beta", solution["beta"]),
                              ("SS", solution["ss"]), ("SIGMA", solution["sigma"]), ("ME", solution["me"]),
                              ("AICc", ours["aicc"] if solution["rank"] == 1 else number(row["AICc"]))]:
            if value is not None and math.isnan(value):  # e.g. no 68 % interval
                assert row[column] == "", column
            else:
                assert number(row[column]) == pytest.approx(value, rel=1e-12, abs=1e-300), column
        for column in ("eta", "pd"):
            if solution[column] is None:
                assert row[column] == ""
            else:
                assert number(row[column]) == pytest.approx(solution[column], rel=1e-12), column

    profile = rows(out / ("fit-profile-%s.csv" % model))
    np.testing.assert_allclose([float(r["T"]) for r in profile], ours["profile"]["T"], rtol=1e-14)
    objective = "chi2" if ours["solutions"][0]["chi2"] and kwargs.get("error") else "SS"
    if objective == "SS":
        np.testing.assert_allclose([float(r["SS"]) for r in profile], ours["profile"]["objective"], rtol=1e-12)
    np.testing.assert_allclose([float(r["SIGMA"]) for r in profile], ours["profile"]["sigma"], rtol=1e-12)
