# SPDX-License-Identifier: MIT
"""Builds the orvikcrypto extension module from the library's own cipher/.

The module compiles the generator and the buffer loops from the same
cipher/ headers as the shared library, so the two cannot drift apart, and it
does not link against the shared library: nothing has to be installed first,
and the library's export table stays the two C functions.

Where the headers are found:
- in a clone, python/ sits next to cipher/ and CMakeLists.txt, one level up;
- an sdist carries copies of both at its top (see CarryCipherSources), so
  that it builds on its own, away from the clone it was made in.
The version is read from project() in that CMakeLists.txt, the one place the
project states it.
"""

import re
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.sdist import sdist

HERE = Path(__file__).resolve().parent


def source_root():
    for root in (HERE, HERE.parent):
        if (root / "cipher" / "key_stream.h").is_file() and (root / "CMakeLists.txt").is_file():
            return root
    sys.exit("setup.py: cipher/ and CMakeLists.txt are neither here nor one level up; "
             "build from a clone of the repository or from an sdist made with this setup.py")


def project_version(root):
    text = (root / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"\bproject\(\s*orvikcrypto\b[^)]*?\bVERSION\s+([0-9]+(?:\.[0-9]+){0,3})\b", text)
    if found is None:
        sys.exit("setup.py: no VERSION in project(orvikcrypto ...) of CMakeLists.txt")
    return found.group(1)


ROOT = source_root()
VERSION = project_version(ROOT)
CIPHER_HEADERS = sorted((ROOT / "cipher").glob("*.h"))


class CarryCipherSources(sdist):
    """An sdist that carries cipher/ and CMakeLists.txt at its top.

    MANIFEST.in cannot name files outside python/, so the copies are put
    into the release tree directly.  CMakeLists.txt travels whole, rather
    than as a version file written here, so that a build from the sdist
    reads the version exactly as a build from the clone does.
    """

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        self.mkpath(str(Path(base_dir) / "cipher"))
        for header in CIPHER_HEADERS:
            self.copy_file(str(header), str(Path(base_dir) / "cipher" / header.name))
        self.copy_file(str(ROOT / "CMakeLists.txt"), str(Path(base_dir) / "CMakeLists.txt"))


class BuildWithProjectFlags(build_ext):
    """Adds the flags the cipher code needs, in each compiler's spelling."""

    def build_extensions(self):
        if self.compiler.compiler_type == "msvc":
            compile_args = ["/std:c++17", "/O2"]
            link_args = []
        else:
            # Optimised as the library's Release build is; only the module's
            # init function is visible; nothing in the module throws or asks
            # for RTTI, and without them it needs no C++ runtime library.
            compile_args = ["-std=c++17", "-O3", "-fvisibility=hidden", "-fno-exceptions", "-fno-rtti",
                            "-Wall", "-Wextra"]
            link_args = []
            if sys.platform.startswith("linux"):
                # As for the shared library: with lazy binding, the first
                # memcpy or memset goes through a resolver that saves the
                # vector registers to the stack while they hold key table
                # entries, out of reach of the wipe.
                link_args = ["-Wl,-z,relro", "-Wl,-z,now"]
        for extension in self.extensions:
            extension.extra_compile_args = compile_args + extension.extra_compile_args
            extension.extra_link_args = link_args + extension.extra_link_args
        super().build_extensions()


setup(
    version=VERSION,
    package_dir={"": "src"},
    packages=["orvikcrypto"],
    package_data={"orvikcrypto": ["py.typed", "*.pyi"]},
    ext_modules=[
        Extension(
            "orvikcrypto._orvikcrypto",
            sources=["ext/orvikcrypto_module.cpp"],
            include_dirs=[str(ROOT)],
            # A number, not a string literal: the module stringifies it, which
            # spares quoting the value through every compiler's command line.
            define_macros=[("ORVIKCRYPTO_VERSION", VERSION)],
            # setuptools tracks no header dependencies of its own; without
            # these a changed cipher/ header would leave a stale module.
            depends=[str(header) for header in CIPHER_HEADERS],
            language="c++",
        )
    ],
    cmdclass={"sdist": CarryCipherSources, "build_ext": BuildWithProjectFlags},
)
