// SPDX-License-Identifier: MIT
// combineBytes: combineByte over a run of bytes and their keystream.
#ifndef ORVIKCRYPTO_CIPHER_COMBINE_BYTES_H
#define ORVIKCRYPTO_CIPHER_COMBINE_BYTES_H

#include <cstddef>
#include <cstdint>

namespace orvik {

// output[p] = combineByte(input[p], keystream[p]) for p in [0, count).
// Branch-free, so that the compiler vectorises it: x == 0 exactly where the
// data byte equals its keystream byte, and there the data byte is kept.
// input and output may be the same buffer.
inline void combineBytes(const std::uint8_t* input, const std::uint8_t* keystream, std::uint8_t* output,
                         std::size_t count) noexcept {
    for (std::size_t p = 0; p < count; ++p) {
        const auto x = static_cast<std::uint8_t>(input[p] ^ keystream[p]);
        output[p] = static_cast<std::uint8_t>(x | (input[p] & -static_cast<int>(x == 0)));
    }
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_COMBINE_BYTES_H
