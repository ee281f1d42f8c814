# SPDX-License-Identifier: MIT
# The docstrings are the module's own, so that editors that read stubs show
# them too; tests/test_package.py checks that they stay the same.
"""The orvikcrypto transform: RC4 whose combine rule keeps non-zero bytes non-zero.

Byte for byte what the orvikcrypto module's two C functions give:

    import orvikcrypto
    cipher = orvikcrypto.crypto(b"attack at dawn", b"secret")
    assert orvikcrypto.crypto(cipher, b"secret") == b"attack at dawn"

crypto() is the text form: its input must hold no zero byte, and its output
never does.  crypto_orvik() takes any bytes.  Stream carries one keystream
across calls for data that comes in pieces.  Each call keys RC4 afresh from
the first 256 key bytes; encrypting and decrypting are the same call.

RC4 is a legacy cipher: use this to read and write data already kept this
way, not to protect new data.
"""

from collections.abc import Iterable
from typing import final

from _typeshed import ReadableBuffer, WriteableBuffer

__version__: str

def crypto(text: ReadableBuffer, key: ReadableBuffer, /) -> bytes:
    """Encrypt or decrypt a text, as the C function crypto() does.

    text and key are bytes-like.  The result has text's length and holds no
    zero byte, and crypto(crypto(text, key), key) == text.  A zero byte in
    text raises ValueError naming its offset (the C function would end the
    text there); a str raises TypeError: encode it with the hosts' code page.
    Only the first 256 key bytes count; an empty key raises ValueError.
    """

def crypto_orvik(data: ReadableBuffer, key: ReadableBuffer, /) -> bytes:
    """Encrypt or decrypt any bytes, as the C function cryptoOrvik() does.

    data and key are bytes-like; data may hold zero bytes.  A data byte
    equal to its keystream byte is kept, any other is XORed with it.  A zero
    data byte comes out as its keystream byte, which a second call keeps:
    the call undoes itself only on data without zero bytes.  Only the first
    256 key bytes count; an empty key raises ValueError.
    """

def crypto_many(values: Iterable[ReadableBuffer], key: ReadableBuffer, /) -> list[bytes]:
    """crypto(value, key) for every value of values, as a list.

    values is an iterable of bytes-like objects.  Each comes out exactly as
    its own crypto() call gives it, but the key's keystream is drawn once
    for many values, with the GIL released: much faster than a loop for
    many short values.  Each value is read as it is taken, so a generator
    may refill one buffer for every value.  A value crypto() would refuse
    raises the same error, naming its index (values[3]); nothing is returned
    then.
    """

def crypto_orvik_many(values: Iterable[ReadableBuffer], key: ReadableBuffer, /) -> list[bytes]:
    """crypto_orvik(value, key) for every value of values, as a list.

    As crypto_many(), for values that may hold zero bytes.
    """

@final
class Stream:
    """One keystream across any number of calls.

    crypto() and crypto_orvik() key a fresh generator on every call; a Stream
    keys one from key and keeps it, so that a message can be transformed in
    pieces without holding all of it.  Only the first 256 key bytes count; an
    empty key raises ValueError.  A Stream is keyed once: __init__ again
    raises TypeError.  Threads may share a Stream: each call takes one
    unbroken run of the keystream, in whatever order the calls arrive.
    """

    def __init__(self, key: ReadableBuffer, /) -> None: ...
    def transform(self, data: ReadableBuffer, /) -> bytes:
        """Transform the next len(data) bytes of the message and return them.

        The keystream continues where the previous call stopped, so a message
        fed in pieces of any sizes comes out as crypto_orvik() gives it whole.
        Zero bytes are transformed like any other.
        """

    def transform_into(self, data: ReadableBuffer, out: WriteableBuffer, /) -> int:
        """Transform the next len(data) bytes of the message into out.

        Writes len(data) bytes to the start of out, a writable bytes-like object
        at least that long, and returns that count.  data and out may be the
        same buffer, which transforms it in place.
        """
