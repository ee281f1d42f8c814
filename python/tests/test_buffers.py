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


def _optional(module):
    try:
        return __import__(module)
    except ImportError:
        return None


numpy = _optional("numpy")
_testbuffer = _optional("_testbuffer")  # CPython's own exporter of every layout, where installed


def _needs(module):
    return pytest.mark.skipif(module is None, reason="needs an exporter that is not installed")


# Each exporter words and types its own refusal of a strided layout
# (memoryview: BufferError; numpy: ValueError); every role refuses all of
# them alike.  Each maker gives a writable object whose memory is not one
# contiguous run, from the bytes it is given.
STRIDED = [
    pytest.param(lambda b: memoryview(bytearray(b) * 2)[::2], id="memoryview, every second byte"),
    pytest.param(lambda b: numpy.frombuffer(bytearray(b) * 2, numpy.uint8)[::2], id="numpy, every second byte",
                 marks=_needs(numpy)),
    pytest.param(lambda b: numpy.asfortranarray(numpy.frombuffer(bytearray(b) * 2, numpy.uint8).reshape(2, -1)),
                 id="numpy, Fortran order", marks=_needs(numpy)),
    pytest.param(lambda b: _testbuffer.ndarray(list(b) * 2, shape=[2 * len(b)], format="B",
                                               flags=_testbuffer.ND_WRITABLE)[::2],
                 id="_testbuffer, every second byte", marks=_needs(_testbuffer)),
    pytest.param(lambda b: _testbuffer.ndarray(list(b) * 2, shape=[2, len(b)], format="B",
                                               flags=_testbuffer.ND_WRITABLE | _testbuffer.ND_PIL),
                 id="_testbuffer, sub-offsets", marks=_needs(_testbuffer)),
]

ROLES = {
    # name: a call that passes `strided` in that role, and the role's name
    "crypto text": (lambda strided: orvikcrypto.crypto(strided, KEY), r"crypto\(\) text"),
    "crypto key": (lambda strided: orvikcrypto.crypto(DATA, strided), r"crypto\(\) key"),
    "crypto_orvik data": (lambda strided: orvikcrypto.crypto_orvik(strided, KEY), r"crypto_orvik\(\) data"),
    "Stream key": (lambda strided: orvikcrypto.Stream(strided), r"Stream\(\) key"),
    "transform data": (lambda strided: orvikcrypto.Stream(KEY).transform(strided), r"transform\(\) data"),
    "transform_into data": (lambda strided: orvikcrypto.Stream(KEY).transform_into(strided, bytearray(2 * len(DATA))),
                            r"transform_into\(\) data"),
    "transform_into out": (lambda strided: orvikcrypto.Stream(KEY).transform_into(DATA[:10], strided),
                           r"transform_into\(\) out"),
}


@pytest.mark.parametrize("make", STRIDED)
@pytest.mark.parametrize("call, role", ROLES.values(), ids=ROLES.keys())
def test_strided_buffers_are_refused_alike_whatever_the_exporter(make, call, role):
    strided = make(DATA)
    assert not memoryview(strided).c_contiguous  # the fixture's premise
    with pytest.raises(BufferError, match=role + r" must be one contiguous buffer, not a strided view"):
        call(strided)


def test_contiguous_arrays_of_any_shape_are_taken():
    # Refusing strided layouts must not refuse C-ordered ones that have them.
    if numpy is None:
        pytest.skip("needs numpy")
    data = numpy.frombuffer(DATA, numpy.uint8).reshape(2, -1)
    assert orvikcrypto.crypto_orvik(data, KEY) == EXPECTED
    out = numpy.zeros_like(data)
    orvikcrypto.Stream(KEY).transform_into(data, out)
    assert out.tobytes() == EXPECTED


def _closed_mmap():
    mapped = mmap.mmap(-1, len(DATA))
    mapped.close()
    return mapped


def _released_view():
    view = memoryview(bytearray(len(DATA)))
    view.release()
    return view


DEAD = {"closed mmap": _closed_mmap, "released memoryview": _released_view}

DEAD_ROLES = {
    # name: (the call, given the object; the argument its note names)
    "crypto_orvik data": (lambda dead: orvikcrypto.crypto_orvik(dead, KEY), "crypto_orvik() data"),
    "Stream key": (lambda dead: orvikcrypto.Stream(dead), "Stream() key"),
    "transform_into data": (lambda dead: orvikcrypto.Stream(KEY).transform_into(dead, bytearray(len(DATA))),
                            "transform_into() data"),
    "transform_into out": (lambda dead: orvikcrypto.Stream(KEY).transform_into(DATA, dead), "transform_into() out"),
    "crypto_many values, a list": (lambda dead: orvikcrypto.crypto_many([DATA, DATA, dead], KEY),
                                   "crypto_many() values[2]"),
    "crypto_orvik_many values, a generator": (
        lambda dead: orvikcrypto.crypto_orvik_many((value for value in [DATA] * 5000 + [dead]), KEY),
        "crypto_orvik_many() values[5000]"),
    "crypto_many key": (lambda dead: orvikcrypto.crypto_many([DATA], dead), "crypto_many() key"),
}


@pytest.mark.parametrize("make", DEAD.values(), ids=DEAD.keys())
@pytest.mark.parametrize("call, argument", DEAD_ROLES.values(), ids=DEAD_ROLES.keys())
def test_a_buffer_that_cannot_be_had_raises_its_own_error(make, call, argument):
    # What the object says when anyone asks for its buffer is what the
    # caller must see, not a complaint about its type or layout, so that
    # code catching that type still does; a note says which argument it was.
    with pytest.raises(Exception) as own:
        memoryview(make())
    with pytest.raises(own.type) as ours:
        call(make())
    assert type(ours.value) is own.type
    assert str(ours.value) == str(own.value)
    assert ours.value.__notes__ == [f"raised for {argument}"]
