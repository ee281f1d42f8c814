// SPDX-License-Identifier: MIT
// transformMessage: one message, as one call of the exports transforms it,
// for callers that own the output (the tool's records, the Python package,
// the database extensions).
#ifndef ORVIKCRYPTO_CIPHER_TRANSFORM_MESSAGE_H
#define ORVIKCRYPTO_CIPHER_TRANSFORM_MESSAGE_H

#include <cstddef>
#include <cstdint>

#include "cipher/key_stream.h"
#include "cipher/schedule_key.h"
#include "cipher/transform.h"

namespace orvik {

// A fresh generator keyed from `key`, run over input[0 .. length) into
// output, and wiped on the way out; no Result buffer and no closing zero.
// The key cannot be empty: a ScheduleKey never is (cipher/schedule_key.h),
// and the caller has said what an empty one gives before it got here.
// input and output are the same buffer or do not overlap.  Allocates
// nothing and throws nothing.
inline void transformMessage(const std::uint8_t* input, std::size_t length, ScheduleKey key,
                             std::uint8_t* output) noexcept {
    KeyStream keyStream(key);
    transform(keyStream, input, output, length);
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_TRANSFORM_MESSAGE_H
