// SPDX-License-Identifier: MIT
// The table fills of a KeyStream (cipher/key_stream.h) in SSE2 stores, for
// x86-64, where SSE2 is part of the baseline.
#ifndef ORVIKCRYPTO_CIPHER_TABLE_FILLS_SSE2_H
#define ORVIKCRYPTO_CIPHER_TABLE_FILLS_SSE2_H

#include "cipher/assembly_loops.h"

#ifdef ORVIKCRYPTO_HAVE_X86_64_LOOP

#include <cstdint>
#include <emmintrin.h>

namespace orvik {

// Both fills are stores alone, sixteen bytes each.  The copies they
// replace (of the constant identity table, and of the key table's filled
// prefix) compile to `rep movsq`, whose start-up a 16-byte call pays five
// times, and each of their loads reads what a store just wrote.

// table[n] = n for n = 0..255.  Each group of sixteen entries is n, a
// multiple of 16, or-ed into the lanes' 0..15: no vector waits for the
// one before it, as a running add would.
inline void fillIdentitySse2(std::int32_t* table) noexcept {
    const __m128i a = _mm_set_epi32(3, 2, 1, 0);
    const __m128i b = _mm_set_epi32(7, 6, 5, 4);
    const __m128i c = _mm_set_epi32(11, 10, 9, 8);
    const __m128i d = _mm_set_epi32(15, 14, 13, 12);
    for (int n = 0; n < 256; n += 16) {
        const __m128i group = _mm_set1_epi32(n);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(table + n), _mm_or_si128(group, a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(table + n + 4), _mm_or_si128(group, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(table + n + 8), _mm_or_si128(group, c));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(table + n + 12), _mm_or_si128(group, d));
    }
}

// Whether fillRepeatedKeySse2 takes a key of this length: 1, 2, 4, 8 or
// 16 bytes (a 128-bit key among them), whose repetition has a period of
// sixteen entries.
constexpr bool repeatsInSixteen(std::int32_t keyLength) noexcept { return keyLength > 0 && 16 % keyLength == 0; }

// table[n] = key[n mod keyLength] for n = 0..255, where
// repeatsInSixteen(keyLength): the sixteen entries of one period, widened
// from bytes, are four vectors stored sixteen times.  Reads key[0 ..
// keyLength - 1] only.
inline void fillRepeatedKeySse2(std::int32_t* table, const std::uint8_t* key, std::int32_t keyLength) noexcept {
    __m128i period;
    if (keyLength == 16) {
        period = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
    } else {
        // One period gathered in bytes: a 16-byte load of it will wait for
        // the byte stores once, which is less than a copy per entry.
        alignas(16) std::uint8_t bytes[16];
        for (int n = 0; n < 16; ++n) {
            bytes[n] = key[n & (keyLength - 1)];
        }
        period = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(period, zero);
    const __m128i high = _mm_unpackhi_epi8(period, zero);
    const __m128i a = _mm_unpacklo_epi16(low, zero);
    const __m128i b = _mm_unpackhi_epi16(low, zero);
    const __m128i c = _mm_unpacklo_epi16(high, zero);
    const __m128i d = _mm_unpackhi_epi16(high, zero);
    for (int n = 0; n < 256; n += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(table + n), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(table + n + 4), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(table + n + 8), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(table + n + 12), d);
    }
}

}  // namespace orvik

#endif
#endif  // ORVIKCRYPTO_CIPHER_TABLE_FILLS_SSE2_H
