// SPDX-License-Identifier: MIT
// kIdentityPermutation: 0, 1, ..., 255, the permutation table as every key
// schedule starts from it.
#ifndef ORVIKCRYPTO_CIPHER_IDENTITY_PERMUTATION_H
#define ORVIKCRYPTO_CIPHER_IDENTITY_PERMUTATION_H

#include <cstdint>

namespace orvik {

// A constant table, so that a KeyStream starts from a block copy of it: the
// loop that writes n to entry n, even vectorised, carries an add from
// store to store.  x86-64 builds form it in registers instead
// (cipher/x86_64/table_fills.h), without that chain.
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

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_IDENTITY_PERMUTATION_H
