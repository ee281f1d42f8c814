# SPDX-License-Identifier: MIT
"""Every kind of bytes-like object, in every argument that takes one."""

import array
import ctypes
import mmap

import pytest

import orvikcrypto
import reference

DATA = bytes(range(1, 256)) * 2  # no zero byte, so crypto() takes it too
KEY = b"\x01\x80\xffbuffer keys"  # even, for the 16-bit array
EXPECTED = reference.transform(DATA, KEY)


def _mmap_of(data):
    mapped = mmap.mmap(-1, len(data))
    mapped.write(data)
    return mapped


READABLE = {
    # name: makes an object whose bytes are the given ones
    "bytes": bytes,
    "bytearray": bytearray,
    "memoryview": lambda b: memoryview(b),
    "read-only memoryview of a bytearray": lambda b: memoryview(bytearray(b)).toreadonly(),
    "memoryview slice that starts inside its buffer": lambda b: memoryview(b"\x00\x00\x00" + b)[3:],
    "array of unsigned bytes": lambda b: array.array("B", b),
    "array of 16-bit items, read as raw bytes": lambda b: array.array("H", b),
    "memoryview cast to 2-D": lambda b: memoryview(b).cast("B", [2, len(b) // 2]),
    "mmap": _mmap_of,
    "ctypes array": lambda b: (ctypes.c_ubyte * len(b)).from_buffer_copy(b),
}

WRITABLE = {
    "bytearray": lambda n: bytearray(n),
    "memoryview of a bytearray": lambda n: memoryview(bytearray(n)),
    "memoryview slice that starts inside its buffer": lambda n: memoryview(bytearray(n + 5))[5:],
    "array of unsigned bytes": lambda n: array.array("B", bytes(n)),
    "mmap": lambda n: mmap.mmap(-1, n),
    "ctypes array": lambda n: (ctypes.c_ubyte * n)(),
}


@pytest.mark.parametrize("make", READABLE.values(), ids=READABLE.keys())
def test_readable_buffers_as_data_and_key(make):
    assert orvikcrypto.crypto(make(DATA), make(KEY)) == EXPECTED
    assert orvikcrypto.crypto_orvik(make(DATA), make(KEY)) == EXPECTED
    assert orvikcrypto.Stream(make(KEY)).transform(make(DATA)) == EXPECTED
    out = bytearray(len(DATA))
    orvikcrypto.Stream(make(KEY)).transform_into(make(DATA), out)
    assert out == EXPECTED


@pytest.mark.parametrize("make", WRITABLE.values(), ids=WRITABLE.keys())
def test_writable_buffers_as_out(make):
    out = make(len(DATA))
    assert orvikcrypto.Stream(KEY).transform_into(DATA, out) == len(DATA)
    assert bytes(memoryview(out).cast("B")) == EXPECTED


def test_non_contiguous_views_are_refused():
    every_second = memoryview(DATA)[::2]
    with pytest.raises(BufferError, match="contiguous"):
        orvikcrypto.crypto_orvik(every_second, KEY)
    with pytest.raises(BufferError, match="contiguous"):
        orvikcrypto.crypto(DATA, every_second)
    with pytest.raises(BufferError, match="contiguous"):
        orvikcrypto.Stream(KEY).transform(every_second)
    with pytest.raises(TypeError, match="writable, contiguous"):
        orvikcrypto.Stream(KEY).transform_into(DATA[:10], memoryview(bytearray(40))[::2])
