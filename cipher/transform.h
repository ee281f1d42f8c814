// transform: runs a keyed generator over a buffer, one keystream byte per
// data byte, from the generator's current position.
#ifndef ORVIKCRYPTO_CIPHER_TRANSFORM_H
#define ORVIKCRYPTO_CIPHER_TRANSFORM_H

#include <cstddef>
#include <cstdint>

#include "cipher/combine_byte.h"
#include "cipher/key_stream.h"

namespace orvik {

// Writes combineByte(input[p], next keystream byte) to output[p] for p in
// [0, length).  input and output may be the same buffer, but must not
// otherwise overlap.
inline void transform(KeyStream& keyStream, const std::uint8_t* input, std::uint8_t* output,
                      std::size_t length) noexcept {
    for (std::size_t p = 0; p < length; ++p) {
        output[p] = combineByte(input[p], keyStream.nextByte());
    }
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_TRANSFORM_H
