# SPDX-License-Identifier: MIT
"""Every entry point against the reference model, over one table of cases.

Each case names what it exercises; each subject is one way into the module
that must give the same bytes: the two functions, a Stream in one call, in
pieces, and in place.
"""

import functools
import random

import pytest

import orvikcrypto
import reference


def _random_bytes(seed, length, avoid_zero=False):
    rng = random.Random(seed)
    low = 1 if avoid_zero else 0
    return bytes(rng.randrange(low, 256) for _ in range(length))


def _with_equal_bytes(key, length, positions):
    """Random zero-free data whose bytes at `positions` equal their keystream byte, and no others do."""
    stream = reference.keystream(key, length)
    data = bytearray(_random_bytes(len(key) * 7919 + length, length, avoid_zero=True))
    for p in range(length):
        if p in positions:
            data[p] = stream[p]
        elif data[p] == stream[p]:
            data[p] = data[p] % 255 + 1
    equal = [p for p in range(length) if data[p] == stream[p]]
    assert equal == sorted(positions), "fixture: the equal bytes are where the case says"
    assert 0 not in data and 0 not in [stream[p] for p in positions]
    return bytes(data)


def _zeros_over_a_zero_keystream_byte(key, length):
    """Zero bytes, among them one whose keystream byte is zero too (it stays zero)."""
    stream = reference.keystream(key, length)
    assert 0 in stream, "fixture: the key puts a zero in the keystream"
    data = bytearray(_random_bytes(5, length))
    data[stream.index(0)] = 0
    data[0] = data[length // 2] = 0
    return bytes(data)


KEY_300 = _random_bytes(300, 300)

CASES = [
    # (what it exercises, data, key)
    ("empty data", b"", b"key"),
    ("one byte", b"A", b"key"),
    ("shortest key", _random_bytes(1, 300, avoid_zero=True), b"\x9d"),
    ("key of 256 bytes", _random_bytes(2, 300, avoid_zero=True), _random_bytes(256, 256)),
    ("key of 257 bytes: byte 256 takes no part", _random_bytes(3, 300, avoid_zero=True), _random_bytes(257, 257)),
    ("key of 300 bytes", _random_bytes(4, 300, avoid_zero=True), KEY_300),
    ("key bytes from 0x80 up count as 128-255", _random_bytes(6, 100, avoid_zero=True), bytes(range(0x80, 0x100))),
    ("data bytes equal to their keystream byte, at block edges too",
     _with_equal_bytes(b"equal", 200, {0, 5, 7, 8, 15, 16, 63, 64, 65, 199}), b"equal"),
    ("zero bytes, one over a zero keystream byte", _zeros_over_a_zero_keystream_byte(b"Key", 1024), b"Key"),
    ("all zero bytes: the keystream itself", bytes(777), b"\x00"),
    ("random bytes, zeros among them", _random_bytes(11, 3000), b"any bytes"),
] + [
    # The loops work in 8-step asm blocks and 16- and 64-byte combines;
    # 8192 bytes is where the GIL starts being released.
    (f"{n} bytes", _random_bytes(n, n, avoid_zero=True), b"lengths")
    for n in (7, 8, 9, 15, 16, 17, 63, 64, 65, 255, 256, 257, 1000, 8191, 8192, 70001)
]


def _pieces(data, size):
    return [data[start:start + size] for start in range(0, len(data), size)]


def _stream_in_pieces(data, key):
    stream = orvikcrypto.Stream(key)
    return b"".join(stream.transform(piece) for piece in _pieces(data, 7))


def _stream_in_place(data, key):
    buffer = bytearray(data)
    assert orvikcrypto.Stream(key).transform_into(buffer, buffer) == len(data)
    return bytes(buffer)


SUBJECTS = {
    "crypto": orvikcrypto.crypto,
    "crypto_orvik": orvikcrypto.crypto_orvik,
    "Stream.transform": lambda data, key: orvikcrypto.Stream(key).transform(data),
    "Stream in pieces of 7": _stream_in_pieces,
    "Stream.transform_into in place": _stream_in_place,
}


# crypto() takes only the cases without zero bytes.
PAIRS = [(n, subject) for n, (_, data, _) in enumerate(CASES) for subject in SUBJECTS
         if not (subject == "crypto" and 0 in data)]


@functools.lru_cache(maxsize=None)
def _expected(n):
    _, data, key = CASES[n]
    return reference.transform(data, key)


@pytest.mark.parametrize("n, subject", PAIRS, ids=[f"{CASES[n][0]}, {subject}" for n, subject in PAIRS])
def test_matches_the_reference_model(n, subject):
    _, data, key = CASES[n]
    assert SUBJECTS[subject](data, key) == _expected(n)


def test_bytes_equal_to_their_keystream_byte_are_kept():
    # What a plain RC4 XOR gets wrong: it would write zero there.
    key, positions = b"equal", {3, 64, 120}
    data = _with_equal_bytes(key, 128, positions)
    for out in (orvikcrypto.crypto(data, key), orvikcrypto.crypto_orvik(data, key)):
        assert [out[p] for p in sorted(positions)] == [data[p] for p in sorted(positions)]
        assert 0 not in out
        assert orvikcrypto.crypto(out, key) == data


def test_zero_bytes_in_the_counted_form():
    key = b"Key"
    data = _zeros_over_a_zero_keystream_byte(key, 1024)
    stream = reference.keystream(key, len(data))
    out = orvikcrypto.crypto_orvik(data, key)
    zeros = [p for p in range(len(data)) if data[p] == 0]
    # A zero byte becomes its keystream byte, so stays zero only over a zero one.
    assert [out[p] for p in zeros] == [stream[p] for p in zeros]
    assert any(out[p] == 0 for p in zeros)


def test_only_the_first_256_key_bytes_count():
    data = _random_bytes(9, 500)
    expected = reference.transform(data, KEY_300[:256])
    changed_tail = KEY_300[:256] + bytes(b ^ 0xFF for b in KEY_300[256:])
    assert orvikcrypto.crypto_orvik(data, KEY_300) == expected
    assert orvikcrypto.crypto_orvik(data, changed_tail) == expected
    assert orvikcrypto.Stream(changed_tail).transform(data) == expected
    # ... and the first 256 all do: a change at byte 255 changes the output.
    assert orvikcrypto.crypto_orvik(data, KEY_300[:255] + bytes([KEY_300[255] ^ 1])) != expected


def test_a_key_and_the_same_key_twice_over_agree():
    data = _random_bytes(10, 300, avoid_zero=True)
    assert orvikcrypto.crypto(data, b"abc") == orvikcrypto.crypto(data, b"abcabc")


def test_text_form_round_trips_and_stays_a_text():
    for length in (1, 16, 64, 9000):
        text = _random_bytes(length, length, avoid_zero=True)
        cipher = orvikcrypto.crypto(text, b"round trip")
        assert len(cipher) == len(text) and 0 not in cipher
        assert orvikcrypto.crypto(cipher, b"round trip") == text


def test_rfc6229_keystream(rfc6229_rows):
    # A zero byte becomes its keystream byte, so crypto_orvik over zeros is
    # the keystream; a Stream must give it too, cut at the vector's offset.
    by_key = {}
    for key, offset, expected in rfc6229_rows:
        by_key.setdefault(key, []).append((offset, expected))
    for key, rows in by_key.items():
        end = max(offset for offset, _ in rows) + 16
        whole = orvikcrypto.crypto_orvik(bytes(end), key)
        for offset, expected in rows:
            assert whole[offset:offset + 16] == expected, (key.hex(), offset)
            stream = orvikcrypto.Stream(key)
            stream.transform(bytes(offset))
            assert stream.transform(bytes(16)) == expected, (key.hex(), offset)


def test_the_reference_model_gives_rfc6229_keystream(rfc6229_rows):
    for key, offset, expected in rfc6229_rows:
        assert reference.keystream(key, offset + 16)[offset:] == expected, (key.hex(), offset)
