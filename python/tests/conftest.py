# SPDX-License-Identifier: MIT
import re
from pathlib import Path

import pytest


def _source_root():
    # In a clone the tests sit in python/tests/, two levels below the
    # repository's CMakeLists.txt and tests/data/; an sdist carries both at
    # its top, one level up, with the vectors inside these tests' own data/.
    for root in Path(__file__).resolve().parents[1:3]:
        if (root / "CMakeLists.txt").is_file() and (root / "tests" / "data").is_dir():
            return root
    raise RuntimeError("no CMakeLists.txt and tests/data/ one or two levels above python/tests")


REPO = _source_root()

# { "key in hex", offset, "16 keystream bytes in hex" }, as the C++ tests
# include them.
_ROW = re.compile(r'^\{"([0-9a-f]+)",\s*(\d+),\s*"([0-9a-f]{32})"\},?$')


def load_rfc6229_rows():
    """(key, offset, keystream) for every row of tests/data/rfc6229_vectors.inc."""
    rows = []
    lines = (REPO / "tests" / "data" / "rfc6229_vectors.inc").read_text(encoding="ascii").splitlines()
    for line in lines:
        line = line.strip()
        if not line or line.startswith("//"):
            continue
        match = _ROW.match(line)
        # A row the pattern misses would silently drop out of every test.
        assert match is not None, f"unreadable vector row: {line!r}"
        rows.append((bytes.fromhex(match[1]), int(match[2]), bytes.fromhex(match[3])))
    return rows


@pytest.fixture(scope="session")
def rfc6229_rows():
    rows = load_rfc6229_rows()
    # RFC 6229 section 2 lists keys of 40 to 256 bits at 18 offsets each.
    assert len(rows) >= 14 * 18
    return rows


@pytest.fixture(scope="session")
def cmake_project_version():
    text = (REPO / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(\s*orvikcrypto\s.*?VERSION\s+([0-9.]+)", text, re.S)
    assert found is not None
    return found[1]
