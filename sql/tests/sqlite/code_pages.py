#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The SQLite text functions against Python's codecs and the reference model.

    code_pages.py MODULE

Every Windows-1252 byte, read by orvik_decrypt_text, must come out as the
character Python's cp1252 codec gives, or be refused where the codec has
none; every code point to U+2200 and some beyond, written by
orvik_encrypt_text, must go in as the codec's byte or be refused likewise;
UTF-8 the same way against Python's utf-8 codec, ill-formed sequences
included.  The encrypted bytes are the reference model's
(python/tests/reference.py), never the extension's.  A refusal must say
where the codec stopped and never what stood there: no byte, no code point.

Run by scripts/configs/sqlite.sh with Debian's python3, whose sqlite3 module
loads extensions.
"""
import os
import sqlite3
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "python", "tests"))
import reference  # noqa: E402

KEY = b"a key"
checks = 0
failures = []


def call(sql, *arguments):
    """The one value of `sql`, or the exception it raised."""
    try:
        return db.execute(sql, arguments).fetchone()[0]
    except sqlite3.Error as error:
        return error


def expect(what, got, want):
    global checks
    checks += 1
    if isinstance(want, str) and want.startswith("error:"):
        ok = isinstance(got, sqlite3.Error) and want[len("error:"):] in str(got)
        ok = ok and "0x" not in str(got) and "U+" not in str(got)
    else:
        ok = type(got) is type(want) and got == want
    if not ok:
        failures.append(f"{what}: got {got!r}, want {want!r}")


def decrypted(plain, code_page, codec):
    """orvik_decrypt_text of plain's encryption against codec's reading of plain."""
    secret = reference.transform(plain, KEY)
    got = call("SELECT orvik_decrypt_text(?, ?, ?)", secret, KEY, code_page)
    try:
        want = plain.decode(codec)
    except UnicodeDecodeError as error:
        want = f"error:offset {error.start} of the decrypted text starts no character of code page {code_page}"
    expect(f"orvik_decrypt_text({plain!r}, {code_page})", got, want)


def encrypted(text, code_page, codec):
    """orvik_encrypt_text of text against the encryption of codec's bytes for it."""
    got = call("SELECT orvik_encrypt_text(?, ?, ?)", text, KEY, code_page)
    try:
        want = reference.transform(text.encode(codec), KEY)
    except UnicodeEncodeError as error:
        want = f"error:code page {code_page} cannot hold character {error.start + 1} of the text"
    expect(f"orvik_encrypt_text({text!r}, {code_page})", got, want)


db = sqlite3.connect(":memory:")
db.enable_load_extension(True)
db.load_extension(sys.argv[1])
db.enable_load_extension(False)

for byte in range(1, 256):
    decrypted(b"x" + bytes([byte]) + b"y", "WIN1252", "cp1252")
for code_point in list(range(1, 0x2200)) + [0x20AC, 0x2122, 0xFFFD, 0x1F600, 0x10FFFF]:
    if 0xD800 <= code_point <= 0xDFFF:
        continue
    encrypted("x" + chr(code_point) + "y", "WIN1252", "cp1252")
    encrypted("x" + chr(code_point) + "y", "UTF8", "utf-8")
    decrypted(("x" + chr(code_point) + "y").encode("utf-8"), "UTF8", "utf-8")
# Ill-formed UTF-8: a stray continuation, overlong forms, a surrogate, past
# U+10FFFF, cut short at the end.
for plain in [b"a\x80b", b"a\xffb", b"\xc0\x80", b"\xc1\xbf", b"\xe0\x80\xaf", b"\xed\xa0\x80",
              b"\xf4\x90\x80\x80", b"\xf5\x80\x80\x80", b"ok\xe2\x82", b"ok\xf0\x9f\x98"]:
    decrypted(plain, "UTF8", "utf-8")

if failures:
    print("\n".join(failures[:20]), file=sys.stderr)
    print(f"code_pages.py: {len(failures)} of {checks} checks failed", file=sys.stderr)
    sys.exit(1)
print(f"code_pages.py: {checks} checks agree with Python's cp1252 and utf-8 codecs and the reference model")
