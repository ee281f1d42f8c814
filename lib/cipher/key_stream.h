// SPDX-License-Identifier: MIT
// KeyStream: the RC4 (ARCFOUR) generator, keyed afresh for every call.
//
// The layout is fixed by the data it must reproduce: a permutation table and
// a key table of 256 signed 32-bit entries each, and indices i and j.  A
// KeyStream owns no heap memory and is meant to live in the frame of the one
// call that uses it.
#ifndef ORVIKCRYPTO_CIPHER_KEY_STREAM_H
#define ORVIKCRYPTO_CIPHER_KEY_STREAM_H

#include <cstddef>
#include <cstdint>
#include <utility>

#include "cipher/i386/key_schedule.h"
#include "cipher/key_schedule_portable.h"
#include "cipher/schedule_key.h"
#include "cipher/secure_wipe.h"
#include "cipher/table_fills.h"
#include "cipher/x86_64/key_schedule.h"

namespace orvik {

class KeyStream {
public:
    static constexpr int kTableSize = 256;

    // Runs the RC4 key schedule over the key's bytes, taken as unsigned
    // values 0..255; they must be readable.  A ScheduleKey is never empty
    // (cipher/schedule_key.h), which is what lets the key table fill.
    explicit KeyStream(ScheduleKey key) noexcept;

    // The same generator, keyed by the portable C++ schedule even where
    // cipher/assembly_loops.h builds an assembly one: for tests and
    // benchmarks that hold the two side by side.
    struct PortableSchedule {};
    KeyStream(ScheduleKey key, PortableSchedule /*portable*/) noexcept;

    // The tables hold the caller's key, repeated, and a permutation derived
    // from it; neither may stay behind in the caller's stack.
    ~KeyStream() { secureWipe(this, sizeof *this); }

    KeyStream(const KeyStream&) = delete;
    KeyStream& operator=(const KeyStream&) = delete;

    // The next RC4 keystream byte; the first call gives the first byte of
    // the standard keystream for the key.
    std::uint8_t nextByte() noexcept;

    // The buffer loops of cipher/transform_portable.h,
    // cipher/x86_64/transform.h and cipher/i386/transform.h run the
    // generator with its indices held in registers; they write them back
    // when they are done.  The i386 SSE2 loop also keeps three words of its
    // own in the key table, which the schedule is done with.
    friend void transformPortable(KeyStream& keyStream, const std::uint8_t* input, std::uint8_t* output,
                                  std::size_t length) noexcept;
    friend void transformX86_64(KeyStream& keyStream, const std::uint8_t* input, std::uint8_t* output,
                                std::size_t length) noexcept;
    template <typename Blocks>
    friend void transformI386With(KeyStream& keyStream, const std::uint8_t* input, std::uint8_t* output,
                                  std::size_t length) noexcept;

private:
    void fillTables(const std::uint8_t* key, std::int32_t keyLength) noexcept;

    std::int32_t permutation_[kTableSize];
    std::int32_t keyTable_[kTableSize];
    std::int32_t i_ = 0;
    std::int32_t j_ = 0;
};

inline KeyStream::KeyStream(ScheduleKey key) noexcept {
    // Every schedule reaches the key table 1 KiB past the permutation, and
    // the i386 keystream loop reaches it from S in the same way.
    static_assert(offsetof(KeyStream, keyTable_) == offsetof(KeyStream, permutation_) + sizeof permutation_,
                  "the key table follows the permutation");
    fillTables(key.bytes(), key.length());
#ifdef ORVIKCRYPTO_HAVE_X86_64_LOOP
    keyScheduleX86_64(permutation_);
#elif defined(ORVIKCRYPTO_HAVE_I386_LOOP)
    keyScheduleI386(permutation_);
#else
    keySchedulePortable(permutation_);
#endif
}

inline KeyStream::KeyStream(ScheduleKey key, PortableSchedule /*portable*/) noexcept {
    fillTables(key.bytes(), key.length());
    keySchedulePortable(permutation_);
}

inline void KeyStream::fillTables(const std::uint8_t* key, std::int32_t keyLength) noexcept {
    fillIdentity(permutation_);
    fillRepeatedKey(keyTable_, key, keyLength);
}

inline std::uint8_t KeyStream::nextByte() noexcept {
    i_ = (i_ + 1) & 0xff;
    j_ = (j_ + permutation_[i_]) & 0xff;
    std::swap(permutation_[i_], permutation_[j_]);
    return static_cast<std::uint8_t>(permutation_[(permutation_[i_] + permutation_[j_]) & 0xff]);
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_KEY_STREAM_H
