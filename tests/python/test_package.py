"""The installed package: its version and its type stub."""

import ast
import pathlib
import re

from conftest import ROOT


def test_version_is_the_project_version(zorvek):
    project = re.search(r"project\(zorvek VERSION (\S+)", (ROOT / "CMakeLists.txt").read_text())
    assert zorvek.__version__ == project.group(1)


def test_type_stub_and_marker_are_installed_and_declare_every_public_name(zorvek):
    folder = pathlib.Path(zorvek.__file__).parent
    assert (folder / "py.typed").exists()
    stub = ast.parse((folder / "__init__.pyi").read_text())
    declared = {node.name for node in stub.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    declared |= {t.id for node in stub.body if isinstance(node, ast.AnnAssign) for t in [node.target]}
    assert set(zorvek.__all__) <= declared
    # Every property of the classes is declared on its class in the stub.
    classes = {node.name: node for node in stub.body if isinstance(node, ast.ClassDef)}
    for cls in (zorvek.Input, zorvek.Observations, zorvek.Simulation):
        members = {n.name for n in classes[cls.__name__].body if isinstance(n, ast.FunctionDef)}
        properties = {name for name, value in vars(cls).items() if isinstance(value, property)}
        assert properties <= members, properties - members


def test_every_function_has_a_docstring_starting_with_its_signature(zorvek):
    for name in ("read_input", "read_observations", "simulate", "fit_statistics", "fit"):
        doc = getattr(zorvek, name).__doc__
        assert doc.startswith(name + "("), doc[:60]
