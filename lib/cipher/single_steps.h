// SPDX-License-Identifier: MIT
// stepsReadingAhead: the generator one step at a time, for the few bytes
// before and after the blocks of the assembly loops (cipher/x86_64/transform.h,
// cipher/i386/transform.h).
#ifndef ORVIKCRYPTO_CIPHER_SINGLE_STEPS_H
#define ORVIKCRYPTO_CIPHER_SINGLE_STEPS_H

#include <cstddef>
#include <cstdint>

#include "cipher/combine.h"

namespace orvik {

// Writes combineByte(in[p], next keystream byte) to out[p] for p in
// [0, count), moving i and j of the permutation s on.  The steps read the
// next entry ahead as the blocks do: a short call spends most of its bytes
// here, and the textbook step makes each read of S[i] wait for the exchange
// before it.  When the exchange lands on the entry read ahead (j == i + 1)
// it has just put si there, which the next step then starts from.
inline void stepsReadingAhead(std::int32_t* s, std::uint8_t& i, std::uint8_t& j, const std::uint8_t* in,
                              std::uint8_t* out, std::size_t count) noexcept {
    std::int32_t si = s[static_cast<std::uint8_t>(i + 1)];
    for (std::size_t p = 0; p < count; ++p) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + si);
        const std::int32_t sj = s[j];
        std::int32_t next = s[static_cast<std::uint8_t>(i + 1)];
        s[i] = sj;
        s[j] = si;
        out[p] = combineByte(in[p], static_cast<std::uint8_t>(s[static_cast<std::uint8_t>(si + sj)]));
        if (j == static_cast<std::uint8_t>(i + 1)) {
            next = si;
        }
        si = next;
    }
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_SINGLE_STEPS_H
