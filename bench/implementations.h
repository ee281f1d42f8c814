// SPDX-License-Identifier: MIT
// The implementations the benchmark compares: orvikcrypto's two exports and
// the RC4 of each peer library, behind one shape so that every workload
// runs all of them from one table.
#ifndef ORVIKCRYPTO_BENCH_IMPLEMENTATIONS_H
#define ORVIKCRYPTO_BENCH_IMPLEMENTATIONS_H

#include <cstddef>
#include <cstdint>

namespace bench {

// Every call does the whole job a host pays for: a fresh key schedule, one
// block of n + 1 bytes from operator new, the transform, the closing zero.
// The caller releases the block with ::operator delete.  Peers run their
// RC4 and then an SSE2 pass that keeps each input byte equal to its
// keystream byte, as our combine rule does, so they give our bytes on any
// input.
struct Implementation {
    const char* name;
    bool isPeer;
    // The key schedule alone, its state dropped as the library drops it.
    void (*schedule)(const std::uint8_t* key, std::int32_t keyLength);
    // A zero-terminated text; peers measure it with strlen as crypto() does.
    std::uint8_t* (*text)(const char* text, const std::uint8_t* key, std::int32_t keyLength);
    std::uint8_t* (*counted)(const std::uint8_t* data, std::int32_t length, const std::uint8_t* key,
                             std::int32_t keyLength);
};

// orvikcrypto first (the table of ratios is its), then the peers.
extern const Implementation kImplementations[];
extern const std::size_t kImplementationCount;

}  // namespace bench

#endif  // ORVIKCRYPTO_BENCH_IMPLEMENTATIONS_H
