"""The tracers of the field from Python: the built-in histories, the
solubility conversion, the kinds, and a study of four tracers (the synthetic
well G-7 of examples/gases, made by an independent quadrature of the
dispersion model with T = 20 years, PD = 0.15)."""

import numpy as np
import pytest

import zorvek
from conftest import EXAMPLES


def test_built_in_history_is_bullisters_table():
    # Bullister (2015), NDP-095, Table 1: CFC-12 in 2015.5, 520.71 ppt (NH) and 518.74 ppt (SH).
    t, v = zorvek.atmosphere("CFC-12", "north")
    assert isinstance(t, np.ndarray) and t[0] == 1765.5 and t[-1] == 2015.5
    assert v[t == 2015.5][0] == 520.71
    ts, vs = zorvek.atmosphere("CFC-12", "south")
    assert vs[ts == 2015.5][0] == 518.74
    # A constant activity: no times, one value.
    times, values = zorvek.atmosphere("argon-39")
    assert times.size == 0 and list(values) == [100.0]
    # Krypton-85: the weekly Freiburg record (PyAges, holten/.../kr85/recharge.csv), north only.
    tk, vk = zorvek.atmosphere("krypton-85")
    assert tk[0] == 1973.4521 and abs(vk[0] - 32.2526) < 0.005
    with pytest.raises(zorvek.InputError):
        zorvek.atmosphere("krypton-85", "south")
    with pytest.raises(ValueError):
        zorvek.atmosphere("SF6", "east")


def test_water_and_air_convert_by_the_solubility_function():
    # At sea level, fresh water, no excess air: C = x F (1 atm less vapour over 1 less vapour) = x F.
    f = zorvek.solubility("CFC-12", 10.0)
    assert zorvek.water_from_air("CFC-12", 500.0, 10.0) == pytest.approx(500.0 * f, rel=1e-12)
    c = zorvek.water_from_air("SF6", 8.0, 12.0, elevation=800.0, excess_air=3.0, unit="fmol/kg")
    assert zorvek.air_from_water("SF6", c, 12.0, elevation=800.0, excess_air=3.0, unit="fmol/kg") == pytest.approx(8.0)
    # Higher up the air is thinner: less dissolves.
    assert zorvek.water_from_air("CFC-11", 200.0, 10.0, elevation=1500.0) < zorvek.water_from_air("CFC-11", 200.0, 10.0)
    with pytest.raises(zorvek.InputError):
        zorvek.water_from_air("CFC-12", 500.0, 45.0)
    with pytest.raises(ValueError):
        zorvek.water_from_air("CFC-12", 500.0, 10.0, unit="ppm")


def test_kinds_name_their_half_lives_and_units():
    kinds = {k["kind"]: k for k in zorvek.tracer_kinds()}
    assert kinds["tritium"]["half_life"] == 12.32 and kinds["tritium"]["units"] == ["TU"]
    assert kinds["SF6"]["half_life"] is None and kinds["SF6"]["gas"]
    assert "pmol/kg" in kinds["CFC-113"]["units"]


def test_four_tracers_of_a_study_recover_the_well():
    result = zorvek.fit_study(EXAMPLES / "gases" / "well.toml")
    best = result["models"][0]["solutions"][0]
    assert result["models"][0]["model"] == "dispersion"
    assert best["T95"][0] < 20.0 < best["T95"][1]


def test_a_study_dict_takes_kinds_built_in_inputs_and_recharge():
    folder = EXAMPLES / "gases"
    study = {
        "well": "G-7",
        "recharge": {"temperature": 9, "elevation": 300, "excess_air": 2},
        "tracer": [
            {"kind": "CFC-12", "input": "atmosphere:north", "unit": "pmol/kg",
             "observations": folder / "g7-cfc12.csv", "error": "3%"},
            {"kind": "SF6", "input": "atmosphere:north", "unit": "pptv",
             "observations": folder / "g7-sf6.csv", "error": "5%"},
        ],
        "model": {"kind": "dispersion", "T": [1, 200], "pd": [0.01, 2]},
    }
    best = zorvek.fit_study(study)["models"][0]["solutions"][0]
    # The two gases of G-7 alone (T = 20 years, PD = 0.15) still date it.
    assert best["T95"][0] < 20.0 < best["T95"][1]
