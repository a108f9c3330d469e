"""The classic refusals as zorvek.InputError, with the file, item and cause."""

import pytest

from conftest import example

GOOD_HEADER = "1950 1950 1960 1 12.32 1 1 0 100"

BAD_INPUTS = [
    # file text, item, cause contains
    ("Station\n1950 1950 1960 0 12.32 1 1 0 100\n", "header value 4 (time step)", "must be greater than 0"),
    ("Station\n1950 1950 1960 1 0 1 1 0 100\n", "header value 5 (half-life)", "would be infinite"),
    ("Station\n1950 1940 1960 1 12.32 1 1 0 100\n", "header value 2 (output start time)", "lies before"),
    ("Station\n1950 1950 1960 1 12.32 1 1 abc 100\n", "header values, value 8 of 9", "not a number: 'abc'"),
    ("Station\n" + GOOD_HEADER + "\n1 2 3\n", "input function values (11 values)", "the rest of the file can hold"),
    ("Station\n" + GOOD_HEADER + "\n" + "1 " * 5 + "#N/A " + "1 " * 5 + "\n", "input function values, value 6 of 11",
     "not a number: '#N/A'"),
]


@pytest.mark.parametrize("text,item,cause", BAD_INPUTS, ids=[b[1] for b in BAD_INPUTS])
def test_bad_input_file_raises_input_error_with_its_attributes(zorvek, tmp_path, text, item, cause):
    path = tmp_path / "bad.dat"
    path.write_text(text)
    with pytest.raises(zorvek.InputError) as raised:
        zorvek.read_input(path)
    error = raised.value
    assert isinstance(error, ValueError)
    assert error.file == str(path)
    assert error.item == item
    assert cause in error.cause
    assert str(path) in str(error) and item in str(error)


def test_bad_observation_count_names_line_one(zorvek, tmp_path):
    path = tmp_path / "obs.dat"
    path.write_text(" 8.WELL\n1990 1\n")
    with pytest.raises(zorvek.InputError) as raised:
        zorvek.read_observations(path)
    assert raised.value.file == str(path)
    assert raised.value.item == "line 1 (count and well name)"
    assert "not an integer" in raised.value.cause


def test_more_observations_announced_than_the_file_holds(zorvek, tmp_path):
    path = tmp_path / "obs.dat"
    path.write_text(" 50WELL\n1990 1\n1991 2\n")
    with pytest.raises(zorvek.InputError, match="count of observations 50"):
        zorvek.read_observations(path)


@pytest.mark.parametrize("name", ["", "  ", "a\nb"])
def test_file_names_the_readers_cannot_take_are_refused(zorvek, name):
    with pytest.raises(ValueError, match="file name"):
        zorvek.read_observations(name)


def test_missing_file_is_file_not_found(zorvek, tmp_path):
    with pytest.raises(FileNotFoundError) as raised:
        zorvek.read_input(tmp_path / "nowhere.dat")
    assert raised.value.filename == str(tmp_path / "nowhere.dat")


def test_stable_isotope_monthly_input_needs_cmean(zorvek):
    path = example("oxygen18-monthly") / "input.dat"
    with pytest.raises(ValueError, match="cmean"):
        zorvek.read_input(path)
    typed = zorvek.read_input(path, cmean=-10.0)
    assert typed.cmean == -10.0
    obs = zorvek.read_observations(example("oxygen18-monthly") / "observations.dat")
    from_obs = zorvek.read_input(path, observations=obs)
    assert from_obs.cmean == obs.mean


def test_observations_averaging_zero_give_cmean_zero(zorvek, tmp_path):
    # A mean of exactly 0 is a mean like any other: no CMEAN is needed.
    obs_path = tmp_path / "zero.dat"
    obs_path.write_text("  2ZERO\n10 -1.5\n20 1.5\n")
    obs = zorvek.read_observations(obs_path)
    assert obs.mean == 0.0
    inp = zorvek.read_input(example("oxygen18-monthly") / "input.dat", observations=obs)
    assert inp.cmean == 0.0
    assert inp.grid_values.shape == (inp.step_count,)
