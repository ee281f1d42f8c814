// SPDX-License-Identifier: MIT
// transformX86_64: the buffer loop of cipher/transform.h for x86-64, with
// the generator's steps written in GNU assembly, eight to a block.
//
// Built where cipher/assembly_loops.h says so.
#ifndef ORVIKCRYPTO_CIPHER_X86_64_TRANSFORM_H
#define ORVIKCRYPTO_CIPHER_X86_64_TRANSFORM_H

#include "cipher/assembly_loops.h"

#ifdef ORVIKCRYPTO_HAVE_X86_64_LOOP

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

#include "cipher/combine.h"
#include "cipher/key_stream.h"
#include "cipher/single_steps.h"

namespace orvik {

// Why assembly, when the portable loop reads ahead in the same way: the
// compiler keeps j and the sums S[i] + S[j] as bytes and zero-extends each
// before it can index with it, and keeps the keystream in memory.  Here an
// 8-bit add into a register whose upper bits are zero yields the index
// itself (every value involved is below 256), the entries i, i + 1, ... of a
// block are fixed offsets from one register, and the eight keystream bytes
// are rotated into one 64-bit register, combined with the data by
// combineSixteen or combineEight.
//
// One step, for entry i = x + b of a block (cur holds S[i]; next, read
// ahead, is the next step's cur, and this step's cur the register that the
// next step reads ahead into):
//   next = S[i + 1]   read before this step's exchange writes (see below)
//   j += cur          (8-bit)
//   ty = S[j];  S[j] = cur;  S[i] = ty
//   if j == i + 1: next = cur   (the exchange just put cur there; 1 in 256)
//   ty += cur (8-bit);  keys = keys >> 8 | S[ty] << 56
// Reading S[i + 1] before the exchange matters as in the portable loop: a
// read after it is made to wait for the store to S[j], and j is the one
// chain from step to step.  The landing test is a branch to a patch placed
// after the block, which costs nothing on the other 255 steps.  It compares
// values, not indices: S is a permutation, so S[j] == S[i + 1], both read
// before the exchange, holds exactly when j == i + 1, and ty and next hold
// those two already, where the index i + 1 took an instruction of its own:
// on a core shared with another thread, where issue slots are scarce, that
// instruction shows.
#define ORVIK_X86_64_STEP(b, cur, next)                                           \
    "movl 4*" #b "+4(%[s],%[x],4), %k[" #next "]\n\t"                             \
    "addb %b[" #cur "], %b[j]\n\t"                                                \
    "movl (%[s],%[j],4), %k[ty]\n\t"                                              \
    "movl %k[" #cur "], (%[s],%[j],4)\n\t"                                        \
    "movl %k[ty], 4*" #b "(%[s],%[x],4)\n\t"                                      \
    "cmpl %k[ty], %k[" #next "]\n\t"                                              \
    "je 1" #b "f\n\t"                                                             \
    "2" #b ":\n\t"                                                                \
    "addb %b[" #cur "], %b[ty]\n\t"                                               \
    "movb (%[s],%[ty],4), %b[keys]\n\t"                                           \
    "rorq $8, %[keys]\n\t"

// The block's last step reads the first entry of the next block, which
// wraps to entry 0 after entry 255: that index is formed in t, and becomes x.
#define ORVIK_X86_64_LAST_STEP(cur, next)                                         \
    "leal 8(%q[x]), %k[t]\n\t"                                                    \
    "movzbl %b[t], %k[t]\n\t"                                                     \
    "movl (%[s],%[t],4), %k[" #next "]\n\t"                                       \
    "addb %b[" #cur "], %b[j]\n\t"                                                \
    "movl (%[s],%[j],4), %k[ty]\n\t"                                              \
    "movl %k[" #cur "], (%[s],%[j],4)\n\t"                                        \
    "movl %k[ty], 28(%[s],%[x],4)\n\t"                                            \
    "movl %k[t], %k[x]\n\t"                                                       \
    "cmpl %k[ty], %k[" #next "]\n\t"                                              \
    "je 17f\n\t"                                                                  \
    "27:\n\t"                                                                     \
    "addb %b[" #cur "], %b[ty]\n\t"                                               \
    "movb (%[s],%[ty],4), %b[keys]\n\t"                                           \
    "rorq $8, %[keys]\n\t"

// The loop reads entry i + 1 ahead of step i's exchange and tests after it
// whether j landed there (1 step in 256).  The test branches forward to
// label 1b, out of the straight line; the patch there takes the value the
// exchange just stored, `cur`, and goes back to label 2b.
#define ORVIK_X86_64_PATCH(b, cur, next) "1" #b ": movl %k[" #cur "], %k[" #next "]\n\tjmp 2" #b "b\n\t"

// A block of eight steps as one asm text: seven steps and the last, the
// two value registers trading places from step to step, then the patches,
// jumped over.
#define ORVIK_X86_64_BLOCK                                                        \
    ORVIK_X86_64_STEP(0, cur, next) ORVIK_X86_64_STEP(1, next, cur)               \
    ORVIK_X86_64_STEP(2, cur, next) ORVIK_X86_64_STEP(3, next, cur)               \
    ORVIK_X86_64_STEP(4, cur, next) ORVIK_X86_64_STEP(5, next, cur)               \
    ORVIK_X86_64_STEP(6, cur, next) ORVIK_X86_64_LAST_STEP(next, cur)             \
    "jmp 3f\n\t"                                                                 \
    ORVIK_X86_64_PATCH(0, cur, next) ORVIK_X86_64_PATCH(1, next, cur)             \
    ORVIK_X86_64_PATCH(2, cur, next) ORVIK_X86_64_PATCH(3, next, cur)             \
    ORVIK_X86_64_PATCH(4, cur, next) ORVIK_X86_64_PATCH(5, next, cur)             \
    ORVIK_X86_64_PATCH(6, cur, next) ORVIK_X86_64_PATCH(7, next, cur)             \
    "3:"

// Where the blocks stand: x, the entry the next block starts from (a
// multiple of 8), cur = S[x], and j.  Each holds a value below 256 with its
// upper bits zero, which is what lets the block index with them.
struct BlockCursor {
    std::uint64_t x;
    std::uint64_t j;
    std::uint64_t cur;
};

// One block: the eight steps for entries x .. x + 7, moving the cursor on
// to the next block; keys then holds the block's eight keystream bytes,
// lowest first (what the register held before is rotated out).  Inlined
// always: the cursor must stay in registers from block to block.  The asm
// writes S through its memory operand, which clang-tidy does not see.
[[gnu::always_inline]] inline void keystreamBlockX86_64(std::int32_t* s,  // NOLINT(readability-non-const-parameter)
                                                        BlockCursor& at, std::uint64_t& keys) noexcept {
    std::uint64_t next = 0;
    std::uint64_t ty = 0;
    std::uint64_t t = 0;
    __asm__(ORVIK_X86_64_BLOCK
            : [x] "+r"(at.x), [j] "+r"(at.j), [cur] "+r"(at.cur), [next] "=&r"(next), [ty] "=&r"(ty), [t] "=&r"(t),
              [keys] "+r"(keys), "+m"(*reinterpret_cast<std::int32_t(*)[256]>(s))
            : [s] "r"(s)
            : "cc");
}

// combineByte on eight bytes at once: output[n] = combineByte(input[n],
// byte n of keys) for n = 0..7, keys holding its bytes lowest first.  SSE2
// is part of the x86-64 baseline, and this is half the instructions of the
// same rule in 64-bit arithmetic (x = p ^ k, an exact zero-byte mask of x,
// p kept there).
inline void combineEight(const std::uint8_t* input, std::uint64_t keys, std::uint8_t* output) noexcept {
    const __m128i data = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(input));
    const __m128i key = _mm_cvtsi64_si128(static_cast<long long>(keys));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(output), combineSse2(data, key));
}

