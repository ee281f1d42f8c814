# SPDX-License-Identifier: MIT
"""What the installed package says about itself."""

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
