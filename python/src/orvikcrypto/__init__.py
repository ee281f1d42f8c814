# SPDX-License-Identifier: MIT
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

from orvikcrypto._orvikcrypto import Stream, __version__, crypto, crypto_many, crypto_orvik, crypto_orvik_many

__all__ = ["Stream", "crypto", "crypto_many", "crypto_orvik", "crypto_orvik_many", "__version__"]
