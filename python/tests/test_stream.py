# SPDX-License-Identifier: MIT
"""Stream: one keystream however the message is cut, and transform_into's buffers."""

import random

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import orvikcrypto
import reference

KEY = b"stream key"
MESSAGE = bytes(random.Random(15).randrange(256) for _ in range(20000))
EXPECTED = reference.transform(MESSAGE, KEY)

CUTS = [
    # (what it exercises, piece sizes, repeated until the message is used up)
    ("one byte at a time", [1]),
    ("pieces that end inside an 8-step block", [3, 5]),
    ("16- and 64-byte combines cut unevenly", [15, 17, 63, 65]),
    ("empty pieces between", [0, 100, 0, 1]),
    ("a large piece, released GIL, between small ones", [1, 9000, 7]),
    ("one piece", [len(MESSAGE)]),
]


def _cut(data, sizes):
    pieces, start, n = [], 0, 0
    while start < len(data):
        size = sizes[n % len(sizes)]
        pieces.append(data[start:start + size])
        start += size
        n += 1
    return pieces


@pytest.mark.parametrize("sizes", [cut[1] for cut in CUTS], ids=[cut[0] for cut in CUTS])
def test_pieces_give_the_whole_message(sizes):
    pieces = _cut(MESSAGE, sizes)
    by_transform = orvikcrypto.Stream(KEY)
    assert b"".join(by_transform.transform(piece) for piece in pieces) == EXPECTED

    into = orvikcrypto.Stream(KEY)
    out = bytearray(len(MESSAGE))
    start = 0
    for piece in pieces:
        assert into.transform_into(piece, memoryview(out)[start:]) == len(piece)
        start += len(piece)
    assert out == EXPECTED


@settings(max_examples=150, deadline=None)
@given(data=st.binary(max_size=700), key=st.binary(min_size=1, max_size=300),
       cuts=st.lists(st.integers(min_value=0, max_value=700), max_size=12))
def test_any_cut_of_any_message(data, key, cuts):
    bounds = sorted({min(c, len(data)) for c in cuts} | {0, len(data)})
    stream = orvikcrypto.Stream(key)
    out = b"".join(stream.transform(data[a:b]) for a, b in zip(bounds, bounds[1:]))
    expected = reference.transform(data, key)
    assert out == expected
    assert orvikcrypto.crypto_orvik(data, key) == expected


@settings(max_examples=100, deadline=None)
@given(text=st.binary(max_size=300).map(lambda b: b.replace(b"\0", b"\1")), key=st.binary(min_size=1, max_size=40))
def test_text_form_round_trips(text, key):
    cipher = orvikcrypto.crypto(text, key)
    assert cipher == reference.transform(text, key)
    assert 0 not in cipher
    assert orvikcrypto.crypto(cipher, key) == text


def test_transform_into_writes_only_the_front_of_a_longer_out():
    out = bytearray(b"\xaa" * 40)
    assert orvikcrypto.Stream(KEY).transform_into(MESSAGE[:30], out) == 30
    assert out[:30] == EXPECTED[:30] and out[30:] == b"\xaa" * 10


@pytest.mark.parametrize("shift", [1, 7, 64, -1, -9, -100])
@pytest.mark.parametrize("length", [100, 9000])
def test_transform_into_overlapping_views_of_one_buffer(shift, length):
    # data and out a few bytes apart in one bytearray: the result must be
    # what it would be with the two apart.
    room = abs(shift)
    buffer = bytearray(room) + bytearray(MESSAGE[:length]) + bytearray(room)
    view = memoryview(buffer)
    data = view[room:room + length]
    out = view[room + shift:room + shift + length]
    orvikcrypto.Stream(KEY).transform_into(data, out)
    assert bytes(buffer[room + shift:room + shift + length]) == EXPECTED[:length]


def test_a_stream_goes_on_from_where_the_previous_call_stopped():
    stream = orvikcrypto.Stream(KEY)
    first = stream.transform(MESSAGE[:10])
    second = stream.transform(MESSAGE[:10])
    assert first == EXPECTED[:10]
    assert second == reference.combine(MESSAGE[:10], reference.keystream(KEY, 20)[10:])
