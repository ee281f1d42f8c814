// SPDX-License-Identifier: MIT
// smallerOf: the smaller of two sizes, for the cipher's loops.
#ifndef ORVIKCRYPTO_CIPHER_SMALLER_OF_H
#define ORVIKCRYPTO_CIPHER_SMALLER_OF_H

#include <cstddef>

namespace orvik {

// Not std::min: libstdc++ declares std with default visibility, so at -O0,
// where Clang emits the instance instead of inlining it, it became a third
// symbol in the module's table.  Ours is hidden like every inline of ours.
inline std::size_t smallerOf(std::size_t a, std::size_t b) noexcept { return a < b ? a : b; }

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_SMALLER_OF_H
