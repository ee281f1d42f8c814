// SPDX-License-Identifier: MIT
// BatchMessage: one message of a batch (cipher/batch.h).
#ifndef ORVIKCRYPTO_CIPHER_BATCH_MESSAGE_H
#define ORVIKCRYPTO_CIPHER_BATCH_MESSAGE_H

#include <cstddef>
#include <cstdint>

#include "cipher/schedule_key.h"

namespace orvik {

// input[0 .. length) is transformed into output[0 .. length) with a
// generator keyed from key.  input and output are the same buffer or do not
// overlap, and no message's output overlaps another message's input or
// output.
struct BatchMessage {
    const std::uint8_t* input;
    std::uint8_t* output;
    std::size_t length;
    ScheduleKey key;
};

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_BATCH_MESSAGE_H
