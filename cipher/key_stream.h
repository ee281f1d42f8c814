// KeyStream: the RC4 (ARCFOUR) generator, keyed afresh for every call.
//
// The layout is fixed by the data it must reproduce: a permutation table and
// a key table of 256 signed 32-bit entries each, and indices i and j.  A
// KeyStream owns no heap memory and is meant to live in the frame of the one
// call that uses it.
#ifndef ORVIKCRYPTO_CIPHER_KEY_STREAM_H
#define ORVIKCRYPTO_CIPHER_KEY_STREAM_H

#include <cstdint>
#include <utility>

#include "cipher/secure_wipe.h"

namespace orvik {

class KeyStream {
public:
    static constexpr int kTableSize = 256;

    // Runs the RC4 key schedule over key[0 .. min(keyLength, 256) - 1].
    // Precondition: keyLength >= 1 and those bytes are readable; key bytes
    // are taken as unsigned values 0..255.
    KeyStream(const std::uint8_t* key, std::int32_t keyLength) noexcept;

    // The tables hold the caller's key, repeated, and a permutation derived
    // from it; neither may stay behind in the caller's stack.
    ~KeyStream() { secureWipe(this, sizeof *this); }

    KeyStream(const KeyStream&) = delete;
    KeyStream& operator=(const KeyStream&) = delete;

    // The next RC4 keystream byte; the first call gives the first byte of
    // the standard keystream for the key.
    std::uint8_t nextByte() noexcept;

private:
    std::int32_t permutation_[kTableSize];
    std::int32_t keyTable_[kTableSize];
    std::int32_t i_ = 0;
    std::int32_t j_ = 0;
};

inline KeyStream::KeyStream(const std::uint8_t* key, std::int32_t keyLength) noexcept {
    // The whole key table is filled before the schedule runs; repeating the
    // key end to end is what makes a key and the same key written twice
    // give one keystream.  n % keyLength < min(keyLength, 256) for every
    // n < 256, so no byte past the first 256 is ever read.
    for (std::int32_t n = 0; n < kTableSize; ++n) {
        permutation_[n] = n;
        keyTable_[n] = key[n % keyLength];
    }
    // Every sum below is non-negative, so "mod 256" is its low eight bits.
    std::int32_t j = 0;
    for (std::int32_t n = 0; n < kTableSize; ++n) {
        j = (j + permutation_[n] + keyTable_[n]) & 0xff;
        std::swap(permutation_[n], permutation_[j]);
    }
}

inline std::uint8_t KeyStream::nextByte() noexcept {
    i_ = (i_ + 1) & 0xff;
    j_ = (j_ + permutation_[i_]) & 0xff;
    std::swap(permutation_[i_], permutation_[j_]);
    return static_cast<std::uint8_t>(permutation_[(permutation_[i_] + permutation_[j_]) & 0xff]);
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_KEY_STREAM_H
