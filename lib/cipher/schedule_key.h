// SPDX-License-Identifier: MIT
// ScheduleKey: a key as the key schedule takes it, 1 to 256 bytes, and the
// one checked way to make one from a caller's bytes and length.
#ifndef ORVIKCRYPTO_CIPHER_SCHEDULE_KEY_H
#define ORVIKCRYPTO_CIPHER_SCHEDULE_KEY_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace orvik {

class MaybeScheduleKey;

// The key table repeats the key end to end until its 256 entries are full,
// so an empty key would never fill it and the schedule would spin for ever.
// KeyStream and transformMessage therefore take a ScheduleKey and nothing
// else, and the only way to one is ScheduleKey::of, which has none to give
// for an empty key: each caller must test for that and say what it does
// then, where a precondition on a length would let the next caller that
// forgot it hang.
class ScheduleKey {
public:
    // key[0 .. keyLength) as the schedule reads it, or none where keyLength
    // is 0.  Bytes from position 256 on never take part in the schedule, so
    // the length is capped there (changing no keystream) before it is
    // narrowed to the generator's 32 bits, so that no key is cut to a
    // wrong length.
    [[nodiscard]] static constexpr MaybeScheduleKey of(const std::uint8_t* key, std::size_t keyLength) noexcept;

    [[nodiscard]] constexpr const std::uint8_t* bytes() const noexcept { return bytes_; }
    // 1 to 256.
    [[nodiscard]] constexpr std::int32_t length() const noexcept { return length_; }

private:
    friend class MaybeScheduleKey;
    constexpr ScheduleKey(const std::uint8_t* bytes, std::int32_t length) noexcept : bytes_(bytes), length_(length) {}

    const std::uint8_t* bytes_;
    std::int32_t length_;
};

// What ScheduleKey::of gives: a key, or none.  Test it, then take the key
// with *.  Taking a key from none stops the process there and then, so
// that a caller that skipped the test fails on its first empty key, loudly,
// instead of hanging.  After the caller's own test the compiler drops the
// second one; nothing of this reaches the per-byte loops.
class MaybeScheduleKey {
public:
    constexpr explicit operator bool() const noexcept { return key_.length_ != 0; }

    [[nodiscard]] ScheduleKey operator*() const noexcept {
        if (key_.length_ == 0) {
#if defined(__GNUC__) || defined(__clang__)
            __builtin_trap();
#else
            std::abort();
#endif
        }
        return key_;
    }

private:
    friend class ScheduleKey;
    constexpr explicit MaybeScheduleKey(ScheduleKey key) noexcept : key_(key) {}

    ScheduleKey key_;  // length 0 for none
};

constexpr MaybeScheduleKey ScheduleKey::of(const std::uint8_t* key, std::size_t keyLength) noexcept {
    return MaybeScheduleKey(ScheduleKey(key, static_cast<std::int32_t>(keyLength < 256 ? keyLength : 256)));
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_SCHEDULE_KEY_H
