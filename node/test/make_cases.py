# SPDX-License-Identifier: MIT
"""Writes the node tests' case table, with every expected value from the
project's pure-Python model (python/tests/reference.py) and Python's own
codecs, none from the package under test.

    python3 node/test/make_cases.py OUT.json
"""

import json
import random
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python" / "tests"))
import reference  # noqa: E402

rng = random.Random(6229)


def nonzero(length):
    return bytes(rng.randrange(1, 256) for _ in range(length))


def case(name, data, key, **extra):
    return {"name": name, "input": data.hex(), "key": key.hex(), "expected": reference.transform(data, key).hex(), **extra}


# Block edges of the loops (16 and 64 bytes), of the shared keystream (4096),
# and of the key table (256).
EDGES = sorted({0, 1, 2, 3, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 256, 257, 299, 300})

cases = []
# Every length 0-300, each with another key length; every key length
# 1-300 at the block edges' lengths in turn.
for length in range(301):
    cases.append(case(f"length {length}", nonzero(length), nonzero(1 + (length * 37) % 300), text=True))
for key_length in range(1, 301):
    length = EDGES[key_length % len(EDGES)]
    cases.append(case(f"key length {key_length}", nonzero(length), nonzero(key_length), text=True))
# Zero bytes: the counted form carries them, and a zero comes out as its keystream byte.
for length in (1, 16, 65, 300):
    data = bytearray(nonzero(length))
    for at in {0, length // 2, length - 1}:
        data[at] = 0
    cases.append(case(f"zeros in {length} bytes", bytes(data), nonzero(5), text=False))
cases.append(case("all zeros", bytes(4100), b"\x01\x02\x03\x04\x05", text=False))
cases.append(case("key of 1000 bytes", nonzero(40), nonzero(1000), text=True))

# Texts in the code pages.  Every character Windows-1252 has (0 aside),
# and in UTF-8 characters of one to four bytes.
# Line breaks aside, so that the page takes it as one value a line.
cp1252_text = bytes(c for c in range(1, 256) if c not in (10, 13)).decode("cp1252", "ignore")
texts = [
    ("windows-1252", cp1252_text, "clé"),
    ("WIN1252", "attack at dawn €‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ", "secret"),
    ("utf-8", "naïve – 日本語 😀 done", "ключ"),
    ("UTF8", "x", "😀"),
]
text_cases = []
for code_page, text, key in texts:
    codec = "cp1252" if "1252" in code_page else "utf-8"
    data = text.encode(codec)
    key_bytes = key.encode(codec)
    text_cases.append({"codePage": code_page, "text": text, "key": key, "expected": reference.transform(data, key_bytes).hex()})

# Characters Windows-1252 lacks, where they stand in a text: U+0081 (one of
# the five undefined bytes, which WHATWG would map), U+0100, a lone surrogate.
refused = [
    {"codePage": "windows-1252", "text": "ab\u0081", "at": 2},
    {"codePage": "windows-1252", "text": "\u0100", "at": 0},
    {"codePage": "windows-1252", "text": "abc\u20ac\U0001F600", "at": 4},
    {"codePage": "utf-8", "text": "ok\ud800x", "at": 2},
]
# Bytes a text's result must not hold when read back: decrypted with a
# key, each of these plain byte strings gives bytes the code page lacks.
undecodable = []
for code_page, plain, at in (("windows-1252", b"ab\x81c", 2), ("windows-1252", b"\x9d", 0), ("utf-8", b"abc\xff", 3),
                             ("utf-8", b"\xc3(", 0)):
    key = b"key"
    undecodable.append({"codePage": code_page, "cipher": reference.transform(plain, key).hex(), "key": key.hex(), "at": at})

# RFC 6229: published keystream, taken from the C++ tests' own copy.
vectors = []
rows = Path(__file__).resolve().parents[2] / "tests" / "data" / "rfc6229_vectors.inc"
for line in rows.read_text().splitlines():
    if line.startswith("{"):
        key, offset, stream = (part.strip(' "{}') for part in line.rstrip(",").split(","))
        vectors.append({"key": key, "offset": int(offset), "keystream": stream})

json.dump({"cases": cases, "texts": text_cases, "refused": refused, "undecodable": undecodable, "rfc6229": vectors},
          open(sys.argv[1], "w"), indent=0)
