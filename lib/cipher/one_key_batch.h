// SPDX-License-Identifier: MIT
// transformOneKey: the batch path of cipher/batch.h for messages that all
// have one key.
#ifndef ORVIKCRYPTO_CIPHER_ONE_KEY_BATCH_H
#define ORVIKCRYPTO_CIPHER_ONE_KEY_BATCH_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "cipher/batch_message.h"
#include "cipher/combine.h"
#include "cipher/key_stream.h"
#include "cipher/secure_wipe.h"
#include "cipher/transform.h"
#include "cipher/transform_message.h"

namespace orvik {

// Why one keystream serves the whole batch: every message is transformed
// with a generator keyed afresh from the key and drawn from its first byte,
// so the keystream depends on the key alone, and with one key every message
// is combined with the same bytes.  Drawing them once leaves a combine per
// message, where a generator per message would run a 256-step schedule and
// a step per byte to make the same bytes again.
//
// Messages up to this many bytes are combined with the shared keystream; a
// longer one runs a generator of its own (as cryptoOrvik() would), whose
// schedule is then no more than a few per cent of its time.  The bound keeps
// the shared keystream in the caller's frame.
constexpr std::size_t kSharedKeystreamLength = 4096;

// The shared keystream is drawn in steps of this many bytes, as the longest
// message so far needs, so that a batch of short messages draws few bytes
// and a batch of growing ones does not draw a byte at a time.
constexpr std::size_t kSharedKeystreamStep = 64;

// Transforms at(0), ..., at(count - 1) (see BatchMessage), every one of
// which carries the same key bytes, each byte for byte as its own
// cryptoOrvik() call would.  The generator and the keystream live in this
// frame and are wiped before it returns.  Allocates nothing and throws
// nothing, provided at() does not.
template <typename MessageAt>
void transformOneKey(const MessageAt& at, std::size_t count) noexcept {
    std::optional<KeyStream> generator;  // keyed on the first message that needs the shared keystream
    std::uint8_t keystream[kSharedKeystreamLength];
    std::size_t drawn = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const BatchMessage message = at(n);
        if (message.length > kSharedKeystreamLength) {
            transformMessage(message.input, message.length, message.key, message.output);
            continue;
        }
        if (message.length > drawn) {
            if (!generator) {
                generator.emplace(message.key);
            }
            // A zero byte combines to its keystream byte, so transforming
            // zeros draws the keystream with the fastest loop there is.
            const std::size_t wanted = (message.length + kSharedKeystreamStep - 1) & ~(kSharedKeystreamStep - 1);
            const std::size_t upTo = wanted < kSharedKeystreamLength ? wanted : kSharedKeystreamLength;
            std::memset(keystream + drawn, 0, upTo - drawn);
            transform(*generator, keystream + drawn, keystream + drawn, upTo - drawn);
            drawn = upTo;
        }
        combineBytes(message.input, keystream, message.output, message.length);
    }
    secureWipe(keystream, drawn);
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_ONE_KEY_BATCH_H
