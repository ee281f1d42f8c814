// SPDX-License-Identifier: MIT
// transform: runs a keyed generator over a buffer, one keystream byte per
// data byte, from the generator's current position, with the fastest loop
// this target builds: cipher/x86_64/transform.h or cipher/i386/transform.h
// where cipher/assembly_loops.h says so, cipher/transform_portable.h
// everywhere else.
#ifndef ORVIKCRYPTO_CIPHER_TRANSFORM_H
#define ORVIKCRYPTO_CIPHER_TRANSFORM_H

#include <cstddef>
#include <cstdint>

#include "cipher/assembly_loops.h"
#include "cipher/i386/transform.h"
#include "cipher/key_stream.h"
#include "cipher/transform_portable.h"
#include "cipher/x86_64/transform.h"

namespace orvik {

// Writes combineByte(input[p], next keystream byte) to output[p] for p in
// [0, length), moving the generator on by `length` bytes.  input and output
// may be the same buffer, but must not otherwise overlap.
inline void transform(KeyStream& keyStream, const std::uint8_t* input, std::uint8_t* output,
                      std::size_t length) noexcept {
#if defined(ORVIKCRYPTO_HAVE_X86_64_LOOP)
    transformX86_64(keyStream, input, output, length);
#elif defined(ORVIKCRYPTO_HAVE_I386_LOOP)
    transformI386(keyStream, input, output, length);
#else
    transformPortable(keyStream, input, output, length);
#endif
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_TRANSFORM_H
