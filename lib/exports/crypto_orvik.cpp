// SPDX-License-Identifier: MIT
// cryptoOrvik: the transform for buffers with a byte count.
#include <cstddef>

#include "exports/transform_call.h"
#include "orvikcrypto.h"

extern "C" ORVIKCRYPTO_API unsigned char* ORVIKCRYPTO_CALL cryptoOrvik(
    const void* data, std::int32_t length, const void* key, std::int32_t keyLength,
    unsigned char** result) ORVIKCRYPTO_NOEXCEPT {
    // A length below 1 transforms nothing and still hands back the closing
    // zero; widening to size_t here keeps length + 1 from overflowing.
    const std::size_t count = length < 1 ? 0 : static_cast<std::size_t>(length);
    return orvik::transformCall(data, [count] { return count; }, key, keyLength, result);
}
