// SPDX-License-Identifier: MIT
// The body that both exported functions share.
#ifndef ORVIKCRYPTO_EXPORTS_TRANSFORM_CALL_H
#define ORVIKCRYPTO_EXPORTS_TRANSFORM_CALL_H

#include <cstddef>
#include <cstdint>
#include <limits>

#include "cipher/key_stream.h"
#include "cipher/schedule_key.h"
#include "cipher/transform.h"
#include "exports/result_buffer.h"

namespace orvik {

// Keys a fresh generator, transforms `length` bytes of `input` into a new
// Result buffer of length + 1 bytes closed by a zero, and hands the buffer
// over through `result` and the return value.  `measure` yields the length
// once the generator is keyed; it is only called for a usable key.
//
// A keyLength below 1 gives no key to schedule (an empty key could never
// fill the key table, which repeats it), and a buffer that cannot be had
// leaves nothing to return: both store and return null instead.
template <typename Byte, typename Measure>
Byte* transformCall(const void* input, Measure measure, const void* key, std::int32_t keyLength,
                    Byte** result) noexcept {
    static_assert(sizeof(Byte) == 1, "Result buffers are byte buffers");
    *result = nullptr;
    const MaybeScheduleKey scheduleKey =
        ScheduleKey::of(static_cast<const std::uint8_t*>(key), keyLength < 1 ? 0 : static_cast<std::size_t>(keyLength));
    if (!scheduleKey) {
        return nullptr;
    }
    KeyStream keyStream(*scheduleKey);
    const std::size_t length = measure();
    if (length == std::numeric_limits<std::size_t>::max()) {
        return nullptr;  // no room for the closing zero
    }
    std::uint8_t* buffer = allocateResultBuffer(length + 1);
    if (buffer == nullptr) {
        return nullptr;
    }
    transform(keyStream, static_cast<const std::uint8_t*>(input), buffer, length);
    buffer[length] = 0;
    *result = reinterpret_cast<Byte*>(buffer);
    return *result;
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_EXPORTS_TRANSFORM_CALL_H
