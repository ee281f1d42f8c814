// SPDX-License-Identifier: MIT
// keyScheduleX86_64: the key schedule's 256 steps in GNU assembly for
// x86-64, eight to a block and four blocks to an asm; the constructor in
// cipher/key_stream.h takes it wherever cipher/assembly_loops.h says the
// target has it.
#ifndef ORVIKCRYPTO_CIPHER_X86_64_KEY_SCHEDULE_H
#define ORVIKCRYPTO_CIPHER_X86_64_KEY_SCHEDULE_H

#include "cipher/assembly_loops.h"

#ifdef ORVIKCRYPTO_HAVE_X86_64_LOOP

#include <cstdint>

namespace orvik {

// The one chain from step to step is j += S[n] + K[n].  Each block reads
// its eight entries S[n..n+7] into registers before any of its exchanges,
// so no read of the entry a step starts from comes after an exchange whose
// target is still being computed: the CPU would otherwise order that read
// behind the store to S[j], and the chain would run through memory.  When
// an exchange lands on an entry still ahead in the block (j in n+b+1 ..
// n+7, about 3.5 steps in 256), that entry's register is stale; a branch
// to a patch after the block reloads the rest of the block from S.  The
// window test is one add and one compare: e carries j - n - (b + 1) from
// step to step.  j, t and the indices are 8-bit adds into registers whose
// upper bits stay zero, so they index S with no zero-extension, and the key
// table is reached at a fixed 1 KiB from S.
//
// The block needs thirteen registers (n, j, e, t, v0-v7 and S).  x86-64
// leaves fourteen with a frame pointer (rsp and rbp taken), at every
// optimisation level and with the sanitizers, which add no register of
// their own to an asm.  The asm names its writes to the tables with a
// "memory" clobber rather than a memory operand: at -O0 GCC gives such an
// operand an address register of its own, a fourteenth.  Having no memory
// output, it must be volatile:
// otherwise GCC sees only register outputs that nothing reads after the
// last block, and drops the asm.  The Debug, -O0 and sanitizer builds of
// scripts/test compile it every run.

// Step b: t = S[n+b] + K[n+b], j += t, and e moves on by t while t still
// holds it; then t is free to carry S[j] through the exchange, S[n+b]
// coming from its register.  Moving e on before the exchange, not after,
// spares the register the exchange would otherwise need.
#define ORVIK_WINDOW_ADVANCE(b)                                                   \
    "movl 1024+4*" #b "(%[s],%[n],4), %k[t]\n\t"                                  \
    "addb %b[v" #b "], %b[t]\n\t"                                                 \
    "addb %b[t], %b[j]\n\t"

#define ORVIK_WINDOW_EXCHANGE(b)                                                  \
    "movl (%[s],%[j],4), %k[t]\n\t"                                               \
    "movl %k[v" #b "], (%[s],%[j],4)\n\t"                                         \
    "movl %k[t], 4*" #b "(%[s],%[n],4)\n\t"

// Step b of block k of an asm: its patch is labelled 1kb and returns to
// 2kb, so that the four blocks' labels stay apart.
#define ORVIK_WINDOW_STEP(k, b)                                                   \
    ORVIK_WINDOW_ADVANCE(b)                                                       \
    "leal -1(%q[e],%q[t]), %k[e]\n\t"                                             \
    ORVIK_WINDOW_EXCHANGE(b)                                                      \
    "cmpb $(6-" #b "), %b[e]\n\t"                                                 \
    "jbe 1" #k #b "f\n\t"                                                         \
    "2" #k #b ":\n\t"

// The last step has nothing ahead of it in the block; it moves n on and
// starts e for the next block at j - n.
#define ORVIK_WINDOW_LAST_STEP                                                    \
    ORVIK_WINDOW_ADVANCE(7)                                                       \
    ORVIK_WINDOW_EXCHANGE(7)                                                      \
    "addl $8, %k[n]\n\t"                                                          \
    "movl %k[j], %k[e]\n\t"                                                       \
    "subl %k[n], %k[e]\n\t"

#define ORVIK_WINDOW_LOAD(b) "movl 4*" #b "(%[s],%[n],4), %k[v" #b "]\n\t"

// The patch for a landing at step b reloads entries 1..7 of the block: those
// after b are the ones that may be stale, and those up to b are not read
// again in this block, so one text serves every step.
#define ORVIK_WINDOW_PATCH(k, b)                                                  \
    "1" #k #b ": " ORVIK_WINDOW_LOAD(1) ORVIK_WINDOW_LOAD(2) ORVIK_WINDOW_LOAD(3)      \
    ORVIK_WINDOW_LOAD(4) ORVIK_WINDOW_LOAD(5) ORVIK_WINDOW_LOAD(6) ORVIK_WINDOW_LOAD(7) \
    "jmp 2" #k #b "b\n\t"

#define ORVIK_WINDOW_BLOCK(k)                                                     \
    ORVIK_WINDOW_LOAD(0) ORVIK_WINDOW_LOAD(1) ORVIK_WINDOW_LOAD(2) ORVIK_WINDOW_LOAD(3) \
    ORVIK_WINDOW_LOAD(4) ORVIK_WINDOW_LOAD(5) ORVIK_WINDOW_LOAD(6) ORVIK_WINDOW_LOAD(7) \
    ORVIK_WINDOW_STEP(k, 0) ORVIK_WINDOW_STEP(k, 1) ORVIK_WINDOW_STEP(k, 2)        \
    ORVIK_WINDOW_STEP(k, 3) ORVIK_WINDOW_STEP(k, 4) ORVIK_WINDOW_STEP(k, 5)        \
    ORVIK_WINDOW_STEP(k, 6) ORVIK_WINDOW_LAST_STEP

#define ORVIK_WINDOW_PATCHES(k)                                                   \
    ORVIK_WINDOW_PATCH(k, 0) ORVIK_WINDOW_PATCH(k, 1) ORVIK_WINDOW_PATCH(k, 2)     \
    ORVIK_WINDOW_PATCH(k, 3) ORVIK_WINDOW_PATCH(k, 4) ORVIK_WINDOW_PATCH(k, 5)     \
    ORVIK_WINDOW_PATCH(k, 6)

// Runs the schedule over tables[0..255], the permutation holding 0..255,
// with the filled key table in tables[256..511] (KeyStream's layout).
// Four blocks, thirty-two steps, go to an asm, their patches after all
// four: the jump over the patches and the loop's own branch then come once
// in thirty-two steps, not once in eight, as in the i386 schedule.
// The asm writes the permutation, which clang-tidy does not see.
inline void keyScheduleX86_64(std::int32_t* tables) noexcept {  // NOLINT(readability-non-const-parameter)
    std::uint64_t n = 0;
    std::uint64_t j = 0;
    std::uint64_t e = 0;
    std::uint64_t t = 0;
    std::uint64_t v0 = 0;
    std::uint64_t v1 = 0;
    std::uint64_t v2 = 0;
    std::uint64_t v3 = 0;
    std::uint64_t v4 = 0;
    std::uint64_t v5 = 0;
    std::uint64_t v6 = 0;
    std::uint64_t v7 = 0;
    for (int step = 0; step < 256; step += 32) {
        __asm__ volatile(ORVIK_WINDOW_BLOCK(0) ORVIK_WINDOW_BLOCK(1) ORVIK_WINDOW_BLOCK(2) ORVIK_WINDOW_BLOCK(3)
                         "jmp 3f\n\t"
                         ORVIK_WINDOW_PATCHES(0) ORVIK_WINDOW_PATCHES(1) ORVIK_WINDOW_PATCHES(2)
                         ORVIK_WINDOW_PATCHES(3)
                         "3:"
                         : [n] "+r"(n), [j] "+r"(j), [e] "+r"(e), [t] "+r"(t), [v0] "+r"(v0), [v1] "+r"(v1),
                           [v2] "+r"(v2), [v3] "+r"(v3), [v4] "+r"(v4), [v5] "+r"(v5), [v6] "+r"(v6), [v7] "+r"(v7)
                         : [s] "r"(tables)
                         : "cc", "memory");
    }
}

#undef ORVIK_WINDOW_ADVANCE
#undef ORVIK_WINDOW_EXCHANGE
#undef ORVIK_WINDOW_STEP
#undef ORVIK_WINDOW_LAST_STEP
#undef ORVIK_WINDOW_LOAD
#undef ORVIK_WINDOW_PATCH
#undef ORVIK_WINDOW_BLOCK
#undef ORVIK_WINDOW_PATCHES

}  // namespace orvik

#endif
#endif  // ORVIKCRYPTO_CIPHER_X86_64_KEY_SCHEDULE_H
