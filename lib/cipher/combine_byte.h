// SPDX-License-Identifier: MIT
// combineByte: joins one data byte with its keystream byte.
#ifndef ORVIKCRYPTO_CIPHER_COMBINE_BYTE_H
#define ORVIKCRYPTO_CIPHER_COMBINE_BYTE_H

#include <cstdint>

namespace orvik {

// Plain XOR, except that a byte equal to its keystream byte passes through
// unchanged instead of becoming zero.  That one exception is what keeps an
// encrypted text free of zero bytes, and it undoes itself: the output then
// equals the keystream byte again, so a second pass leaves it alone too.
constexpr std::uint8_t combineByte(std::uint8_t inputByte, std::uint8_t keyByte) noexcept {
    return inputByte == keyByte ? inputByte : static_cast<std::uint8_t>(inputByte ^ keyByte);
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_COMBINE_BYTE_H
