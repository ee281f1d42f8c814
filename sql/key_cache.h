// SPDX-License-Identifier: MIT
// KeyCache: what a database function keeps of its key between the rows of
// one query, so that a key that stays the same is scheduled once, not once
// a row.  The database owns the memory (PostgreSQL's fn_extra in fn_mcxt,
// SQLite's auxdata) and calls wipe() when it lets it go.
#ifndef ORVIKCRYPTO_SQL_KEY_CACHE_H
#define ORVIKCRYPTO_SQL_KEY_CACHE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cipher/schedule_key.h"
#include "cipher/secure_wipe.h"
#include "cipher/shared_keystream.h"
#include "cipher/transform_message.h"

namespace orvik::sql {

class KeyCache {
public:
    KeyCache() noexcept = default;  // default-initialised, the key copy stays unwritten until a call keeps one
    ~KeyCache() { wipe(); }
    KeyCache(const KeyCache&) = delete;
    KeyCache& operator=(const KeyCache&) = delete;

    // output = input[0 .. length) transformed under key, byte for byte as
    // its own call would.  A key whose bytes that take part (a ScheduleKey's,
    // the first 256) equal the previous call's reuses the keystream drawn
    // for it; any other is kept for the next call.  A key's first call runs
    // a generator of its own, as an uncached call does, so that a key that
    // changes every row costs a compare and a copy more, not a keystream
    // drawn for nothing.  input and output may be the same buffer.
    void transform(const std::uint8_t* input, std::size_t length, ScheduleKey key, std::uint8_t* output) noexcept {
        if (!holds(key)) {
            keep(key);
            transformMessage(input, length, key, output);
        } else if (length > kSharedKeystreamLength) {
            transformMessage(input, length, key, output);
        } else {
            keystream_.combine(input, length, key, output);
        }
    }

    // Forgets the key and every keystream byte drawn from it.
    void wipe() noexcept {
        keystream_.wipe();
        secureWipe(key_, static_cast<std::size_t>(keyLength_));
        keyLength_ = 0;
    }

private:
    // Every byte is compared, whatever the first difference: how long the
    // compare takes says nothing of where two keys part.  Eight at a time,
    // since a key that changes every row is compared on every row.
    [[nodiscard]] bool holds(ScheduleKey key) const noexcept {
        if (key.length() != keyLength_) return false;
        const auto length = static_cast<std::size_t>(keyLength_);
        std::uint64_t differ = 0;
        std::size_t n = 0;
        for (; n + 8 <= length; n += 8) {
            std::uint64_t kept = 0;
            std::uint64_t given = 0;
            std::memcpy(&kept, key_ + n, 8);
            std::memcpy(&given, key.bytes() + n, 8);
            differ |= kept ^ given;
        }
        for (; n < length; ++n) differ |= static_cast<std::uint8_t>(key_[n] ^ key.bytes()[n]);
        return differ == 0;
    }

    // The new key overwrites the old; only old bytes past its end, and the
    // keystream, need wiping.
    void keep(ScheduleKey key) noexcept {
        keystream_.wipe();
        const auto length = static_cast<std::size_t>(key.length());
        if (static_cast<std::size_t>(keyLength_) > length) {
            secureWipe(key_ + length, static_cast<std::size_t>(keyLength_) - length);
        }
        std::memcpy(key_, key.bytes(), length);
        keyLength_ = key.length();
    }

    std::int32_t keyLength_ = 0;  // 0: no key kept
    std::uint8_t key_[256];
    std::uint8_t drawn_[kSharedKeystreamLength];
    SharedKeystream keystream_{drawn_};
};

}  // namespace orvik::sql

#endif  // ORVIKCRYPTO_SQL_KEY_CACHE_H
