// SPDX-License-Identifier: MIT
// The table fills of cipher/table_fills.h in SSE2 stores, for x86-64, where
// SSE2 is part of the baseline.
#ifndef ORVIKCRYPTO_CIPHER_X86_64_TABLE_FILLS_H
#define ORVIKCRYPTO_CIPHER_X86_64_TABLE_FILLS_H

#include "cipher/assembly_loops.h"

#ifdef ORVIKCRYPTO_HAVE_X86_64_LOOP

#include <cstdint>
#include <emmintrin.h>

namespace orvik {

// Both fills are stores alone, sixteen bytes each.  The copies they
// replace (of the constant identity table, and of the key table's filled
// prefix) compile to `rep movsq`, whose start-up a 16-byte key pays five
// times, and each copy of the key table reads what the one before it has
// just written.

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
// repeatsInSixteen(keyLength): the sixteen bytes of one period, each length
// loading its key bytes and repeating them across the register, are
// widened to four vectors of entries and stored sixteen times.  Reads
// key[0 .. keyLength - 1] only.  One asm, with its registers named as
// clobbers rather than as operands: a vector or a repeated key byte held in
// a C++ variable would be spilled to the frame in a build without
// optimisation, and key material must not stay behind in the stack.  The
// asm writes the table, which clang-tidy does not see.
inline void fillRepeatedKeySse2(std::int32_t* table,  // NOLINT(readability-non-const-parameter)
                                const std::uint8_t* key, std::int32_t keyLength) noexcept {
    __asm__ volatile(
        "cmpl $16, %[length]\n\t"
        "je 16f\n\t"
        "cmpl $8, %[length]\n\t"
        "je 8f\n\t"
        "cmpl $4, %[length]\n\t"
        "je 4f\n\t"
        "cmpl $2, %[length]\n\t"
        "je 2f\n\t"
        "movzbl (%[key]), %%eax\n\t"
        "imull $0x01010101, %%eax, %%eax\n\t"
        "movd %%eax, %%xmm0\n\t"
        "pshufd $0, %%xmm0, %%xmm0\n\t"
        "jmp 17f\n"
        "2:\n\t"
        "movzwl (%[key]), %%eax\n\t"
        "imull $0x00010001, %%eax, %%eax\n\t"
        "movd %%eax, %%xmm0\n\t"
        "pshufd $0, %%xmm0, %%xmm0\n\t"
        "jmp 17f\n"
        "4:\n\t"
        "movd (%[key]), %%xmm0\n\t"
        "pshufd $0, %%xmm0, %%xmm0\n\t"
        "jmp 17f\n"
        "8:\n\t"
        "movq (%[key]), %%xmm0\n\t"
        "punpcklqdq %%xmm0, %%xmm0\n\t"
        "jmp 17f\n"
        "16:\n\t"
        "movdqu (%[key]), %%xmm0\n"
        // Widening: bytes 0-7 to words in xmm0, 8-15 in xmm2, then each to
        // entries, 0-3 xmm0, 4-7 xmm3, 8-11 xmm2, 12-15 xmm4.
        "17:\n\t"
        "pxor %%xmm1, %%xmm1\n\t"
        "movdqa %%xmm0, %%xmm2\n\t"
        "punpcklbw %%xmm1, %%xmm0\n\t"
        "punpckhbw %%xmm1, %%xmm2\n\t"
        "movdqa %%xmm0, %%xmm3\n\t"
        "punpcklwd %%xmm1, %%xmm0\n\t"
        "punpckhwd %%xmm1, %%xmm3\n\t"
        "movdqa %%xmm2, %%xmm4\n\t"
        "punpcklwd %%xmm1, %%xmm2\n\t"
        "punpckhwd %%xmm1, %%xmm4\n\t"
        "movl $16, %%eax\n"
        "18:\n\t"
        "movdqu %%xmm0, (%[table])\n\t"
        "movdqu %%xmm3, 16(%[table])\n\t"
        "movdqu %%xmm2, 32(%[table])\n\t"
        "movdqu %%xmm4, 48(%[table])\n\t"
        "addq $64, %[table]\n\t"
        "decl %%eax\n\t"
        "jnz 18b\n\t"
        : [table] "+r"(table)
        : [key] "r"(key), [length] "r"(keyLength)
        : "eax", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "cc", "memory");
}

}  // namespace orvik

#endif
#endif  // ORVIKCRYPTO_CIPHER_X86_64_TABLE_FILLS_H
