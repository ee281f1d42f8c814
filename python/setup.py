# SPDX-License-Identifier: MIT
"""Builds the orvikcrypto extension module from the library's own lib/cipher/.

The module compiles the generator and the buffer loops from the same
lib/cipher/ headers as the shared library, so the two cannot drift apart, and it
does not link against the shared library: nothing has to be installed first,
and the library's export table stays the two C functions.

Where the headers are found:
- in a clone, python/ sits next to lib/ and CMakeLists.txt, one level up;
- an sdist carries copies of both at its top (see CarryCipherSources), so
  that it builds on its own, away from the clone it was made in.
The version is read from project() in that CMakeLists.txt, the one place the
project states it, on every build: the distribution's metadata and the
module's __version__ both take it from there.
"""

import os
import re
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.sdist import sdist

HERE = Path(__file__).resolve().parent


def source_root():
    for root in (HERE, HERE.parent):
        if (root / "lib" / "cipher" / "key_stream.h").is_file() and (root / "CMakeLists.txt").is_file():
            return root
    sys.exit("setup.py: lib/cipher/ and CMakeLists.txt are neither here nor one level up; "
             "build from a clone of the repository or from an sdist made with this setup.py")


def project_version(root):
    text = (root / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"\bproject\(\s*orvikcrypto\b[^)]*?\bVERSION\s+([0-9]+(?:\.[0-9]+){0,3})\b", text)
    if found is None:
        sys.exit("setup.py: no VERSION in project(orvikcrypto ...) of CMakeLists.txt")
    return found.group(1)


ROOT = source_root()
VERSION = project_version(ROOT)
# The cipher's headers, the CPU-specific ones in their subfolders among them.
CIPHER_HEADERS = sorted((ROOT / "lib" / "cipher").rglob("*.h"))
# The stable ABI of Python 3.11 (the first whose limited API has the buffer
# protocol): one build runs on every CPython from 3.11 on.  A free-threaded
# Python has no stable ABI, and is built for; ORVIKCRYPTO_STABLE_ABI=0 asks
# for the same everywhere, for a distribution that builds for each of its
# Pythons anyway (and for bench/python_abi_bench.py, which compares the two).
STABLE_ABI = (not sysconfig.get_config_var("Py_GIL_DISABLED")
              and os.environ.get("ORVIKCRYPTO_STABLE_ABI", "1") != "0")

# The published RFC 6229 rows the tests check against, kept with the C++
# tests; an sdist carries them inside its tests/.
RFC6229_VECTORS = Path("tests") / "data" / "rfc6229_vectors.inc"


class CarryCipherSources(sdist):
    """An sdist that carries lib/cipher/, CMakeLists.txt and the test vectors.

    MANIFEST.in cannot name files outside python/, so the copies are put
    into the release tree directly: lib/cipher/ and CMakeLists.txt at its top,
    the vectors into tests/data/, where the tests look for them in an
    unpacked sdist.  CMakeLists.txt travels whole, rather than as a version
    file written here, so that a build from the sdist reads the version
    exactly as a build from the clone does.
    """

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        base = Path(base_dir)
        for header in CIPHER_HEADERS:
            copy = base / header.relative_to(ROOT)
            self.mkpath(str(copy.parent))
            self.copy_file(str(header), str(copy))
        self.copy_file(str(ROOT / "CMakeLists.txt"), str(base / "CMakeLists.txt"))
        if ROOT != HERE:
            self.mkpath(str(base / RFC6229_VECTORS.parent))
            self.copy_file(str(ROOT / RFC6229_VECTORS), str(base / RFC6229_VECTORS))


class BuildWithProjectFlags(build_ext):
    """Adds the flags the cipher code needs, in each compiler's spelling,
    and the version header."""

    def build_extensions(self):
        self.write_version_header()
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
                # What Debian's hardening=+all gives the library and the
                # tool; a plain pip install would not get it from python3's
                # own flags, which carry no _FORTIFY_SOURCE.
                compile_args += ["-fstack-protector-strong", "-D_FORTIFY_SOURCE=2"]
        for extension in self.extensions:
            extension.extra_compile_args = compile_args + extension.extra_compile_args
            extension.extra_link_args = link_args + extension.extra_link_args
        super().build_extensions()

    def write_version_header(self):
        """orvikcrypto_version.h, in the build's own folder, for __version__.

        Rewritten only when the version differs from the one it holds, and
        listed as a dependency.  When it is rewritten, the module an earlier
        build left is removed, so that a version bump always rebuilds it:
        setuptools compares file times in whole seconds, and a header
        rewritten within the second the old module was linked would look no
        newer than it.  (A macro on the command line would not rebuild at
        all: setuptools compares only file times.)
        """
        folder = Path(self.build_temp) / "generated"
        header = folder / "orvikcrypto_version.h"
        text = ("// SPDX-License-Identifier: MIT\n"
                "// Written by python/setup.py from project() in CMakeLists.txt.\n"
                f'#define ORVIKCRYPTO_VERSION "{VERSION}"\n')
        if not header.is_file() or header.read_text(encoding="utf-8") != text:
            folder.mkdir(parents=True, exist_ok=True)
            header.write_text(text, encoding="utf-8")
            for extension in self.extensions:
                Path(self.get_ext_fullpath(extension.name)).unlink(missing_ok=True)
        for extension in self.extensions:
            extension.include_dirs.append(str(folder))
            extension.depends.append(str(header))


setup(
    version=VERSION,
    package_dir={"": "src"},
    packages=["orvikcrypto"],
    package_data={"orvikcrypto": ["py.typed", "*.pyi"]},
    # python/LICENSE links to the repository's; an sdist holds a copy.
    license_files=["LICENSE"],
    ext_modules=[
        Extension(
            "orvikcrypto._orvikcrypto",
            sources=["ext/orvikcrypto_module.cpp"],
            include_dirs=[str(ROOT / "lib")],
            py_limited_api=STABLE_ABI,
            define_macros=[("Py_LIMITED_API", "0x030B0000")] if STABLE_ABI else [],
            # setuptools tracks no header dependencies of its own; without
            # these a changed lib/cipher/ header would leave a stale module.
            depends=[str(header) for header in CIPHER_HEADERS] + ["ext/transform_many.h"],
            language="c++",
        )
    ],
    cmdclass={"sdist": CarryCipherSources, "build_ext": BuildWithProjectFlags},
    options={"bdist_wheel": {"py_limited_api": "cp311"}} if STABLE_ABI else {},
)
