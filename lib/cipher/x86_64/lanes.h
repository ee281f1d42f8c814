// SPDX-License-Identifier: MIT
// scheduleLanesX86_64, keystreamLanesX86_64: the eight-lane schedule and
// keystream of cipher/lanes_portable.h in GNU assembly for x86-64, where
// cipher/assembly_loops.h says the target has it.
#ifndef ORVIKCRYPTO_CIPHER_X86_64_LANES_H
#define ORVIKCRYPTO_CIPHER_X86_64_LANES_H

#include "cipher/assembly_loops.h"

#ifdef ORVIKCRYPTO_HAVE_X86_64_LOOP

#include <cstddef>
#include <cstdint>

#include "cipher/lane_tables.h"

namespace orvik {

// Why assembly: the lanes are bound by the core's load and store units, but
// on a core whose other hardware thread is busy the instructions around the
// memory operations are shared too.  The compiler keeps each j as a byte,
// zero-extends it and forms an address from it with an instruction of its
// own, eight instructions a lane's step.  Here j lives in a register whose
// upper bits stay zero, an 8-bit add moves it on, and it indexes the lane's
// table directly from one base at the lane's fixed offset: seven a step in
// the schedule (its key byte's load included), eight in the keystream.  The lanes' tables, key tables and
// keystream blocks are all fixed offsets from the one base.
//
// Thirteen registers (the base, n and the key byte, or i and p in the
// keystream, two temporaries and the eight j): x86-64 leaves fourteen with
// a frame pointer, so this builds at every optimisation level and under the
// sanitizers, as the single-message schedule of
// cipher/x86_64/key_schedule.h does.  The asm names its writes with a
// "memory" clobber and is volatile for the reasons given there.
constexpr std::size_t kX86_64Lanes = 8;
using X86_64LaneTables = LaneTables<kX86_64Lanes>;

// Step n of lane l of the schedule: k = K[n] (lane l's key table);
// c = S[n]; j += c + k; S[n] = S[j]; S[j] = c.
#define ORVIK_LANE_SCHEDULE_STEP(l)                                              \
    "movzbl 2048+" #l "*256(%[s],%[n]), %k[k]\n\t"                                \
    "movzbl " #l "*256(%[s],%[n]), %k[c]\n\t"                                    \
    "leal (%q[c],%q[k]), %k[t]\n\t"                                              \
    "addb %b[t], %b[j" #l "]\n\t"                                                \
    "movzbl " #l "*256(%[s],%[j" #l "]), %k[t]\n\t"                              \
    "movb %b[t], " #l "*256(%[s],%[n])\n\t"                                      \
    "movb %b[c], " #l "*256(%[s],%[j" #l "])\n\t"

#define ORVIK_LANES_SCHEDULE                                                     \
    ORVIK_LANE_SCHEDULE_STEP(0) ORVIK_LANE_SCHEDULE_STEP(1)                      \
    ORVIK_LANE_SCHEDULE_STEP(2) ORVIK_LANE_SCHEDULE_STEP(3)                      \
    ORVIK_LANE_SCHEDULE_STEP(4) ORVIK_LANE_SCHEDULE_STEP(5)                      \
    ORVIK_LANE_SCHEDULE_STEP(6) ORVIK_LANE_SCHEDULE_STEP(7)

inline void scheduleLanesX86_64(X86_64LaneTables& t) noexcept {
    static_assert(offsetof(X86_64LaneTables, keyTable) == 2048, "the key tables follow the permutations");
    std::uint8_t* const s = t.permutation;
    std::uint64_t j0 = 0;
    std::uint64_t j1 = 0;
    std::uint64_t j2 = 0;
    std::uint64_t j3 = 0;
    std::uint64_t j4 = 0;
    std::uint64_t j5 = 0;
    std::uint64_t j6 = 0;
    std::uint64_t j7 = 0;
    std::uint64_t c = 0;
    std::uint64_t t0 = 0;
    for (std::uint64_t n = 0; n < 256; ++n) {
        std::uint64_t k = 0;
        __asm__ volatile(ORVIK_LANES_SCHEDULE
                         : [j0] "+r"(j0), [j1] "+r"(j1), [j2] "+r"(j2), [j3] "+r"(j3), [j4] "+r"(j4),
                           [j5] "+r"(j5), [j6] "+r"(j6), [j7] "+r"(j7), [c] "+r"(c), [t] "+r"(t0), [k] "+r"(k)
                         : [s] "r"(s), [n] "r"(n)
                         : "cc", "memory");
    }
    t.i = 0;
    for (std::uint8_t& j : t.j) {
        j = 0;
    }
}

// Keystream step of lane l: c = S[i]; j += c; t = S[j]; S[i] = t; S[j] = c;
// lane l's block byte p = S[(c + t) mod 256].  The sum is an 8-bit add into
// t, whose upper bits the load left zero.
#define ORVIK_LANE_KEYSTREAM_STEP(l)                                             \
    "movzbl " #l "*256(%[s],%[i]), %k[c]\n\t"                                    \
    "addb %b[c], %b[j" #l "]\n\t"                                                \
    "movzbl " #l "*256(%[s],%[j" #l "]), %k[t]\n\t"                              \
    "movb %b[t], " #l "*256(%[s],%[i])\n\t"                                      \
    "movb %b[c], " #l "*256(%[s],%[j" #l "])\n\t"                                \
    "addb %b[c], %b[t]\n\t"                                                      \
    "movzbl " #l "*256(%[s],%[t]), %k[t]\n\t"                                    \
    "movb %b[t], 4096+" #l "*64(%[s],%[p])\n\t"

// Same contract as keystreamLanes<8> (cipher/lanes_portable.h).
inline void keystreamLanesX86_64(X86_64LaneTables& t, std::size_t count) noexcept {
    static_assert(offsetof(X86_64LaneTables, keystream) == 4096 && kLaneBlock == 64,
                  "the keystream blocks, 64 bytes each, follow the key tables");
    std::uint8_t* const s = t.permutation;
    std::uint64_t j0 = t.j[0];
    std::uint64_t j1 = t.j[1];
    std::uint64_t j2 = t.j[2];
    std::uint64_t j3 = t.j[3];
    std::uint64_t j4 = t.j[4];
    std::uint64_t j5 = t.j[5];
    std::uint64_t j6 = t.j[6];
    std::uint64_t j7 = t.j[7];
    std::uint64_t i = t.i;
    std::uint64_t c = 0;
    std::uint64_t t0 = 0;
    for (std::uint64_t p = 0; p < count; ++p) {
        i = (i + 1) & 0xff;
        __asm__ volatile(ORVIK_LANE_KEYSTREAM_STEP(0) ORVIK_LANE_KEYSTREAM_STEP(1) ORVIK_LANE_KEYSTREAM_STEP(2)
                         ORVIK_LANE_KEYSTREAM_STEP(3) ORVIK_LANE_KEYSTREAM_STEP(4) ORVIK_LANE_KEYSTREAM_STEP(5)
                         ORVIK_LANE_KEYSTREAM_STEP(6) ORVIK_LANE_KEYSTREAM_STEP(7)
                         : [j0] "+r"(j0), [j1] "+r"(j1), [j2] "+r"(j2), [j3] "+r"(j3), [j4] "+r"(j4), [j5] "+r"(j5),
                           [j6] "+r"(j6), [j7] "+r"(j7), [c] "+r"(c), [t] "+r"(t0)
                         : [s] "r"(s), [i] "r"(i), [p] "r"(p)
                         : "cc", "memory");
    }
    t.i = static_cast<std::uint8_t>(i);
    const std::uint64_t j[] = {j0, j1, j2, j3, j4, j5, j6, j7};
    for (std::size_t l = 0; l < kX86_64Lanes; ++l) {
        t.j[l] = static_cast<std::uint8_t>(j[l]);
    }
}

#undef ORVIK_LANE_SCHEDULE_STEP
#undef ORVIK_LANES_SCHEDULE
#undef ORVIK_LANE_KEYSTREAM_STEP

}  // namespace orvik

#endif
#endif  // ORVIKCRYPTO_CIPHER_X86_64_LANES_H
