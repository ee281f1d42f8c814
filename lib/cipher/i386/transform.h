// SPDX-License-Identifier: MIT
// transformI386: the buffer loop of cipher/transform.h for 32-bit x86.  On
// CPUs with SSE2 the generator's steps are GNU assembly, eight to a block,
// with their keystream in XMM registers; the i686 baseline runs the portable
// loop (cipher/transform_portable.h).  cipher/i386/cpu_choice.h chooses
// between them at run time.
//
// Built where cipher/assembly_loops.h says so.
#ifndef ORVIKCRYPTO_CIPHER_I386_TRANSFORM_H
#define ORVIKCRYPTO_CIPHER_I386_TRANSFORM_H

#include "cipher/assembly_loops.h"

#ifdef ORVIKCRYPTO_HAVE_I386_LOOP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

#include "cipher/combine.h"
#include "cipher/i386/cpu_choice.h"
#include "cipher/key_stream.h"
#include "cipher/single_steps.h"
#include "cipher/transform_portable.h"

namespace orvik {

// Why assembly: built for i686, the portable loop keeps more values live
// than 32-bit x86 has registers and spills five of them a byte, and it
// zero-extends every byte index before using it.  Here each value has a
// register of its own for the whole block, and an 8-bit add into a
// register whose upper bits are zero yields the index itself.
//
// One step, for entry i = x + b of a block (cur holds S[i]; next, read
// ahead, is the next step's cur, and this step's cur the register that the
// next step reads ahead into):
//   next = S[i + 1]   read before this step's exchange writes
//   j += cur          (8-bit)
//   ty = S[j];  S[j] = cur;  S[i] = ty
//   if S[j] was S[i + 1], j == i + 1: next = cur   (1 step in 256)
//   ty += cur (8-bit);  keystream byte i = S[ty]
// as in cipher/x86_64/transform.h, where the reasons for the read ahead,
// the value test and the patch out of line are given.
//
// The block needs six registers (x, j, cur, next, ty and S): all that
// 32-bit x86 leaves with a frame pointer.  j, cur, next and ty take the
// four with byte halves (constraint "q"), for the 8-bit adds; x and S the
// other two.  GCC since version 5 gives ebx to an asm in position-
// independent code too.  The tables are named by a "memory" clobber, not a
// memory operand, which at -O0 would want a seventh register for its
// address.  The -O0, Debug, PIC and sanitizer builds compile it.
//
// So no general register is left for the keystream, which x86-64 rotates
// into one of its own; here it goes to an XMM register, a 16-bit lane per
// byte (pinsrw loads the table entry, whose upper bits are zero, straight
// into lane b): no store, and nothing to wait for, where a store would hold
// up the combine that loads it back.
#define ORVIK_I386_STEP(b, cur, next, keep)                                       \
    "movl 4*" #b "+4(%[s],%[x],4), %[" #next "]\n\t"                              \
    "addb %b[" #cur "], %b[j]\n\t"                                                \
    "movl (%[s],%[j],4), %[ty]\n\t"                                               \
    "movl %[" #cur "], (%[s],%[j],4)\n\t"                                         \
    "movl %[ty], 4*" #b "(%[s],%[x],4)\n\t"                                       \
    "cmpl %[ty], %[" #next "]\n\t"                                                \
    "je 1" #b "f\n\t"                                                             \
    "2" #b ":\n\t"                                                                \
    "addb %b[" #cur "], %b[ty]\n\t"                                               \
    keep

// Where keystream byte x + b goes: to 16-bit lane b of an XMM register
// (keys), straight from the table entry, whose upper bits are zero.  The
// pairs of blocks below load a block's
// first byte with movd, which writes the whole register: pinsrw merges
// into what the register held, so it would wait for the previous block's
// lanes, chaining every block's keystream to the one before.
#define ORVIK_I386_KEEP_IN_XMM(b) "pinsrw $" #b ", (%[s],%[ty],4), %[keys]\n\t"
#define ORVIK_I386_LANE(lane, reg) "pinsrw $" #lane ", (%[s],%[ty],4), %[" #reg "]\n\t"
#define ORVIK_I386_FIRST_LANE(reg) "movd (%[s],%[ty],4), %[" #reg "]\n\t"

#define ORVIK_I386_PATCH(b, cur, next) "1" #b ": movl %[" #cur "], %[" #next "]\n\tjmp 2" #b "b\n\t"

// The last step reads the first entry of the next block as the others do,
// from S + 4 * (x + 8); after entry 255 that is not entry 0 but the key
// table's first entry, there being no register left to form the wrapped
// index in.  So x moves on and wraps, and where it wrapped, entry 0 is read
// again after the block, behind the exchanges (1 block in 32).  A landing
// test against the entry past the table may take its patch; the reload
// replaces what the patch wrote.
#define ORVIK_I386_BLOCK(keep)                                                    \
    ORVIK_I386_STEP(0, cur, next, keep(0)) ORVIK_I386_STEP(1, next, cur, keep(1)) \
    ORVIK_I386_STEP(2, cur, next, keep(2)) ORVIK_I386_STEP(3, next, cur, keep(3)) \
    ORVIK_I386_STEP(4, cur, next, keep(4)) ORVIK_I386_STEP(5, next, cur, keep(5)) \
    ORVIK_I386_STEP(6, cur, next, keep(6)) ORVIK_I386_STEP(7, next, cur, keep(7)) \
    "addl $8, %[x]\n\t"                                                           \
    "andl $255, %[x]\n\t"                                                         \
    "jnz 3f\n\t"                                                                  \
    "movl (%[s]), %[cur]\n\t"                                                     \
    "jmp 3f\n\t"                                                                  \
    ORVIK_I386_PATCH(0, cur, next) ORVIK_I386_PATCH(1, next, cur)                 \
    ORVIK_I386_PATCH(2, cur, next) ORVIK_I386_PATCH(3, next, cur)                 \
    ORVIK_I386_PATCH(4, cur, next) ORVIK_I386_PATCH(5, next, cur)                 \
    ORVIK_I386_PATCH(6, cur, next) ORVIK_I386_PATCH(7, next, cur)                 \
    "3:"

// Where the blocks stand: x, the entry the next block starts from (a
// multiple of 8), cur = S[x], and j, each below 256.
struct I386Cursor {
    std::uint32_t x;
    std::uint32_t j;
    std::uint32_t cur;
};

// One block: the eight steps for entries x .. x + 7, their keystream in
// the eight 16-bit lanes of the result, the cursor moved on.  Inlined
// always: the cursor must stay in registers from block to block.
[[gnu::target("sse2"), gnu::always_inline]] inline __m128i keystreamBlockI386Sse2(
    std::int32_t* s,  // NOLINT(readability-non-const-parameter)
    I386Cursor& at) noexcept {
    std::uint32_t next = 0;
    std::uint32_t ty = 0;
    __m128i keys;
    __asm__ __volatile__(ORVIK_I386_BLOCK(ORVIK_I386_KEEP_IN_XMM)
                         : [x] "+r"(at.x), [j] "+q"(at.j), [cur] "+q"(at.cur), [next] "+q"(next), [ty] "+q"(ty),
                           [keys] "=x"(keys)
                         : [s] "r"(s)
                         : "cc", "memory");
    return keys;
}

// Two blocks to an iteration, sixteen steps, entries x .. x + 15: the
// first block's keystream in the lanes of k1, the second's in k2.
#define ORVIK_I386_PAIR_STEPS                                                     \
    ORVIK_I386_STEP(0, cur, next, ORVIK_I386_FIRST_LANE(k1))                      \
    ORVIK_I386_STEP(1, next, cur, ORVIK_I386_LANE(1, k1))                         \
    ORVIK_I386_STEP(2, cur, next, ORVIK_I386_LANE(2, k1))                         \
    ORVIK_I386_STEP(3, next, cur, ORVIK_I386_LANE(3, k1))                         \
    ORVIK_I386_STEP(4, cur, next, ORVIK_I386_LANE(4, k1))                         \
    ORVIK_I386_STEP(5, next, cur, ORVIK_I386_LANE(5, k1))                         \
    ORVIK_I386_STEP(6, cur, next, ORVIK_I386_LANE(6, k1))                         \
    ORVIK_I386_STEP(7, next, cur, ORVIK_I386_LANE(7, k1))                         \
    ORVIK_I386_STEP(8, cur, next, ORVIK_I386_FIRST_LANE(k2))                      \
    ORVIK_I386_STEP(9, next, cur, ORVIK_I386_LANE(1, k2))                         \
    ORVIK_I386_STEP(10, cur, next, ORVIK_I386_LANE(2, k2))                        \
    ORVIK_I386_STEP(11, next, cur, ORVIK_I386_LANE(3, k2))                        \
    ORVIK_I386_STEP(12, cur, next, ORVIK_I386_LANE(4, k2))                        \
    ORVIK_I386_STEP(13, next, cur, ORVIK_I386_LANE(5, k2))                        \
    ORVIK_I386_STEP(14, cur, next, ORVIK_I386_LANE(6, k2))                        \
    ORVIK_I386_STEP(15, next, cur, ORVIK_I386_LANE(7, k2))

#define ORVIK_I386_PAIR_PATCHES                                                   \
    ORVIK_I386_PATCH(0, cur, next) ORVIK_I386_PATCH(1, next, cur)                 \
    ORVIK_I386_PATCH(2, cur, next) ORVIK_I386_PATCH(3, next, cur)                 \
    ORVIK_I386_PATCH(4, cur, next) ORVIK_I386_PATCH(5, next, cur)                 \
    ORVIK_I386_PATCH(6, cur, next) ORVIK_I386_PATCH(7, next, cur)                 \
    ORVIK_I386_PATCH(8, cur, next) ORVIK_I386_PATCH(9, next, cur)                 \
    ORVIK_I386_PATCH(10, cur, next) ORVIK_I386_PATCH(11, next, cur)               \
    ORVIK_I386_PATCH(12, cur, next) ORVIK_I386_PATCH(13, next, cur)               \
    ORVIK_I386_PATCH(14, cur, next) ORVIK_I386_PATCH(15, next, cur)

// Runs `pairs` pairs of blocks from the cursor over input[0 .. 16 * pairs)
// into output, x + 16 * pairs <= 256: each pair's sixteen keystream bytes
// combined with sixteen data bytes (combineSse2's rule, written out), all
// in one asm, so that j, cur and x never leave their registers (around a
// block asm, a C++ loop with no register to spare moves them through the
// frame every pair).  No register is left for the data pointers
// either, so the data is reached from x: input and output less the first
// x, loaded into ty, which is free between blocks, from the last entries
// of the key table (`scratch`, which the schedule is done with, 1 KiB past
// S), as is the x to stop at.  Not from the frame: a memory operand there
// takes a register of its own to address wherever the frame is not at a
// fixed place from esp or ebp, as in AddressSanitizer's builds.  The last
// pair of a run may end at entry 256; its last step then read the key
// table's first entry, and entry 0 is read again after the asm, as the
// block asm does.
[[gnu::target("sse2")]] inline void keystreamPairsI386Sse2(std::int32_t* s,  // NOLINT(readability-non-const-parameter)
                                                          std::int32_t* scratch, I386Cursor& at,
                                                          const std::uint8_t* input, std::uint8_t* output,
                                                          std::size_t pairs) noexcept {
    std::uint32_t next = 0;
    std::uint32_t ty = 0;
    // Key table entries 253 to 255, 1024 + 4 * 253 = 2036 bytes from S.
    auto* const words = reinterpret_cast<std::uint32_t*>(scratch + 253);
    words[0] = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(input)) - at.x;
    words[1] = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(output)) - at.x;
    words[2] = at.x + 16 * static_cast<std::uint32_t>(pairs);
    __m128i k1;
    __m128i k2;
    __m128i data;
    __m128i kept;
    __asm__ __volatile__("0:\n\t"
                         ORVIK_I386_PAIR_STEPS
                         "addl $16, %[x]\n\t"
                         "movl 2036(%[s]), %[ty]\n\t"
                         "movdqu -16(%[ty],%[x]), %[data]\n\t"
                         "packuswb %[k2], %[k1]\n\t"
                         "movdqa %[data], %[kept]\n\t"
                         "pcmpeqb %[k1], %[kept]\n\t"
                         "pxor %[data], %[k1]\n\t"
                         "pand %[data], %[kept]\n\t"
                         "por %[kept], %[k1]\n\t"
                         "movl 2040(%[s]), %[ty]\n\t"
                         "movdqu %[k1], -16(%[ty],%[x])\n\t"
                         "cmpl 2044(%[s]), %[x]\n\t"
                         "jb 0b\n\t"
                         "jmp 3f\n\t"
                         ORVIK_I386_PAIR_PATCHES
                         "3:"
                         : [x] "+r"(at.x), [j] "+q"(at.j), [cur] "+q"(at.cur), [next] "+q"(next), [ty] "+q"(ty),
                           [k1] "=&x"(k1), [k2] "=&x"(k2), [data] "=&x"(data), [kept] "=&x"(kept)
                         : [s] "r"(s)
                         : "cc", "memory");
    if (at.x == 256) {
        at.x = 0;
        at.cur = static_cast<std::uint32_t>(s[0]);
    }
}

