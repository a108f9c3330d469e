"""The build step of the Python package (see pyproject.toml): the extension
zorvek._zorvek is built by the project's CMake, for the interpreter that runs
the build, without sanitizers and without the tests.

    pip install .                                  # or: python3 -m build
    pip install --no-build-isolation .             # with Debian's setuptools, offline

CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs (default 4); ZORVEK_CMAKE_ARGS
adds arguments to the configure step.
"""

import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    """The version of the CMake project, the one place it is written."""
    match = re.search(r"project\(\s*zorvek\s+VERSION\s+([0-9][0-9.]*)", (ROOT / "CMakeLists.txt").read_text())
    if not match:
        raise RuntimeError("CMakeLists.txt: no project(zorvek VERSION x.y.z)")
    return match.group(1)


def licence():
    """The licence's short name, from the licence file (LICENSE)."""
    path = ROOT / "LICENSE"
    if not path.exists():
        return "see LICENSE"
    text = path.read_text(errors="replace")
    if "Permission is hereby granted, free of charge" in text:
        return "MIT"
    if "Redistribution and use in source and binary forms" in text:
        return "BSD-3-Clause" if "Neither the name" in text else "BSD-2-Clause"
    return text.strip().splitlines()[0] if text.strip() else "see LICENSE"


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """Configure and build the target zorvek_python; copy the module built."""

    def build_extension(self, ext):
        cmake = shutil.which("cmake")
        if cmake is None:
            raise RuntimeError("building zorvek needs cmake (Debian: scripts/setup.sh installs it)")
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        configure = [
            cmake, "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release", "-DZORVEK_SANITIZE=OFF", "-DZORVEK_WARNINGS_AS_ERRORS=OFF",
            "-DZORVEK_BUILD_TESTS=OFF", "-DZORVEK_BUILD_BENCH=OFF", "-DZORVEK_BUILD_PYTHON=ON",
            "-DPython_EXECUTABLE=" + sys.executable,
        ] + shlex.split(os.environ.get("ZORVEK_CMAKE_ARGS", ""))
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        subprocess.run([cmake, "--build", str(build), "--target", "zorvek_python", "-j", jobs], check=True)
        built = sorted((build / "python" / "zorvek").glob("_zorvek*.so"))
        if not built:
            raise RuntimeError("the CMake build made no module _zorvek in " + str(build / "python" / "zorvek"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[-1], target)


class BuildPy(build_py):
    """The package's files, and the type stub zorvek.pyi as zorvek/__init__.pyi."""

    def run(self):
        super().run()
        folder = pathlib.Path(self.build_lib) / "zorvek"
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(ROOT / "src" / "python" / "zorvek.pyi", folder / "__init__.pyi")


setup(
    version=project_version(),
    license=licence(),
    license_files=["LICENSE"],
    packages=["zorvek"],
    package_dir={"zorvek": "src/python"},
    package_data={"zorvek": ["py.typed"]},
    ext_modules=[CMakeExtension("zorvek._zorvek")],
    cmdclass={"build_ext": CMakeBuild, "build_py": BuildPy},
)
