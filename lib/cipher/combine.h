// SPDX-License-Identifier: MIT
// The combine rule, which joins a data byte with its keystream byte, in the
// three forms the loops use: combineByte on one byte, combineBytes over a
// run of bytes, and combineSse2 on sixteen at once where the target is x86.
// (The i386 SSE2 asm of cipher/i386/transform.h spells combineSse2's four
// instructions out inside its loop.)
#ifndef ORVIKCRYPTO_CIPHER_COMBINE_H
#define ORVIKCRYPTO_CIPHER_COMBINE_H

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

namespace orvik {

// Plain XOR, except that a byte equal to its keystream byte passes through
// unchanged instead of becoming zero.  That one exception is what keeps an
// encrypted text free of zero bytes, and it undoes itself: the output then
// equals the keystream byte again, so a second pass leaves it alone too.
constexpr std::uint8_t combineByte(std::uint8_t inputByte, std::uint8_t keyByte) noexcept {
    return inputByte == keyByte ? inputByte : static_cast<std::uint8_t>(inputByte ^ keyByte);
}

// output[p] = combineByte(input[p], keystream[p]) for p in [0, count).
// Branch-free, so that the compiler vectorises it: x == 0 exactly where the
// data byte equals its keystream byte, and there the data byte is kept.
// input and output may be the same buffer.
inline void combineBytes(const std::uint8_t* input, const std::uint8_t* keystream, std::uint8_t* output,
                         std::size_t count) noexcept {
    // In place, one pointer: the compilers' overlap check, which an output
    // equal to its input fails, would otherwise send them to a byte loop.
    if (input == output) {
        for (std::size_t p = 0; p < count; ++p) {
            const auto x = static_cast<std::uint8_t>(output[p] ^ keystream[p]);
            output[p] = static_cast<std::uint8_t>(x | (output[p] & -static_cast<int>(x == 0)));
        }
        return;
    }
    for (std::size_t p = 0; p < count; ++p) {
        const auto x = static_cast<std::uint8_t>(input[p] ^ keystream[p]);
        output[p] = static_cast<std::uint8_t>(x | (input[p] & -static_cast<int>(x == 0)));
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Byte n of the outcome is combineByte(byte n of data, byte n of key): the
// compare marks the bytes equal to their keystream byte, and there the data
// byte is kept where the exclusive-or would give 0.  Compiled for SSE2 on
// its own, so that the i686 module may call it from its SSE2 loop while the
// rest stays within the i686 baseline; SSE2 is part of x86-64's baseline.
[[gnu::target("sse2")]] inline __m128i combineSse2(__m128i data, __m128i key) noexcept {
    const __m128i kept = _mm_and_si128(_mm_cmpeq_epi8(data, key), data);
    return _mm_or_si128(_mm_xor_si128(data, key), kept);
}
#endif

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_COMBINE_H
