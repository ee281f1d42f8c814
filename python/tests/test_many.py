# SPDX-License-Identifier: MIT
"""crypto_many() and crypto_orvik_many(): many values at once, each as its own call gives it."""

import io
import random

import pytest

import reference
from orvikcrypto import crypto, crypto_many, crypto_orvik, crypto_orvik_many


def values_of(count, seed, zero_free):
    rng = random.Random(seed)
    low = 1 if zero_free else 0
    # Lengths on both sides of the 64-byte keystream block and the 256-entry
    # table, so that one batch mixes short and long values.
    lengths = [0, 1, 7, 8, 9, 24, 63, 64, 65, 255, 256, 257, 300]
    return [bytes(rng.randrange(low, 256) for _ in range(lengths[n % len(lengths)] if n % 3 else rng.randrange(40)))
            for n in range(count)]


FORMS = {"list": list, "tuple": tuple, "generator": lambda values: (value for value in values)}
MANY = [(crypto_many, crypto, True), (crypto_orvik_many, crypto_orvik, False)]


@pytest.mark.parametrize("many, single, zero_free", MANY)
@pytest.mark.parametrize("form", FORMS.values(), ids=FORMS.keys())
@pytest.mark.parametrize("count", [0, 1, 7, 8, 9, 17, 4096, 4097])
def test_every_value_as_the_model_gives_it(many, single, zero_free, form, count):
    key = bytes(range(1, 40))
    values = values_of(count, count, zero_free)
    got = many(form(values), key)
    assert isinstance(got, list) and len(got) == count
    # The model for a sample (it is slow), the single call for every value.
    for n in range(0, count, max(1, count // 50)):
        assert got[n] == reference.transform(values[n], key), n
    assert got == [single(value, key) for value in values]


def test_any_iterable_of_any_bytes_like_values():
    key = b"k" * 300  # only 256 bytes count
    texts = [b"alpha", bytearray(b"beta"), memoryview(b"gamma delta"), b""]
    assert crypto_many(iter(texts), key) == [reference.transform(bytes(t), key[:256]) for t in texts]
    assert crypto_orvik_many((t for t in texts), key) == crypto_many(texts, key)
    assert crypto_many((), b"k") == []


def _records(data, size):
    # The readinto pattern: one buffer, refilled for every record.
    source, buffer = io.BytesIO(data), bytearray(size)
    while count := source.readinto(buffer):
        yield buffer if count == size else memoryview(buffer)[:count]


def _resized(data, size):
    # One bytearray given each record's bytes, and so resized between them.
    buffer = bytearray()
    for start in range(0, len(data), size):
        buffer[:] = data[start:start + size // 2 + start % size]
        yield buffer


def _refilled_view(data, size):
    # A read-only view of a buffer that changes under it.
    buffer = bytearray(size)
    view = memoryview(buffer).toreadonly()
    for start in range(0, len(data) - size + 1, size):
        buffer[:] = data[start:start + size]
        yield view


REUSED = {"readinto into one bytearray": _records, "one bytearray resized": _resized,
          "a read-only view of one bytearray": _refilled_view}


@pytest.mark.parametrize("many, single, zero_free", MANY)
@pytest.mark.parametrize("records", REUSED.values(), ids=REUSED.keys())
def test_a_generator_that_reuses_one_buffer_gives_every_record(many, single, zero_free, records):
    # Every value is read as it is taken: a buffer the generator changes
    # afterwards must not change a result already taken from it.
    rng = random.Random(29)
    size = 24
    data = bytes(rng.randrange(1 if zero_free else 0, 256) for _ in range(size * 5000 + 7))
    key = b"record key"
    copies = [bytes(record) for record in records(data, size)]
    assert len(set(copies)) == len(copies) > 4096  # more than a chunk, none alike: a repeat would show
    expected = [single(copy, key) for copy in copies]
    for n in range(0, len(copies), 500):
        assert expected[n] == reference.transform(copies[n], key), n
    assert many(records(data, size), key) == expected


def _failing(count):
    yield from [b"ok"] * count
    raise OSError("the source broke")


@pytest.mark.parametrize("call, error, pattern", [
    (lambda: crypto_many(_failing(5000), b"k"), OSError, r"^the source broke$"),
    (lambda: crypto_many((value for value in [b"ok", bytearray(b"a\0"), "str"]), b"k"), ValueError,
     r"^crypto_many\(\) values\[1\] has a zero byte at offset 1"),
    (lambda: crypto_many([b"ok", "str"], b"k"), TypeError, r"^crypto_many\(\) values\[1\] must be .*not str.*code page"),
    (lambda: crypto_many([b"ok"] * 5000 + [None], b"k"), TypeError,
     r"^crypto_many\(\) values\[5000\] must be a bytes-like object, not 'NoneType'$"),
    (lambda: crypto_many([b"ok", b"", b"ab\0c"], b"k"), ValueError,
     r"^crypto_many\(\) values\[2\] has a zero byte at offset 2, where the text form would end it"),
    (lambda: crypto_orvik_many([b"a", memoryview(b"abcd")[::2]], b"k"), BufferError,
     r"^crypto_orvik_many\(\) values\[1\] must be one contiguous buffer"),
    (lambda: crypto_many(5, b"k"), TypeError, r"^crypto_many\(\) values must be an iterable of bytes-like objects, not 'int'$"),
    (lambda: crypto_many([b"a"], b""), ValueError, r"^crypto_many\(\) key is empty"),
    (lambda: crypto_orvik_many([b"a"], "key"), TypeError, r"^crypto_orvik_many\(\) key must be .*code page"),
    (lambda: crypto_many([b"a"]), TypeError, r"takes exactly 2 arguments \(1 given\)"),
])
def test_refusals_are_the_single_calls_with_the_index(call, error, pattern):
    with pytest.raises(error, match=pattern):
        call()


def test_a_refused_value_leaves_the_others_unchanged():
    values = [bytearray(b"one"), bytearray(b"t\0o")]
    with pytest.raises(ValueError):
        crypto_many(values, b"k")
    assert values == [bytearray(b"one"), bytearray(b"t\0o")]
