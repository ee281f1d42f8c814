# SPDX-License-Identifier: MIT
"""What the installed package says about itself."""

import ast
import importlib.metadata
import importlib.resources
import inspect

import orvikcrypto


def test_version_is_the_projects(cmake_project_version):
    # project() in CMakeLists.txt states the version once; the module and the
    # installed distribution must both report it.
    assert orvikcrypto.__version__ == cmake_project_version
    assert importlib.metadata.version("orvikcrypto") == cmake_project_version


def test_type_information_is_installed():
    files = importlib.resources.files("orvikcrypto")
    assert files.joinpath("py.typed").is_file()
    assert "def crypto_orvik(" in files.joinpath("__init__.pyi").read_text(encoding="utf-8")


def test_signatures_and_docstrings_reach_help():
    assert str(inspect.signature(orvikcrypto.crypto)) == "(text, key, /)"
    assert str(inspect.signature(orvikcrypto.crypto_orvik)) == "(data, key, /)"
    assert str(inspect.signature(orvikcrypto.Stream)) == "(key, /)"
    assert str(inspect.signature(orvikcrypto.Stream.transform_into)) == "(self, data, out, /)"
    for documented in (orvikcrypto, orvikcrypto.crypto, orvikcrypto.crypto_orvik, orvikcrypto.Stream,
                       orvikcrypto.Stream.transform, orvikcrypto.Stream.transform_into):
        assert documented.__doc__ and len(documented.__doc__.split()) > 10, documented


def _stub_docstrings():
    """{dotted name: docstring} of every documented definition in the stubs."""
    stubs = importlib.resources.files("orvikcrypto").joinpath("__init__.pyi").read_text(encoding="utf-8")
    tree = ast.parse(stubs)
    found = {"": ast.get_docstring(tree)}

    def walk(node, prefix):
        for child in node.body:
            if isinstance(child, (ast.FunctionDef, ast.ClassDef)):
                name = prefix + child.name
                if ast.get_docstring(child) is not None:
                    found[name] = ast.get_docstring(child)
                if isinstance(child, ast.ClassDef):
                    walk(child, name + ".")

    walk(tree, "")
    return found


def test_stubs_carry_the_modules_docstrings():
    # Editors that read the stubs show their docstrings; they must be the
    # ones help() shows, for every public name.
    documented = _stub_docstrings()
    public = {"": orvikcrypto}
    for name in orvikcrypto.__all__:
        value = getattr(orvikcrypto, name)
        if callable(value):
            public[name] = value
        if isinstance(value, type):
            public.update({f"{name}.{method}": getattr(value, method) for method in vars(value)
                           if not method.startswith("_")})
    assert "Stream.transform_into" in public  # the walk above finds methods
    assert documented.keys() == public.keys()
    for name, runtime in public.items():
        assert documented[name] == inspect.cleandoc(runtime.__doc__), name
