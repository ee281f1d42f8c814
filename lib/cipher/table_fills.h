// SPDX-License-Identifier: MIT
// fillIdentity and fillRepeatedKey: the permutation and the key table as
// every key schedule starts from them, the identity 0, 1, ..., 255 and the
// key repeated end to end; on x86-64 in the SSE2 stores of
// cipher/x86_64/table_fills.h where a key's repetition allows.
#ifndef ORVIKCRYPTO_CIPHER_TABLE_FILLS_H
#define ORVIKCRYPTO_CIPHER_TABLE_FILLS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cipher/x86_64/table_fills.h"

namespace orvik {

// A constant table, so that the permutation starts from a block copy of it:
// the loop that writes n to entry n, even vectorised, carries an add from
// store to store.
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

// permutation[n] = n for n = 0..255.
inline void fillIdentity(std::int32_t* permutation) noexcept {
#ifdef ORVIKCRYPTO_HAVE_X86_64_LOOP
    fillIdentitySse2(permutation);
#else
    std::memcpy(permutation, kIdentityPermutation.entries, sizeof kIdentityPermutation.entries);
#endif
}

// keyTable[n] = key[n mod keyLength] for n = 0..255.  The whole table is
// filled before the schedule runs, which is what makes a key and the same
// key written twice give one keystream.  Only the first min(keyLength, 256)
// key bytes are read.  keyLength >= 1 (a ScheduleKey's), or no copy would
// ever move `filled` on.
inline void fillRepeatedKey(std::int32_t* keyTable, const std::uint8_t* key, std::int32_t keyLength) noexcept {
#ifdef ORVIKCRYPTO_HAVE_X86_64_LOOP
    if (repeatsInSixteen(keyLength)) {
        fillRepeatedKeySse2(keyTable, key, keyLength);
        return;
    }
#endif
    // Copying the filled prefix forward, doubling it each time, replaces a
    // remainder per entry: filled stays a multiple of the key length, so the
    // copy continues the repetition exactly.
    const std::int32_t used = keyLength < 256 ? keyLength : 256;
    for (std::int32_t n = 0; n < used; ++n) {
        keyTable[n] = key[n];
    }
    for (std::int32_t filled = used; filled < 256;) {
        const std::int32_t chunk = filled < 256 - filled ? filled : 256 - filled;
        std::memcpy(keyTable + filled, keyTable, static_cast<std::size_t>(chunk) * sizeof keyTable[0]);
        filled += chunk;
    }
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_TABLE_FILLS_H