// Runs `count` blocks from the cursor over input[0 .. 8 * count) into
// output, with the keystream in XMM registers: two blocks' lanes packed to
// sixteen bytes, and combined with sixteen
// data bytes at once (as combineSixteen does on x86-64), in pairs of
// blocks; an odd last block on its own.
struct BlocksInXmm {
    [[gnu::target("sse2")]] static void run(std::int32_t* s, std::int32_t* keyTable, I386Cursor& at,
                                             const std::uint8_t* input, std::uint8_t* output,
                                             std::size_t count) noexcept {
        const std::size_t b = count & ~std::size_t{1};
        if (b != 0) {
            keystreamPairsI386Sse2(s, keyTable, at, input, output, b / 2);
        }
        if (b < count) {
            const __m128i key = _mm_packus_epi16(keystreamBlockI386Sse2(s, at), _mm_setzero_si128());
            const __m128i data = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(input + 8 * b));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(output + 8 * b), combineSse2(data, key));
        }
    }
};

// Same contract as transform() in cipher/transform.h, with the blocks run
// by `Blocks`; inlined into the entry point below.  The key table does not
// hold the key afterwards.
template <typename Blocks>
[[gnu::always_inline]] inline void transformI386With(KeyStream& keyStream, const std::uint8_t* input,
                                                     std::uint8_t* output, std::size_t length) noexcept {
    std::int32_t* const s = keyStream.permutation_;
    std::int32_t* const keyTable = keyStream.keyTable_;
    auto i = static_cast<std::uint8_t>(keyStream.i_);
    auto j = static_cast<std::uint8_t>(keyStream.j_);

    // A block may start at any entry x up to 248, so that its eight
    // entries stay within the table and are fixed offsets from x; where x
    // is past 248, single steps take the loop to entry 0.  Every call
    // starts at entry 1, so a short one is all blocks: a 16-byte call two
    // of them, where steps up to a multiple of 8 would have taken seven
    // single steps and one block.
    std::size_t p = 0;
    while (length - p >= 8) {
        const auto x = static_cast<std::uint8_t>(i + 1);
        if (x > 256 - 8) {
            const std::size_t toWrap = 256U - x;
            stepsReadingAhead(s, i, j, input + p, output + p, toWrap);
            p += toWrap;
            continue;
        }
        I386Cursor at{x, j, static_cast<std::uint32_t>(s[x])};
        const std::size_t fit = (256U - x) / 8;
        const std::size_t blocks = (length - p) / 8 < fit ? (length - p) / 8 : fit;
        Blocks::run(s, keyTable, at, input + p, output + p, blocks);
        p += 8 * blocks;
        i = static_cast<std::uint8_t>(at.x - 1);
        j = static_cast<std::uint8_t>(at.j);
    }
    stepsReadingAhead(s, i, j, input + p, output + p, length - p);

    keyStream.i_ = i;
    keyStream.j_ = j;
}

