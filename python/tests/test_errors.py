# SPDX-License-Identifier: MIT
"""What each entry point refuses, and what it says."""

import pytest

import reference
from orvikcrypto import Stream, crypto, crypto_orvik

ERRORS = [
    # (what it exercises, call, exception, message pattern)
    ("a str text", lambda: crypto("attack at dawn", b"k"), TypeError, r"text must be .*not str.*code page"),
    ("a str key", lambda: crypto(b"attack", "key"), TypeError, r"key must be .*not str.*code page"),
    ("a str to the counted form", lambda: crypto_orvik("data", b"k"), TypeError, r"data must be .*code page"),
    ("a str key for a Stream", lambda: Stream("key"), TypeError, r"key must be .*code page"),
    ("a str to a Stream", lambda: Stream(b"k").transform("x"), TypeError, r"data must be .*code page"),
    ("None as text", lambda: crypto(None, b"k"), TypeError, r"text must be a bytes-like object, not 'NoneType'"),
    ("an int as key", lambda: crypto_orvik(b"x", 5), TypeError, r"key must be a bytes-like object, not 'int'"),
    ("a zero byte first", lambda: crypto(b"\0abc", b"k"), ValueError, r"zero byte at offset 0\b"),
    ("a zero byte inside", lambda: crypto(b"ab\0cd\0", b"k"), ValueError, r"zero byte at offset 2\b"),
    ("a zero byte last", lambda: crypto(b"abcd\0", b"k"), ValueError, r"zero byte at offset 4\b"),
    ("a zero byte in a text long enough to release the GIL",
     lambda: crypto(b"x" * 100000 + b"\0", b"k"), ValueError, r"zero byte at offset 100000\b"),
    ("an empty key", lambda: crypto(b"abc", b""), ValueError, r"crypto\(\) key is empty"),
    ("an empty key, empty text", lambda: crypto(b"", b""), ValueError, r"key is empty"),
    ("an empty key, counted form", lambda: crypto_orvik(b"", bytearray()), ValueError, r"crypto_orvik\(\) key is empty"),
    ("an empty key for a Stream", lambda: Stream(memoryview(b"")), ValueError, r"Stream\(\) key is empty"),
    ("out shorter than data", lambda: Stream(b"k").transform_into(b"abc", bytearray(2)), ValueError,
     r"out holds 2 bytes, fewer than the 3"),
    ("a read-only out", lambda: Stream(b"k").transform_into(b"abc", b"xyz"), TypeError, r"out must be a writable"),
    ("a read-only view as out", lambda: Stream(b"k").transform_into(b"a", memoryview(bytearray(1)).toreadonly()),
     TypeError, r"out must be a writable"),
    ("a key missing", lambda: crypto(b"abc"), TypeError, r"takes exactly 2 arguments \(1 given\)"),
    # Keyword errors name the functions as the package presents them, not
    # by the private module they are compiled in.
    ("keywords", lambda: crypto_orvik(data=b"a", key=b"k"), TypeError,
     r"^orvikcrypto\.crypto_orvik\(\) takes no keyword arguments$"),
    ("keywords to the text form", lambda: crypto(b"a", key=b"k"), TypeError,
     r"^orvikcrypto\.crypto\(\) takes no keyword arguments$"),
    ("keywords for a Stream", lambda: Stream(key=b"k"), TypeError, r"^orvikcrypto\.Stream\(\) takes no keyword arguments$"),
    ("keywords to a Stream's method", lambda: Stream(b"k").transform(data=b"a"), TypeError,
     r"^orvikcrypto\.Stream\.transform\(\) takes no keyword arguments$"),
    ("keywords to a Stream's method with an out", lambda: Stream(b"k").transform_into(b"a", out=bytearray(1)),
     TypeError, r"^orvikcrypto\.Stream\.transform_into\(\) takes no keyword arguments$"),
    ("__init__ again on a live Stream", lambda: Stream(b"k").__init__(b"other key"), TypeError,
     r"__init__\(\) on a keyed Stream"),
    ("__init__ again with the same key", lambda: Stream(b"k").__init__(b"k"), TypeError, r"on a keyed Stream"),
    ("a Stream made by __new__ alone", lambda: Stream.__new__(Stream).transform(b"a"), ValueError,
     r"Stream has no key"),
    ("transform_into on a Stream made by __new__ alone",
     lambda: Stream.__new__(Stream).transform_into(b"a", bytearray(1)), ValueError, r"Stream has no key"),
]


@pytest.mark.parametrize("call, error, pattern", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_refused(call, error, pattern):
    with pytest.raises(error, match=pattern):
        call()


def test_a_refused_call_leaves_a_stream_where_it_was():
    stream, whole = Stream(b"k"), reference.transform(b"abcdef", b"k")
    assert stream.transform(b"abc") == whole[:3]
    with pytest.raises(ValueError):
        stream.transform_into(b"xyz", bytearray(1))
    with pytest.raises(TypeError):
        stream.__init__(b"k")  # neither re-keyed nor restarted
    assert stream.transform(b"def") == whole[3:]


def test_new_then_init_keys_a_stream_once():
    stream = Stream.__new__(Stream)
    stream.__init__(b"k")
    assert stream.transform(b"abcdef") == reference.transform(b"abcdef", b"k")
