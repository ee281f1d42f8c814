# SPDX-License-Identifier: MIT
"""An independent model of the transform for the tests to compare against.

Written from the description of RC4 (key schedule and output step) and of
the combine rule, in the plainest Python, sharing nothing with the C++ loops.
The RFC 6229 tests check it against published keystream.  The tool's
end-to-end test (cli/tests/tool_test.py) takes its expected bytes from it too.
"""


def keystream(key, length):
    """The first `length` RC4 keystream bytes for `key` (one byte or more)."""
    assert len(key) >= 1
    s = list(range(256))
    j = 0
    for n in range(256):
        j = (j + s[n] + key[n % len(key)]) % 256
        s[n], s[j] = s[j], s[n]
    out = bytearray()
    i = j = 0
    for _ in range(length):
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(s[(s[i] + s[j]) % 256])
    return bytes(out)


def combine(data, stream):
    """A data byte equal to its keystream byte is kept; any other is XORed with it."""
    return bytes(d if d == k else d ^ k for d, k in zip(data, stream))


def transform(data, key):
    return combine(data, keystream(key, len(data)))
