// SPDX-License-Identifier: MIT
// Lanes: the generators of several independent messages run side by side,
// step for step, so that their dependency chains overlap (the batch path of
// cipher/batch.h).  Portable C++; every target builds it.
#ifndef ORVIKCRYPTO_CIPHER_BATCH_LANES_H
#define ORVIKCRYPTO_CIPHER_BATCH_LANES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cipher/secure_wipe.h"

namespace orvik {

// Why lanes: one generator is a chain of dependent steps.  In the key
// schedule each step's j needs the step before it, and its loads of S[n]
// and S[j] may have to wait for the exchange before it, so a lone schedule
// leaves most of the core's load and store units idle.  The schedules of
// different messages share nothing, so running Lanes of them in turn, one
// step of each per step of the loop, lets the core work on all their chains
// at once, until the load and store units, not the chains, set the pace.
//
// Entries are bytes here, not the 32-bit entries of KeyStream: every value
// is below 256 either way, the keystream is the same, and eight lanes'
// tables then take 4 KiB of the first-level cache, not 16.
constexpr std::size_t kLaneBlock = 64;  // keystream bytes drawn per lane before each combine

template <std::size_t Lanes>
struct LaneTables {
    // Lane l's entry n is at [l * 256 + n]: one flat array, so that every
    // lane's entries are a constant offset from one base register, where a
    // pointer per lane would take a register per lane.
    std::uint8_t permutation[Lanes * 256];
    std::uint8_t keyTable[Lanes * 256];  // only lane 0's is used when the lanes share a key
    std::uint8_t keystream[Lanes * kLaneBlock];  // lane l's block at [l * kLaneBlock]
    std::uint8_t i;                     // the lanes step together, so one i serves all of them
    std::uint8_t j[Lanes];

    // The tables hold the keys, repeated, and permutations derived from
    // them: they are wiped once the batch that used them is done.
    void wipe() noexcept { secureWipe(this, sizeof *this); }
};

// 0, 1, ..., 255, the permutation before the schedule, copied in whole.
struct ByteIdentity {
    std::uint8_t entries[256];
};

constexpr ByteIdentity makeByteIdentity() {
    ByteIdentity identity{};
    for (int n = 0; n < 256; ++n) identity.entries[n] = static_cast<std::uint8_t>(n);
    return identity;
}

inline constexpr ByteIdentity kByteIdentity = makeByteIdentity();

// Fills table with key[0 .. min(keyLength, 256)) repeated end to end, as
// KeyStream's key table; doubling copies of the filled prefix keep its
// length a multiple of the key's.  Precondition: keyLength >= 1.
inline void fillByteKeyTable(std::uint8_t* table, const std::uint8_t* key, std::size_t keyLength) noexcept {
    std::size_t filled = keyLength < 256 ? keyLength : 256;
    std::memcpy(table, key, filled);
    while (filled < 256) {
        const std::size_t chunk = filled < 256 - filled ? filled : 256 - filled;
        std::memcpy(table + filled, table, chunk);
        filled += chunk;
    }
}

// The key schedule of every lane, interleaved: step n of lane 0, step n of
// lane 1, ..., then step n + 1.  The permutations must hold the identity
// and the key tables be filled.  With SharedKey every lane reads lane 0's
// key table, so one load of K[n] serves them all.
//
// Each lane's step is the textbook one.  The tricks of the single-message
// loops (reading S[n + 1] ahead of the exchange and patching a landing)
// shorten one chain; here the other lanes' steps fill the time the chain
// would wait, so they would only add instructions.  j += (S[n] + K[n]) as
// one sum leaves a single add on the chain.
template <std::size_t Lanes, bool SharedKey>
inline void scheduleLanes(LaneTables<Lanes>& t) noexcept {
    std::uint8_t j[Lanes] = {};
    std::uint8_t* const s = t.permutation;
    for (std::size_t n = 0; n < 256; ++n) {
        // Read once, ahead of the lanes' stores: the compiler cannot tell
        // that they never reach the key table, and would read it again.
        const std::uint8_t sharedKeyByte = t.keyTable[n];
        for (std::size_t l = 0; l < Lanes; ++l) {
            const std::uint8_t current = s[l * 256 + n];
            const std::uint8_t keyByte = SharedKey ? sharedKeyByte : t.keyTable[l * 256 + n];
            j[l] = static_cast<std::uint8_t>(j[l] + static_cast<std::uint8_t>(current + keyByte));
            s[l * 256 + n] = s[l * 256 + j[l]];
            s[l * 256 + j[l]] = current;
        }
    }
    t.i = 0;
    for (std::size_t l = 0; l < Lanes; ++l) t.j[l] = 0;
}

// The next `count` keystream bytes of every lane (count <= kLaneBlock),
// into lane l's block t.keystream[l * kLaneBlock ..], all lanes stepping together.
template <std::size_t Lanes>
inline void keystreamLanes(LaneTables<Lanes>& t, std::size_t count) noexcept {
    std::uint8_t i = t.i;
    std::uint8_t j[Lanes];
    for (std::size_t l = 0; l < Lanes; ++l) j[l] = t.j[l];
    std::uint8_t* const s = t.permutation;
    for (std::size_t p = 0; p < count; ++p) {
        i = static_cast<std::uint8_t>(i + 1);
        for (std::size_t l = 0; l < Lanes; ++l) {
            const std::uint8_t si = s[l * 256 + i];
            j[l] = static_cast<std::uint8_t>(j[l] + si);
            const std::uint8_t sj = s[l * 256 + j[l]];
            s[l * 256 + i] = sj;
            s[l * 256 + j[l]] = si;
            t.keystream[l * kLaneBlock + p] = s[l * 256 + static_cast<std::uint8_t>(si + sj)];
        }
    }
    t.i = i;
    for (std::size_t l = 0; l < Lanes; ++l) t.j[l] = j[l];
}

// combineByte over count bytes, branch-free so that the compiler vectorises
// it: x == 0 exactly where the data byte equals its keystream byte, and
// there the data byte is kept.  input and output may be the same buffer.
inline void combineBytes(const std::uint8_t* input, const std::uint8_t* keystream, std::uint8_t* output,
                         std::size_t count) noexcept {
    for (std::size_t p = 0; p < count; ++p) {
        const auto x = static_cast<std::uint8_t>(input[p] ^ keystream[p]);
        output[p] = static_cast<std::uint8_t>(x | (input[p] & -static_cast<int>(x == 0)));
    }
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_BATCH_LANES_H
