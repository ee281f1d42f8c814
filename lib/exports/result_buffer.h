// SPDX-License-Identifier: MIT
// The one heap block each call hands to its caller.
#ifndef ORVIKCRYPTO_EXPORTS_RESULT_BUFFER_H
#define ORVIKCRYPTO_EXPORTS_RESULT_BUFFER_H

#include <cstddef>
#include <cstdint>

namespace orvik {

// A block of `size` bytes from the global operator new of the runtime the
// module is linked against, so that the host can release it through that
// runtime's operator delete.  Returns nullptr when no block can be had; it
// never throws.
std::uint8_t* allocateResultBuffer(std::size_t size) noexcept;

}  // namespace orvik

#endif  // ORVIKCRYPTO_EXPORTS_RESULT_BUFFER_H
