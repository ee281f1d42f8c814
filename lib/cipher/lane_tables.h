// SPDX-License-Identifier: MIT
// LaneTables: the state of several generators that run side by side on the
// batch path (cipher/batch.h), and how a lane's tables are filled.
#ifndef ORVIKCRYPTO_CIPHER_LANE_TABLES_H
#define ORVIKCRYPTO_CIPHER_LANE_TABLES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cipher/schedule_key.h"
#include "cipher/secure_wipe.h"

namespace orvik {

// Keystream bytes drawn per lane before each combine.
constexpr std::size_t kLaneBlock = 64;

// Entries are bytes here, not the 32-bit entries of KeyStream: every value
// is below 256 either way, the keystream is the same, and eight lanes'
// tables then take 4 KiB of the first-level cache, not 16.  Lane l's entry
// n is at [l * 256 + n] of one flat array, so that every lane's entries are
// a constant offset from one base register, where a pointer per lane would
// take a register per lane.
template <std::size_t Lanes>
struct LaneTables {
    std::uint8_t permutation[Lanes * 256];
    std::uint8_t keyTable[Lanes * 256];
    std::uint8_t keystream[Lanes * kLaneBlock];  // lane l's block at [l * kLaneBlock]
    std::uint8_t i;                              // the lanes step together, so one i serves all of them
    std::uint8_t j[Lanes];
};

// The tables hold the keys, repeated, and permutations derived from them:
// they are wiped once the batch that used them is done.
template <std::size_t Lanes>
void wipeLanes(LaneTables<Lanes>& t) noexcept {
    secureWipe(&t, sizeof t);
}

// 0, 1, ..., 255, the permutation before the schedule, copied in whole.
struct ByteIdentity {
    std::uint8_t entries[256];
};

constexpr ByteIdentity makeByteIdentity() {
    ByteIdentity identity{};
    for (int n = 0; n < 256; ++n) {
        identity.entries[n] = static_cast<std::uint8_t>(n);
    }
    return identity;
}

inline constexpr ByteIdentity kByteIdentity = makeByteIdentity();

// Fills table[0 .. 256) with the key repeated end to end, as KeyStream's key
// table; doubling copies of the filled prefix keep its length a multiple of
// the key's.
inline void fillByteKeyTable(std::uint8_t* table, ScheduleKey key) noexcept {
    auto filled = static_cast<std::size_t>(key.length());
    std::memcpy(table, key.bytes(), filled);
    while (filled < 256) {
        const std::size_t chunk = filled < 256 - filled ? filled : 256 - filled;
        std::memcpy(table + filled, table, chunk);
        filled += chunk;
    }
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_LANE_TABLES_H
