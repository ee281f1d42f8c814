// SPDX-License-Identifier: MIT
// scheduleLanes, keystreamLanes, keystreamOneLane: the generators of several
// independent messages run side by side, step for step, so that their
// dependency chains overlap (the batch path of cipher/batch.h).  Portable
// C++ for any lane count; cipher/x86_64/lanes.h is the eight-lane form for
// x86-64.
#ifndef ORVIKCRYPTO_CIPHER_LANES_PORTABLE_H
#define ORVIKCRYPTO_CIPHER_LANES_PORTABLE_H

#include <cstddef>
#include <cstdint>

#include "cipher/lane_tables.h"

namespace orvik {

// Why lanes: one generator is a chain of dependent steps.  In the key
// schedule each step's j needs the step before it, and its loads of S[n]
// and S[j] may have to wait for the exchange before it, so a lone schedule
// leaves most of the core's load and store units idle.  The schedules of
// different messages share nothing, so running Lanes of them in turn, one
// step of each per step of the loop, lets the core work on all their chains
// at once, until the load and store units, not the chains, set the pace.

// The key schedule of every lane, interleaved: step n of lane 0, step n of
// lane 1, ..., then step n + 1.  The permutations must hold the identity
// and the key tables be filled.
//
// Each lane's step is the textbook one.  The tricks of the single-message
// loops (reading S[n + 1] ahead of the exchange and patching a landing)
// shorten one chain; here the other lanes' steps fill the time the chain
// would wait, so they would only add instructions.  j += (S[n] + K[n]) as
// one sum leaves a single add on the chain.
template <std::size_t Lanes>
inline void scheduleLanes(LaneTables<Lanes>& t) noexcept {
    std::uint8_t j[Lanes] = {};
    std::uint8_t* const s = t.permutation;
    for (std::size_t n = 0; n < 256; ++n) {
        for (std::size_t l = 0; l < Lanes; ++l) {
            const std::uint8_t current = s[l * 256 + n];
            j[l] = static_cast<std::uint8_t>(j[l] + static_cast<std::uint8_t>(current + t.keyTable[l * 256 + n]));
            s[l * 256 + n] = s[l * 256 + j[l]];
            s[l * 256 + j[l]] = current;
        }
    }
    t.i = 0;
    for (std::size_t l = 0; l < Lanes; ++l) {
        t.j[l] = 0;
    }
}

// The next `count` keystream bytes of every lane (count <= kLaneBlock),
// into lane l's block t.keystream[l * kLaneBlock ..], all lanes stepping
// together.
template <std::size_t Lanes>
inline void keystreamLanes(LaneTables<Lanes>& t, std::size_t count) noexcept {
    std::uint8_t i = t.i;
    std::uint8_t j[Lanes];
    for (std::size_t l = 0; l < Lanes; ++l) {
        j[l] = t.j[l];
    }
    std::uint8_t* const s = t.permutation;
    for (std::size_t p = 0; p < count; ++p) {
        i = static_cast<std::uint8_t>(i + 1);
        for (std::size_t l = 0; l < Lanes; ++l) {
            const std::uint8_t si = s[l * 256 + i];
            j[l] = static_cast<std::uint8_t>(j[l] + si);
            const std::uint8_t sj = s[l * 256 + j[l]];
            s[l * 256 + i] = sj;
            s[l * 256 + j[l]] = si;
            t.keystream[l * kLaneBlock + p] = s[l * 256 + static_cast<std::uint8_t>(si + sj)];
        }
    }
    t.i = i;
    for (std::size_t l = 0; l < Lanes; ++l) {
        t.j[l] = j[l];
    }
}

// A lane's generator indices, taken out of the lanes to run on alone.
struct LaneIndices {
    std::uint8_t i;
    std::uint8_t j;
};

// The keystream of one lane on its own (s its permutation), for the bytes
// of a message longer than the shortest of its group.
inline void keystreamOneLane(std::uint8_t* s, LaneIndices& indices, std::uint8_t* keystream,
                             std::size_t count) noexcept {
    std::uint8_t i = indices.i;
    std::uint8_t j = indices.j;
    for (std::size_t p = 0; p < count; ++p) {
        i = static_cast<std::uint8_t>(i + 1);
        const std::uint8_t si = s[i];
        j = static_cast<std::uint8_t>(j + si);
        const std::uint8_t sj = s[j];
        s[i] = sj;
        s[j] = si;
        keystream[p] = s[static_cast<std::uint8_t>(si + sj)];
    }
    indices = {i, j};
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_LANES_PORTABLE_H
