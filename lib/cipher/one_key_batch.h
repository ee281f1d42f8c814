// SPDX-License-Identifier: MIT
// transformOneKey: the batch path of cipher/batch.h for messages that all
// have one key, over one shared keystream (cipher/shared_keystream.h).
#ifndef ORVIKCRYPTO_CIPHER_ONE_KEY_BATCH_H
#define ORVIKCRYPTO_CIPHER_ONE_KEY_BATCH_H

#include <cstddef>
#include <cstdint>

#include "cipher/batch_message.h"
#include "cipher/shared_keystream.h"
#include "cipher/transform_message.h"

namespace orvik {

// Transforms at(0), ..., at(count - 1) (see BatchMessage), every one of
// which carries the same key bytes, each byte for byte as its own
// cryptoOrvik() call would.  The generator and the keystream live in this
// frame and are wiped before it returns.  Allocates nothing and throws
// nothing, provided at() does not.
template <typename MessageAt>
void transformOneKey(const MessageAt& at, std::size_t count) noexcept {
    std::uint8_t drawn[kSharedKeystreamLength];
    SharedKeystream keystream(drawn);  // keyed on the first message that needs it
    for (std::size_t n = 0; n < count; ++n) {
        const BatchMessage message = at(n);
        if (message.length > kSharedKeystreamLength) {
            transformMessage(message.input, message.length, message.key, message.output);
            continue;
        }
        keystream.combine(message.input, message.length, message.key, message.output);
    }
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_ONE_KEY_BATCH_H
