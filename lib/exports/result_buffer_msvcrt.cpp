// SPDX-License-Identifier: MIT
// The Windows Result buffer: a block from MSVCRT.dll's global operator new,
// the one existing hosts release with MSVCRT.dll's operator delete.
#include "exports/msvcrt_new.h"
#include "exports/result_buffer.h"

namespace orvik {

std::uint8_t* allocateResultBuffer(std::size_t size) noexcept {
    return static_cast<std::uint8_t*>(msvcrtOperatorNew(size));
}

}  // namespace orvik
