// SPDX-License-Identifier: MIT
// transformPortable: the buffer loop in C++, for every target; transform()
// (cipher/transform.h) takes it where cipher/assembly_loops.h builds no
// assembly loop.
#ifndef ORVIKCRYPTO_CIPHER_TRANSFORM_PORTABLE_H
#define ORVIKCRYPTO_CIPHER_TRANSFORM_PORTABLE_H

#include <cstddef>
#include <cstdint>

#include "cipher/combine.h"
#include "cipher/key_stream.h"
#include "cipher/secure_wipe.h"
#include "cipher/smaller_of.h"

namespace orvik {

// Keystream is drawn in blocks of this many bytes and then combined with the
// data a block at a time.
constexpr std::size_t kTransformBlock = 64;

// Writes combineByte(input[p], next keystream byte) to output[p] for p in
// [0, length).  input and output may be the same buffer, but must not
// otherwise overlap.
//
// This is KeyStream::nextByte and combineByte, reshaped for speed:
// - i and j live in locals: through the object they would be stored and
//   reloaded on every byte, since a byte store to `output` might, for all
//   the compiler knows, land on them.
// - The entry the next step starts from is read before this step's exchange
//   writes, so that the one chain from byte to byte, j += S[i], never waits
//   on memory.  When the exchange lands on that entry (j == i + 1, one step
//   in 256) it has just put `si` there; both candidates for the next j are
//   formed and one is picked, which the compiler turns into a branch that
//   predicts well.
// - The keystream goes to a small block in this frame and is combined with
//   the data afterwards, branch-free, a block at a time: the compiler
//   vectorises that loop, and the generator loop is left with nothing but
//   the generator.  The block holds keystream, so it is wiped on the way
//   out like the generator itself.
inline void transformPortable(KeyStream& keyStream, const std::uint8_t* input, std::uint8_t* output,
                              std::size_t length) noexcept {
    std::int32_t* const s = keyStream.permutation_;
    auto i = static_cast<std::uint8_t>(keyStream.i_);
    auto j = static_cast<std::uint8_t>(keyStream.j_);
    std::int32_t si = s[static_cast<std::uint8_t>(i + 1)];
    auto jNext = static_cast<std::uint8_t>(j + si);
    std::uint8_t block[kTransformBlock];

    for (std::size_t done = 0; done < length; done += kTransformBlock) {
        const std::size_t count = smallerOf(length - done, kTransformBlock);
        for (std::size_t p = 0; p < count; ++p) {
            i = static_cast<std::uint8_t>(i + 1);
            j = jNext;
            const std::int32_t sj = s[j];
            const std::int32_t next = s[static_cast<std::uint8_t>(i + 1)];
            s[i] = sj;
            s[j] = si;
            block[p] = static_cast<std::uint8_t>(s[static_cast<std::uint8_t>(si + sj)]);
            const bool landed = j == static_cast<std::uint8_t>(i + 1);
            jNext = static_cast<std::uint8_t>(landed ? j + si : j + next);
            si = landed ? si : next;
        }
        combineBytes(input + done, block, output + done, count);
    }

    keyStream.i_ = i;
    keyStream.j_ = j;
    secureWipe(block, sizeof block);
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_TRANSFORM_PORTABLE_H
