"""Shared helpers of the Python module's tests: the example data and the
expected files of the classic sessions in tests/e2e/cases."""

import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"
CASES = ROOT / "tests" / "e2e" / "cases"


def example(name):
    """Folder of one example's data files."""
    return EXAMPLES / name


def expected(case):
    """Folder of the expected result files of an end-to-end case."""
    return CASES / case / "expected"


def curve_lines(path):
    """The non-blank lines of a ZORV-FIT.txt or ZORV-INP.txt file."""
    return [line for line in path.read_text().splitlines() if line.strip()]


def fit_blocks(listing):
    """(NOB, ME, SIGMA) of every fit block of a listing, in order."""
    pattern = re.compile(r"NOB =\s*(\d+)\s+ME =\s*(\S+)\s+SIGMA =\s*(\S+)")
    return [(int(n), float(me), float(sigma)) for n, me, sigma in pattern.findall(listing.read_text())]


def listed_runs(listing):
    """(T, C OUT values) of every run of a listing, in order."""
    runs = []
    for line in listing.read_text().splitlines():
        turnover = re.search(r"TURNOVER TIME T =\s*(\S+)", line)
        if turnover:
            runs.append((float(turnover.group(1)), []))
        elif "C OUT" in line and runs:
            # 13X,'C OUT',3X,5E10.4: fields of ten columns from column 22.
            fields = line[21:]
            runs[-1][1].extend(fields[k : k + 10].strip() for k in range(0, len(fields.rstrip()), 10))
    return runs


@pytest.fixture(scope="session")
def zorvek():
    import zorvek as module

    return module