// The same for sixteen bytes: keys holds the first eight keystream bytes,
// keysAfter the next eight.  The loop runs two blocks to each of these,
// which halves the loads, compares and stores of a combineEight per block.
inline void combineSixteen(const std::uint8_t* input, std::uint64_t keys, std::uint64_t keysAfter,
                           std::uint8_t* output) noexcept {
    const __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input));
    const __m128i key = _mm_set_epi64x(static_cast<long long>(keysAfter), static_cast<long long>(keys));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output), combineSse2(data, key));
}

// Same contract as transform() in cipher/transform.h.
inline void transformX86_64(KeyStream& keyStream, const std::uint8_t* input, std::uint8_t* output,
                            std::size_t length) noexcept {
    std::int32_t* const s = keyStream.permutation_;
    auto i = static_cast<std::uint8_t>(keyStream.i_);
    auto j = static_cast<std::uint8_t>(keyStream.j_);

    // A block starts where i + 1 is a multiple of 8, so that its eight
    // entries never wrap past 255 and are fixed offsets from x.
    const auto toBlockStart = static_cast<std::size_t>(7 - i % 8);
    std::size_t p = length < toBlockStart ? length : toBlockStart;
    stepsReadingAhead(s, i, j, input, output, p);
    if (length - p >= 8) {
        const auto x = static_cast<std::uint8_t>(i + 1);
        BlockCursor at{x, j, static_cast<std::uint32_t>(s[x])};
        std::uint64_t keys = 0;
        std::uint64_t keysAfter = 0;
        for (; length - p >= 16; p += 16) {
            keystreamBlockX86_64(s, at, keys);
            keystreamBlockX86_64(s, at, keysAfter);
            combineSixteen(input + p, keys, keysAfter, output + p);
        }
        if (length - p >= 8) {
            keystreamBlockX86_64(s, at, keys);
            combineEight(input + p, keys, output + p);
            p += 8;
        }
        i = static_cast<std::uint8_t>(at.x - 1);
        j = static_cast<std::uint8_t>(at.j);
    }
    stepsReadingAhead(s, i, j, input + p, output + p, length - p);

    keyStream.i_ = i;
    keyStream.j_ = j;
}

#undef ORVIK_X86_64_STEP
#undef ORVIK_X86_64_LAST_STEP
#undef ORVIK_X86_64_PATCH
#undef ORVIK_X86_64_BLOCK

}  // namespace orvik

#endif
#endif  // ORVIKCRYPTO_CIPHER_X86_64_TRANSFORM_H
