"""fit_study and posterior on the synthetic multi-tracer well W-12 (tritium
and helium-3 made from a dispersion model with T = 18 years, PD = 0.25), and
against zorvek-fit where ZORVEK_FIT names it."""

import csv
import os
import pathlib
import subprocess

import numpy as np
import pytest

from conftest import EXAMPLES

WELL = EXAMPLES / "multi-tracer"
TRUE_T, TRUE_PD = 18.0, 0.25
TOOL = os.environ.get("ZORVEK_FIT")
needs_tool = pytest.mark.skipif(not TOOL or not pathlib.Path(TOOL).exists(), reason="ZORVEK_FIT not set")


def study_dict(kind):
    return {
        "well": "W-12",
        "tracer": [
            {"input": str(WELL / "tritium.dat"), "observations": str(WELL / "w12-tritium.csv")},
            {"input": str(WELL / "helium.dat"), "observations": str(WELL / "w12-helium.csv")},
        ],
        "model": {"kind": kind, "T": [1, 300], "pd": [0.01, 2], "beta": 0},
    }


def study_file(folder, kind):
    # The same study as a file, written by hand.
    text = 'well = "W-12"\n'
    for input_name, obs_name in (("tritium.dat", "w12-tritium.csv"), ("helium.dat", "w12-helium.csv")):
        text += '[[tracer]]\ninput = "%s"\nobservations = "%s"\n' % (WELL / input_name, WELL / obs_name)
    text += '[model]\nkind = "%s"\nT = [1, 300]\npd = [0.01, 2]\nbeta = 0\n' % kind
    path = folder / "study.toml"
    path.write_text(text)
    return path


def test_study_file_and_dict_give_the_same_fit_and_hold_the_truth(zorvek):
    from_file = zorvek.fit_study(WELL / "w12.toml", threads=2)
    from_dict = zorvek.fit_study(study_dict(["dispersion", "exponential-piston"]), threads=2)
    assert from_file["well"] == from_dict["well"] == "W-12"
    assert from_file["chi_square"]
    assert [m["model"] for m in from_file["models"]] == ["dispersion", "exponential-piston"]
    for a, b in zip(from_file["models"], from_dict["models"]):
        assert [s["T"] for s in a["solutions"]] == [s["T"] for s in b["solutions"]]
        np.testing.assert_array_equal(a["profile"]["objective"], b["profile"]["objective"])
    best = from_file["models"][0]["solutions"][0]
    assert best["T95"][0] < TRUE_T < best["T95"][1]
    assert best["pd"] == pytest.approx(TRUE_PD, rel=0.2)


def test_posterior_is_reproducible_and_its_interval_holds_the_truth(zorvek):
    study = study_dict("dispersion")
    first = zorvek.posterior(study, seed=5, samples=2000, threads=2)
    again = zorvek.posterior(study, seed=5, samples=2000, threads=2)
    (model,) = first["models"]
    np.testing.assert_array_equal(model["samples"], again["models"][0]["samples"])
    assert [p["name"] for p in model["parameters"]] == ["T", "PD"]
    assert model["samples"].shape[1] == 2 and model["samples"].shape[0] >= 2000
    t = model["summary"][0]
    assert t["interval95"][0] < TRUE_T < t["interval95"][1]
    assert t["rhat"] < 1.1
    # The summary is that of the samples.
    assert t["median"] == pytest.approx(np.median(model["samples"][:, 0]), rel=1e-3)


def rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


@needs_tool
def test_posterior_gives_the_samples_of_the_command_line_tool(zorvek, tmp_path):
    path = study_file(tmp_path, "dispersion")
    out = tmp_path / "fit"
    subprocess.run([TOOL, "--study", str(path), "--posterior", "--seed", "3", "--samples", "2000", "--threads", "2",
                    "--quiet", "--out", str(out)], check=True, stdin=subprocess.DEVNULL, capture_output=True)
    ours = zorvek.posterior(path, seed=3, samples=2000, threads=2)
    (model,) = ours["models"]
    tool = rows(out / "posterior-dispersion.csv")
    samples = np.array([[float(r["T [years]"]), float(r["PD [-]"])] for r in tool])
    np.testing.assert_allclose(model["samples"], samples, rtol=1e-15)
    np.testing.assert_allclose(model["objective"], [float(r["chi2 [-]"]) for r in tool], rtol=1e-15)
    (summary,) = rows(out / "fit-summary.csv")
    best = ours["fit"]["models"][0]["solutions"][0]
    assert float(summary["T"]) == pytest.approx(best["T"], rel=1e-14)
    assert float(summary["post_T_median"]) == pytest.approx(model["summary"][0]["median"], rel=1e-14)
    # The models are ranked by the same joint AICc in Python and in the summary:
    # chi^2 + 2k + 2k(k+1)/(n-k-1), n the observations of both tracers.
    fitted = ours["fit"]["models"][0]
    n, k = int(summary["NOB"]), fitted["free_parameters"]
    assert float(summary["AICc"]) == pytest.approx(fitted["aicc"], rel=1e-12)
    assert fitted["aicc"] == pytest.approx(best["chi2"] + 2 * k + 2 * k * (k + 1) / (n - k - 1), rel=1e-12)
    # Per-tracer statistics sit in the solution's tracer list, which sum to the joint figures.
    assert best["ss"] is None and len(best["tracers"]) == 2
    assert best["nob"] == n == sum(t["nob"] for t in best["tracers"])
    assert best["chi2"] == pytest.approx(sum(t["chi2"] for t in best["tracers"]), rel=1e-14)
