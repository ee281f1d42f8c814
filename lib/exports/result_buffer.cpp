// SPDX-License-Identifier: MIT
#include "exports/result_buffer.h"

#include <new>

namespace orvik {

std::uint8_t* allocateResultBuffer(std::size_t size) noexcept {
    // The nothrow form: a failed allocation must reach a C host as NULL, not
    // as an exception unwinding through frames that cannot handle it.
    return static_cast<std::uint8_t*>(::operator new(size, std::nothrow));
}

}  // namespace orvik
