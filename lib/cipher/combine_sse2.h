// SPDX-License-Identifier: MIT
// combineSse2: combineByte on sixteen bytes at once, for the loops that
// keep their keystream in SSE2 registers (cipher/x86_64/transform.h, and
// cipher/i386/transform.h where the CPU has SSE2).
#ifndef ORVIKCRYPTO_CIPHER_COMBINE_SSE2_H
#define ORVIKCRYPTO_CIPHER_COMBINE_SSE2_H

#include <emmintrin.h>

namespace orvik {

// Byte n of the outcome is combineByte(byte n of data, byte n of key): the
// compare marks the bytes equal to their keystream byte, and there the data
// byte is kept where the exclusive-or would give 0.  Compiled for SSE2 on
// its own, so that the i686 module may call it from its SSE2 loop while the
// rest stays within the i686 baseline; SSE2 is part of x86-64's baseline.
[[gnu::target("sse2")]] inline __m128i combineSse2(__m128i data, __m128i key) noexcept {
    const __m128i kept = _mm_and_si128(_mm_cmpeq_epi8(data, key), data);
    return _mm_or_si128(_mm_xor_si128(data, key), kept);
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_COMBINE_SSE2_H