// The loop for each kind of CPU, as one function each.  Without SSE2 it is
// the portable loop, built for the i686 baseline (docs/i386.md gives its
// speed): no such CPU is fast enough for a loop of its own to matter.  The
// SSE2 one is compiled for SSE2 as a whole, so
// that its blocks and combines are inlined (a call would spill the cursor),
// while everything else in the module stays within the i686 baseline.
// Tests and benchmarks call both directly, whichever this CPU would be given.
inline void transformI386Scalar(KeyStream& keyStream, const std::uint8_t* input, std::uint8_t* output,
                                std::size_t length) noexcept {
    transformPortable(keyStream, input, output, length);
}

[[gnu::target("sse2")]] inline void transformI386Sse2(KeyStream& keyStream, const std::uint8_t* input,
                                                     std::uint8_t* output, std::size_t length) noexcept {
    transformI386With<BlocksInXmm>(keyStream, input, output, length);
}

// The loop this CPU takes (cipher/i386/cpu_choice.h).
inline void transformI386(KeyStream& keyStream, const std::uint8_t* input, std::uint8_t* output,
                          std::size_t length) noexcept {
    if (i386Combine() == I386Combine::sse2) {
        transformI386Sse2(keyStream, input, output, length);
    } else {
        transformI386Scalar(keyStream, input, output, length);
    }
}

#undef ORVIK_I386_STEP
#undef ORVIK_I386_PATCH
#undef ORVIK_I386_BLOCK
#undef ORVIK_I386_KEEP_IN_XMM
#undef ORVIK_I386_LANE
#undef ORVIK_I386_FIRST_LANE
#undef ORVIK_I386_PAIR_STEPS
#undef ORVIK_I386_PAIR_PATCHES

}  // namespace orvik

#endif
#endif  // ORVIKCRYPTO_CIPHER_I386_TRANSFORM_H
