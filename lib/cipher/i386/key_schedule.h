// SPDX-License-Identifier: MIT
// keyScheduleI386: the key schedule's 256 steps in GNU assembly for 32-bit
// x86, thirty-two to an asm; the constructor in cipher/key_stream.h takes it
// wherever cipher/assembly_loops.h says the target has it.
#ifndef ORVIKCRYPTO_CIPHER_I386_KEY_SCHEDULE_H
#define ORVIKCRYPTO_CIPHER_I386_KEY_SCHEDULE_H

#include "cipher/assembly_loops.h"

#ifdef ORVIKCRYPTO_HAVE_I386_LOOP

#include <cstdint>

namespace orvik {

// The one chain from step to step is j += S[n] + K[n].  The entry the next
// step starts from, S[n + 1], is read before this step's exchange writes,
// and its sum with K[n + 1] is formed off the chain, so each step adds one
// byte to j and nothing on the chain waits for memory.  When the exchange
// lands on that entry (j == n + 1, one step in 256) it has just stored
// `cur` there; a branch to a patch after the steps takes that value.
//
// x86-64's schedule reads a whole block's eight entries ahead (thirteen
// registers); here there are six.  ebp stays the frame pointer in the
// builds that keep one, esp is the stack, and the steps need exactly the
// other six: n, j, t, the two value registers, and S.  j, t and the value
// registers are taken in the four with byte halves (constraint "q"), for
// the 8-bit adds: an 8-bit add into a register whose upper bits are zero
// yields the index itself, with no zero-extension.  GCC since version 5
// gives ebx to an asm in position-independent code, keeping the GOT
// pointer elsewhere.  The tables are named by a "memory" clobber, not a
// memory operand, which at -O0 would want a seventh register for its
// address.  The Debug, -O0, PIC and sanitizer builds compile it.
//
// The landing test compares values, not indices, as x86-64's keystream
// loop does: S is a permutation, so S[j] == S[n + 1], both read before the
// exchange, holds exactly when j == n + 1.  The very last step
// reads "S[256]", the key table's first entry; it compares that with S[j]
// and may take the patch, which only changes the value register, unused
// after the last step.
#define ORVIK_I386_SCHEDULE_STEP(k, b, cur, next)                                 \
    "movl 4*(8*" #k "+" #b ")+4(%[s],%[n],4), %[" #next "]\n\t"                    \
    "movl 1024+4*(8*" #k "+" #b ")(%[s],%[n],4), %[t]\n\t"                         \
    "addb %b[" #cur "], %b[t]\n\t"                                                \
    "addb %b[t], %b[j]\n\t"                                                       \
    "movl (%[s],%[j],4), %[t]\n\t"                                                \
    "movl %[" #cur "], (%[s],%[j],4)\n\t"                                         \
    "movl %[t], 4*(8*" #k "+" #b ")(%[s],%[n],4)\n\t"                             \
    "cmpl %[t], %[" #next "]\n\t"                                                 \
    "je 1" #k #b "f\n\t"                                                          \
    "2" #k #b ":\n\t"

#define ORVIK_I386_SCHEDULE_PATCH(k, b, cur, next)                                \
    "1" #k #b ": movl %[" #cur "], %[" #next "]\n\tjmp 2" #k #b "b\n\t"

// Eight steps, entries n + 8k .. n + 8k + 7, the two value registers
// trading places from step to step, and their patches.
#define ORVIK_I386_SCHEDULE_EIGHT(k)                                              \
    ORVIK_I386_SCHEDULE_STEP(k, 0, cur, next) ORVIK_I386_SCHEDULE_STEP(k, 1, next, cur) \
    ORVIK_I386_SCHEDULE_STEP(k, 2, cur, next) ORVIK_I386_SCHEDULE_STEP(k, 3, next, cur) \
    ORVIK_I386_SCHEDULE_STEP(k, 4, cur, next) ORVIK_I386_SCHEDULE_STEP(k, 5, next, cur) \
    ORVIK_I386_SCHEDULE_STEP(k, 6, cur, next) ORVIK_I386_SCHEDULE_STEP(k, 7, next, cur)
#define ORVIK_I386_SCHEDULE_PATCHES(k)                                            \
    ORVIK_I386_SCHEDULE_PATCH(k, 0, cur, next) ORVIK_I386_SCHEDULE_PATCH(k, 1, next, cur) \
    ORVIK_I386_SCHEDULE_PATCH(k, 2, cur, next) ORVIK_I386_SCHEDULE_PATCH(k, 3, next, cur) \
    ORVIK_I386_SCHEDULE_PATCH(k, 4, cur, next) ORVIK_I386_SCHEDULE_PATCH(k, 5, next, cur) \
    ORVIK_I386_SCHEDULE_PATCH(k, 6, cur, next) ORVIK_I386_SCHEDULE_PATCH(k, 7, next, cur)

// Runs the schedule over tables[0..255], the permutation holding 0..255,
// with the filled key table in tables[256..511] (KeyStream's layout).
// Thirty-two steps to an asm, not eight: each asm ends in a jump over its
// patches and a loop branch, two taken branches that the front end pays
// for whatever else the core is doing.
// The asm writes the permutation, which clang-tidy does not see.
inline void keyScheduleI386(std::int32_t* tables) noexcept {  // NOLINT(readability-non-const-parameter)
    std::uint32_t n = 0;
    std::uint32_t j = 0;
    auto cur = static_cast<std::uint32_t>(tables[0]);
    std::uint32_t next = 0;
    std::uint32_t t = 0;
    do {
        __asm__ __volatile__(
            ORVIK_I386_SCHEDULE_EIGHT(0) ORVIK_I386_SCHEDULE_EIGHT(1)
            ORVIK_I386_SCHEDULE_EIGHT(2) ORVIK_I386_SCHEDULE_EIGHT(3)
            "addl $32, %[n]\n\t"
            "jmp 3f\n\t"
            ORVIK_I386_SCHEDULE_PATCHES(0) ORVIK_I386_SCHEDULE_PATCHES(1)
            ORVIK_I386_SCHEDULE_PATCHES(2) ORVIK_I386_SCHEDULE_PATCHES(3)
            "3:"
            : [n] "+r"(n), [j] "+q"(j), [cur] "+q"(cur), [next] "+q"(next), [t] "+q"(t)
            : [s] "r"(tables)
            : "cc", "memory");
    } while (n < 256);
}

#undef ORVIK_I386_SCHEDULE_STEP
#undef ORVIK_I386_SCHEDULE_PATCH
#undef ORVIK_I386_SCHEDULE_EIGHT
#undef ORVIK_I386_SCHEDULE_PATCHES

}  // namespace orvik

#endif
#endif  // ORVIKCRYPTO_CIPHER_I386_KEY_SCHEDULE_H
