// SPDX-License-Identifier: MIT
// SharedKeystream: one key's keystream, drawn once and combined with many
// messages; the store behind transformOneKey (cipher/one_key_batch.h) and
// the database functions' per-query key cache.
#ifndef ORVIKCRYPTO_CIPHER_SHARED_KEYSTREAM_H
#define ORVIKCRYPTO_CIPHER_SHARED_KEYSTREAM_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "cipher/combine.h"
#include "cipher/key_stream.h"
#include "cipher/schedule_key.h"
#include "cipher/secure_wipe.h"
#include "cipher/transform.h"

namespace orvik {

// Why one keystream serves many messages: every message is transformed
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
// message so far needs, so that short messages draw few bytes and growing
// ones do not draw a byte at a time.
constexpr std::size_t kSharedKeystreamStep = 64;

// The generator, and the bytes drawn so far in kSharedKeystreamLength bytes
// that its owner keeps (in a frame, or beside it in an object), unwritten
// until drawn.  Every combine() between two wipe()s must pass the same key
// bytes: the first keys the generator.  Owns no heap memory; wiped when it
// goes.
class SharedKeystream {
public:
    explicit SharedKeystream(std::uint8_t* keystream) noexcept : keystream_(keystream) {}
    ~SharedKeystream() { wipe(); }
    SharedKeystream(const SharedKeystream&) = delete;
    SharedKeystream& operator=(const SharedKeystream&) = delete;

    // output = input[0 .. length) transformed under key, as its own call
    // would; length is at most kSharedKeystreamLength.
    void combine(const std::uint8_t* input, std::size_t length, ScheduleKey key, std::uint8_t* output) noexcept {
        if (length > drawn_) {
            if (!generator_) {
                generator_.emplace(key);
            }
            // A zero byte combines to its keystream byte, so transforming
            // zeros draws the keystream with the fastest loop there is.
            const std::size_t wanted = (length + kSharedKeystreamStep - 1) & ~(kSharedKeystreamStep - 1);
            const std::size_t upTo = wanted < kSharedKeystreamLength ? wanted : kSharedKeystreamLength;
            std::memset(keystream_ + drawn_, 0, upTo - drawn_);
            transform(*generator_, keystream_ + drawn_, keystream_ + drawn_, upTo - drawn_);
            drawn_ = upTo;
        }
        combineBytes(input, keystream_, output, length);
    }

    // Forgets the key: the generator and every byte drawn are cleared.
    void wipe() noexcept {
        if (generator_) {
            generator_.reset();  // ~KeyStream wipes its tables
            secureWipe(keystream_, drawn_);
            drawn_ = 0;
        }
    }

private:
    std::optional<KeyStream> generator_;
    std::size_t drawn_ = 0;
    std::uint8_t* keystream_;
};

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_SHARED_KEYSTREAM_H
