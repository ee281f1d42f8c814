// SPDX-License-Identifier: MIT
// transformBatch: many independent messages, each transformed exactly as
// its own cryptoOrvik() call would.  With one key for all of them the batch
// shares one keystream (cipher/one_key_batch.h); with a key per message
// each message is keyed afresh, as its own call would key it.
#ifndef ORVIKCRYPTO_CIPHER_BATCH_H
#define ORVIKCRYPTO_CIPHER_BATCH_H

#include <cstddef>

#include "cipher/batch_message.h"
#include "cipher/one_key_batch.h"
#include "cipher/transform_message.h"

namespace orvik {

// Transforms at(0), ..., at(count - 1) (see BatchMessage), each with a key
// of its own and a generator of its own, one message after the other.
// Allocates nothing and throws nothing, provided at() does not.
template <typename MessageAt>
void transformKeyEach(const MessageAt& at, std::size_t count) noexcept {
    for (std::size_t n = 0; n < count; ++n) {
        const BatchMessage message = at(n);
        transformMessage(message.input, message.length, message.key, message.output);
    }
}

// Transforms at(0), ..., at(count - 1), each byte for byte as its own
// cryptoOrvik() call would.  With sharedKey every message must carry the
// key of the first (the same bytes).  Allocates nothing and throws nothing,
// provided at() does not.
template <typename MessageAt>
void transformBatch(const MessageAt& at, std::size_t count, bool sharedKey) noexcept {
    if (sharedKey) {
        transformOneKey(at, count);
    } else {
        transformKeyEach(at, count);
    }
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_BATCH_H
