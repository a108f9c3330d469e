"""The package as a user installs it: `pip install .` into a fresh virtual
environment (numpy from the system's site-packages, nothing from the
network), then imported there and run."""

import math
import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

from conftest import ROOT, example


def _source_copy(folder):
    """The project's files (those git tracks or would track) in a folder of their own, so that the
    build leaves nothing in the work tree."""
    try:
        names = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], cwd=ROOT,
                               check=True, capture_output=True).stdout.decode().split("\0")
    except (OSError, subprocess.CalledProcessError):
        shutil.copytree(ROOT, folder, ignore=shutil.ignore_patterns("build", ".git"))
        return folder
    for name in filter(None, names):
        source = ROOT / name
        if source.is_file():
            (folder / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, folder / name)
    return folder


@pytest.mark.skipif(shutil.which("cmake") is None, reason="needs cmake")
def test_pip_install_into_a_fresh_venv_then_import_and_simulate(tmp_path):
    source = _source_copy(tmp_path / "source")
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = venv / "bin" / "python"
    environment = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}
    environment.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "4")
    install = subprocess.run(
        [str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index", "--disable-pip-version-check",
         "."], cwd=source, env=environment, capture_output=True, text=True)
    assert install.returncode == 0, install.stdout[-4000:] + install.stderr[-4000:]

    version = re.search(r"project\(zorvek VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)
    check = (
        "import importlib.metadata as m, pathlib, sys, zorvek\n"
        "folder = pathlib.Path(zorvek.__file__).parent\n"
        "assert folder.is_relative_to(pathlib.Path(sys.prefix)), folder\n"
        "assert zorvek.__version__ == m.version('zorvek') == %r, zorvek.__version__\n"
        "assert (folder / 'py.typed').exists() and (folder / '__init__.pyi').exists()\n"
        "assert m.metadata('zorvek')['Requires-Dist'] == 'numpy'\n"
        "inp = zorvek.read_input(%r)\n"
        "sim = zorvek.simulate(inp, 'piston-flow', 10.0)\n"
        "print(sim.values[list(sim.times).index(1990.5)])\n"
        % (version, str(example("tritium-annual") / "input.dat"))
    )
    run = subprocess.run([str(python), "-c", check], cwd=tmp_path, env=environment, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    # Piston flow, T = 10 years: the outflow at 1990.5 is the input of 1980.5 (55 TU, line 4 of the
    # input file) decayed over ten years, the decay constant 0.693 / 12.43 a (0.693 as the single-precision
    # literal of the classic program).
    assert float(run.stdout) == pytest.approx(55 * math.exp(-0.6930000185966492 / 12.43 * 10), rel=1e-12)
