// SPDX-License-Identifier: MIT
// Small helpers for writing byte strings in tests.
#ifndef ORVIKCRYPTO_TESTS_BYTES_H
#define ORVIKCRYPTO_TESTS_BYTES_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// Reads two digits a byte, high half first: "4b" gives 4 * 16 + 11 = 75. Either letter case is
// taken, an empty string gives no bytes, and anything else throws, spaces included.
inline Bytes fromHex(const std::string& hex) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw std::invalid_argument("not a hex digit");
    };
    // Checked before the loop, which reads digits in pairs and would drop a last single one
    // unnoticed.
    if (hex.size() % 2 != 0) throw std::invalid_argument("odd number of hex digits");
    Bytes out(hex.size() / 2);
    for (std::size_t n = 0; n < out.size(); ++n) {
        out[n] = static_cast<std::uint8_t>(nibble(hex[2 * n]) * 16 + nibble(hex[2 * n + 1]));
    }
    return out;
}

// One byte for each char, zeros inside the string included and no terminator added.
inline Bytes fromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Writes two lower-case digits a byte, so 0x0a gives "0a". Text compared with this must be lower
// case as well.
inline std::string toHex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Zero times, or an empty part, gives an empty result.
inline Bytes repeat(const Bytes& part, std::size_t times) {
    Bytes out;
    for (std::size_t n = 0; n < times; ++n) out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline bool containsZero(const Bytes& bytes) {
    for (std::uint8_t b : bytes) {
        if (b == 0) return true;
    }
    return false;
}

}  // namespace testing_support

#endif  // ORVIKCRYPTO_TESTS_BYTES_H
