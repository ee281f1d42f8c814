// SPDX-License-Identifier: MIT
// transformBatch: many independent messages, each transformed exactly as
// its own cryptoOrvik() call would.  With one key for all of them the batch
// shares one keystream (cipher/one_key_batch.h); with a key per message the
// messages are keyed afresh, several at a time, on the lanes of
// cipher/lanes_portable.h (cipher/x86_64/lanes.h where the target has it).
#ifndef ORVIKCRYPTO_CIPHER_BATCH_H
#define ORVIKCRYPTO_CIPHER_BATCH_H

#include <cstddef>
#include <cstdint>
#include <array>
#include <cstring>
#include <utility>

#include "cipher/assembly_loops.h"
#include "cipher/batch_message.h"
#include "cipher/combine_bytes.h"
#include "cipher/lane_tables.h"
#include "cipher/lanes_portable.h"
#include "cipher/x86_64/lanes.h"
#include "cipher/one_key_batch.h"
#include "cipher/schedule_key.h"
#include "cipher/smaller_of.h"

namespace orvik {

// The lane count of the portable form.  Eight lanes keep the chains of a
// whole group in flight while the core is not shared and cost nothing
// while it is (bench/README.md has the figures for 4 and 8).
constexpr std::size_t kBatchLanes = 8;

// How a group's lanes are stepped: the portable loops for any lane count,
// or (Lanes == 8 only) the x86-64 assembly.
struct PortableLanes {
    template <std::size_t Lanes>
    static void schedule(LaneTables<Lanes>& t) noexcept { scheduleLanes<Lanes>(t); }
    template <std::size_t Lanes>
    static void keystream(LaneTables<Lanes>& t, std::size_t count) noexcept { keystreamLanes<Lanes>(t, count); }
};

#ifdef ORVIKCRYPTO_HAVE_X86_64_LOOP
struct X86_64Lanes {
    template <std::size_t Lanes>
    static void schedule(LaneTables<Lanes>& t) noexcept {
        if constexpr (Lanes == kX86_64Lanes) {
            scheduleLanesX86_64(t);
        } else {
            scheduleLanes<Lanes>(t);
        }
    }
    template <std::size_t Lanes>
    static void keystream(LaneTables<Lanes>& t, std::size_t count) noexcept {
        if constexpr (Lanes == kX86_64Lanes) {
            keystreamLanesX86_64(t, count);
        } else {
            keystreamLanes<Lanes>(t, count);
        }
    }
};
#endif

// The messages of group[0 .. Lanes), one to a lane: their schedules side
// by side, then their keystreams side by side for as many bytes as the
// shortest of them has, then each longer message's remaining bytes on its
// own.
template <typename Form, std::size_t Lanes>
void transformGroup(LaneTables<Lanes>& t, const std::array<BatchMessage, Lanes>& group) noexcept {
    std::size_t common = group[0].length;
    for (std::size_t l = 0; l < Lanes; ++l) {
        std::memcpy(t.permutation + l * 256, kByteIdentity.entries, 256);
        fillByteKeyTable(t.keyTable + l * 256, group[l].key);
        common = smallerOf(common, group[l].length);
    }
    Form::template schedule<Lanes>(t);

    for (std::size_t done = 0; done < common; done += kLaneBlock) {
        const std::size_t count = smallerOf(common - done, kLaneBlock);
        Form::template keystream<Lanes>(t, count);
        for (std::size_t l = 0; l < Lanes; ++l) {
            combineBytes(group[l].input + done, t.keystream + l * kLaneBlock, group[l].output + done, count);
        }
    }
    for (std::size_t l = 0; l < Lanes; ++l) {
        LaneIndices indices{t.i, t.j[l]};
        for (std::size_t done = common; done < group[l].length; done += kLaneBlock) {
            const std::size_t count = smallerOf(group[l].length - done, kLaneBlock);
            keystreamOneLane(t.permutation + l * 256, indices, t.keystream + l * kLaneBlock, count);
            combineBytes(group[l].input + done, t.keystream + l * kLaneBlock, group[l].output + done, count);
        }
    }
}

// at(first), ..., at(first + Lanes - 1): a group's messages.
template <typename MessageAt, std::size_t... Lane>
std::array<BatchMessage, sizeof...(Lane)> gather(const MessageAt& at, std::size_t first,
                                                 std::index_sequence<Lane...> /*lanes*/) noexcept {
    return {{at(first + Lane)...}};
}

// Messages at(first), at(first + 1), ... at(first + count - 1) in groups of
// Lanes, then what is left in groups of half as many lanes, and so on down
// to one: a batch of 13 runs as 8 + 4 + 1.  at(index) gives a BatchMessage.
template <typename Form, std::size_t Lanes, typename MessageAt>
void transformGroups(const MessageAt& at, std::size_t first, std::size_t count) noexcept {
    if (count >= Lanes) {
        LaneTables<Lanes> t;
        for (; count >= Lanes; count -= Lanes, first += Lanes) {
            transformGroup<Form, Lanes>(t, gather(at, first, std::make_index_sequence<Lanes>{}));
        }
        wipeLanes(t);
    }
    if constexpr (Lanes > 1) {
        if (count > 0) {
            transformGroups<Form, Lanes / 2>(at, first, count);
        }
    }
}

// Transforms at(0), ..., at(count - 1) (see BatchMessage), each with a
// key of its own, on Form's lanes.  The lanes' tables live in this frame
// and are wiped before it returns.  Allocates nothing and throws nothing,
// provided at() does not.
template <typename Form, typename MessageAt>
void transformKeyEachWith(const MessageAt& at, std::size_t count) noexcept {
    transformGroups<Form, kBatchLanes>(at, 0, count);
}

// Transforms at(0), ..., at(count - 1), each byte for byte as its own
// cryptoOrvik() call would.  With sharedKey every message must carry the
// key of the first (the same bytes).  Allocates nothing and throws nothing,
// provided at() does not.
template <typename MessageAt>
void transformBatch(const MessageAt& at, std::size_t count, bool sharedKey) noexcept {
    if (sharedKey) {
        transformOneKey(at, count);
        return;
    }
#ifdef ORVIKCRYPTO_HAVE_X86_64_LOOP
    transformKeyEachWith<X86_64Lanes>(at, count);
#else
    transformKeyEachWith<PortableLanes>(at, count);
#endif
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_BATCH_H
