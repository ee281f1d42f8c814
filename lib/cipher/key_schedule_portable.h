// SPDX-License-Identifier: MIT
// keySchedulePortable: the key schedule's 256 steps in C++, for every
// target; the constructor in cipher/key_stream.h takes it where
// cipher/assembly_loops.h builds no assembly schedule, and on request.
#ifndef ORVIKCRYPTO_CIPHER_KEY_SCHEDULE_PORTABLE_H
#define ORVIKCRYPTO_CIPHER_KEY_SCHEDULE_PORTABLE_H

#include <cstdint>

namespace orvik {

// Runs the schedule over tables[0..255], the permutation holding 0..255,
// with the filled key table in tables[256..511] (KeyStream's layout, the
// same the assembly schedules take).
inline void keySchedulePortable(std::int32_t* tables) noexcept {
    constexpr std::int32_t kTableSize = 256;
    std::int32_t* const permutation = tables;
    const std::int32_t* const keyTable = tables + kTableSize;

    // Every sum below is non-negative, so "mod 256" is its low eight bits:
    // j and the step it moves by are kept as bytes and wrap by themselves.
    //
    // The one chain from step to step is j += step.  The entry the next
    // step starts from is read, and its step computed, before this step's
    // exchange writes: otherwise the CPU, having seen an exchange land on
    // that entry, makes each read wait for the exchange before it, and the
    // chain runs through memory.  An exchange that does land on the next
    // entry (j == n + 1) has just put `current` there; a branch patches that
    // rare case (1 in 256), where a conditional move would lengthen the
    // chain on every step.
    std::uint8_t j = 0;
    std::int32_t current = permutation[0];
    auto step = static_cast<std::uint8_t>(current + keyTable[0]);
    for (std::int32_t n = 0; n < kTableSize - 1; ++n) {
        j = static_cast<std::uint8_t>(j + step);
        std::int32_t next = permutation[n + 1];
        permutation[n] = permutation[j];
        permutation[j] = current;
        if (j == n + 1) {
            next = current;
        }
        step = static_cast<std::uint8_t>(next + keyTable[n + 1]);
        current = next;
    }
    j = static_cast<std::uint8_t>(j + step);
    permutation[kTableSize - 1] = permutation[j];
    permutation[j] = current;
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_KEY_SCHEDULE_PORTABLE_H
