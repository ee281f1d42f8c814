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
#include <cstring>
#include <utility>

#include "cipher/key_schedule_i386.h"
#include "cipher/key_schedule_x86_64.h"
#include "cipher/secure_wipe.h"

namespace orvik {

// 0, 1, ..., 255: the permutation table before the schedule runs.  Copying
// it in is a block copy; the loop that writes n to entry n, even vectorised,
// carries an add from store to store.  Measured, a KeyStream built and
// wiped on a 16-byte key, old and new interleaved in one process: 1-2 %
// less time with the copy.
struct IdentityPermutation {
    std::int32_t entries[256];
};

constexpr IdentityPermutation makeIdentityPermutation() {
    IdentityPermutation identity{};
    for (std::int32_t n = 0; n < 256; ++n) {
        identity.entries[n] = n;
    }
    return identity;
}

inline constexpr IdentityPermutation kIdentityPermutation = makeIdentityPermutation();

// The key length a generator is built with, for callers that count bytes
// in size_t: bytes from position 256 on never take part in the schedule, so
// capping the length there changes no keystream, and capping it before it
// is narrowed to 32 bits means no key is cut to a wrong length.
constexpr std::int32_t scheduledKeyLength(std::size_t keyLength) noexcept {
    return static_cast<std::int32_t>(keyLength < 256 ? keyLength : 256);
}

class KeyStream {
public:
    static constexpr int kTableSize = 256;

    // Runs the RC4 key schedule over key[0 .. min(keyLength, 256) - 1].
    // Precondition: keyLength >= 1 and those bytes are readable; key bytes
    // are taken as unsigned values 0..255.
    KeyStream(const std::uint8_t* key, std::int32_t keyLength) noexcept;

    // The same generator, keyed by the portable C++ schedule even where
    // cipher/x86_64.h or cipher/i386.h builds an assembly one: for tests
    // and benchmarks that hold the two side by side.
    struct PortableSchedule {};
    KeyStream(const std::uint8_t* key, std::int32_t keyLength, PortableSchedule /*portable*/) noexcept;

    // The tables hold the caller's key, repeated, and a permutation derived
    // from it; neither may stay behind in the caller's stack.
    ~KeyStream() { secureWipe(this, sizeof *this); }

    KeyStream(const KeyStream&) = delete;
    KeyStream& operator=(const KeyStream&) = delete;

    // The next RC4 keystream byte; the first call gives the first byte of
    // the standard keystream for the key.
    std::uint8_t nextByte() noexcept;

    // The buffer loops of cipher/transform.h, cipher/transform_x86_64.h and
    // cipher/transform_i386.h run the generator with its indices held in
    // registers; they write them back when they are done.  The i386 loop
    // also keeps its keystream in the key table, which the schedule is done
    // with.
    friend void transformPortable(KeyStream& keyStream, const std::uint8_t* input, std::uint8_t* output,
                                  std::size_t length) noexcept;
    friend void transformX86_64(KeyStream& keyStream, const std::uint8_t* input, std::uint8_t* output,
                                std::size_t length) noexcept;
    template <typename Blocks>
    friend void transformI386With(KeyStream& keyStream, const std::uint8_t* input, std::uint8_t* output,
                                  std::size_t length) noexcept;

private:
    void fillTables(const std::uint8_t* key, std::int32_t keyLength) noexcept;
    void schedulePortable() noexcept;

    std::int32_t permutation_[kTableSize];
    std::int32_t keyTable_[kTableSize];
    std::int32_t i_ = 0;
    std::int32_t j_ = 0;
};

inline KeyStream::KeyStream(const std::uint8_t* key, std::int32_t keyLength) noexcept {
    fillTables(key, keyLength);
#ifdef ORVIKCRYPTO_HAVE_X86_64_LOOP
    // The assembly schedule reaches the key table 1 KiB past the permutation.
    static_assert(offsetof(KeyStream, keyTable_) == offsetof(KeyStream, permutation_) + sizeof permutation_,
                  "the key table follows the permutation");
    keyScheduleX86_64(permutation_);
#elif defined(ORVIKCRYPTO_HAVE_I386_LOOP)
    // The same layout for the i386 schedule, and the i386 keystream loop
    // reaches the key table from S in the same way.
    static_assert(offsetof(KeyStream, keyTable_) == offsetof(KeyStream, permutation_) + sizeof permutation_,
                  "the key table follows the permutation");
    keyScheduleI386(permutation_);
#else
    schedulePortable();
#endif
}

inline KeyStream::KeyStream(const std::uint8_t* key, std::int32_t keyLength, PortableSchedule /*portable*/) noexcept {
    fillTables(key, keyLength);
    schedulePortable();
}

inline void KeyStream::fillTables(const std::uint8_t* key, std::int32_t keyLength) noexcept {
    std::memcpy(permutation_, kIdentityPermutation.entries, sizeof permutation_);

    // The key table is the key repeated end to end; the whole table is
    // filled before the schedule runs, which is what makes a key and the
    // same key written twice give one keystream.  Only the first
    // min(keyLength, 256) key bytes are read.  Copying the filled prefix
    // forward, doubling it each time, replaces a remainder per entry:
    // filled stays a multiple of the key length, so the copy continues the
    // repetition exactly.
    const std::int32_t used = keyLength < kTableSize ? keyLength : kTableSize;
    for (std::int32_t n = 0; n < used; ++n) {
        keyTable_[n] = key[n];
    }
    for (std::int32_t filled = used; filled < kTableSize;) {
        const std::int32_t chunk = filled < kTableSize - filled ? filled : kTableSize - filled;
        std::memcpy(keyTable_ + filled, keyTable_, static_cast<std::size_t>(chunk) * sizeof keyTable_[0]);
        filled += chunk;
    }
}

inline void KeyStream::schedulePortable() noexcept {
    // Every sum below is non-negative, so "mod 256" is its low eight bits:
    // j and the step it moves by are kept as bytes and wrap by themselves.
    //
    // The one chain from step to step is j += step.  The entry the next
    // step starts from is read, and its step computed, before this step's
    // exchange writes: otherwise the CPU, having seen an exchange land on
    // that entry, makes each read wait for the exchange before it, and the
    // chain runs through memory.  An exchange that does land on the next
    // entry (j == n + 1) has just put `current` there; a branch patches that
    // rare case (1 in 256), where a conditional move would lengthen the
    // chain on every step.  Measured: the schedule alone 24-35 % faster.
    std::uint8_t j = 0;
    std::int32_t current = permutation_[0];
    auto step = static_cast<std::uint8_t>(current + keyTable_[0]);
    for (std::int32_t n = 0; n < kTableSize - 1; ++n) {
        j = static_cast<std::uint8_t>(j + step);
        std::int32_t next = permutation_[n + 1];
        permutation_[n] = permutation_[j];
        permutation_[j] = current;
        if (j == n + 1) {
            next = current;
        }
        step = static_cast<std::uint8_t>(next + keyTable_[n + 1]);
        current = next;
    }
    j = static_cast<std::uint8_t>(j + step);
    permutation_[kTableSize - 1] = permutation_[j];
    permutation_[j] = current;
}

inline std::uint8_t KeyStream::nextByte() noexcept {
    i_ = (i_ + 1) & 0xff;
    j_ = (j_ + permutation_[i_]) & 0xff;
    std::swap(permutation_[i_], permutation_[j_]);
    return static_cast<std::uint8_t>(permutation_[(permutation_[i_] + permutation_[j_]) & 0xff]);
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_KEY_STREAM_H
