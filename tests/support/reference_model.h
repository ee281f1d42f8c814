// SPDX-License-Identifier: MIT
// A deliberately plain model of the transform, written from the textbook
// description of RC4 and kept apart from the library's code: byte arrays,
// explicit modulo, the key used directly instead of a repeated key table.
// The library is tested against it; it is itself tested against RFC 6229 and
// OpenSSL (reference_model_test.cpp).
#ifndef ORVIKCRYPTO_TESTS_REFERENCE_MODEL_H
#define ORVIKCRYPTO_TESTS_REFERENCE_MODEL_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace model {

using Bytes = std::vector<std::uint8_t>;

// The permutation the RC4 key schedule leaves for `key` (non-empty).  Only
// the first 256 key bytes take part.
inline Bytes keySchedule(const Bytes& key) {
    Bytes s(256);
    for (unsigned v = 0; v < 256; ++v) s[v] = static_cast<unsigned char>(v);
    const std::size_t used = key.size() < 256 ? key.size() : 256;
    unsigned j = 0;
    for (unsigned v = 0; v < 256; ++v) {
        j = (j + s[v] + key[v % used]) % 256;
        unsigned char t = s[v];
        s[v] = s[j];
        s[j] = t;
    }
    return s;
}

// The first `count` bytes of the RC4 keystream for `key` (non-empty).
inline Bytes keystream(const Bytes& key, std::size_t count) {
    Bytes s = keySchedule(key);
    Bytes out(count);
    unsigned i = 0, j = 0;
    for (std::size_t p = 0; p < count; ++p) {
        i = (i + 1) % 256;
        j = (j + s[i]) % 256;
        unsigned char t = s[i];
        s[i] = s[j];
        s[j] = t;
        out[p] = s[(s[i] + s[j]) % 256];
    }
    return out;
}

// The combine rule: an input byte equal to its keystream byte is kept.
inline std::uint8_t combine(std::uint8_t input, std::uint8_t k) {
    if (input == k) return input;
    return static_cast<std::uint8_t>(input ^ k);
}

inline Bytes transform(const Bytes& data, const Bytes& key) {
    const Bytes k = keystream(key, data.size());
    Bytes out(data.size());
    for (std::size_t p = 0; p < data.size(); ++p) out[p] = combine(data[p], k[p]);
    return out;
}

}  // namespace model

#endif  // ORVIKCRYPTO_TESTS_REFERENCE_MODEL_H
