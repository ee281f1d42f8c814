// SPDX-License-Identifier: MIT
// The i386 keystream loop's choice of combine: made from cpuid alone, once,
// and the same from every thread.  (Each combine itself runs the shared
// case tables as a subject of its own: tests/support/subjects.h.)
#include <gtest/gtest.h>

#include "cipher/transform.h"

#ifdef ORVIKCRYPTO_HAVE_I386_LOOP

#include <cpuid.h>

#include <thread>
#include <vector>

namespace {

using orvik::I386Combine;

TEST(CpuChoice, Sse2OnlyWhereCpuidSaysSo) {
    EXPECT_EQ(orvik::i386CombineFor(0), I386Combine::scalar) << "an i686 without MMX or SSE";
    EXPECT_EQ(orvik::i386CombineFor(bit_MMX | bit_SSE | bit_CMOV), I386Combine::scalar) << "a Pentium III";
    EXPECT_EQ(orvik::i386CombineFor(bit_SSE2), I386Combine::sse2);
    EXPECT_EQ(orvik::i386CombineFor(~0U), I386Combine::sse2);
}

// Threads that all find the choice unmade make it at once; each must get
// this CPU's answer, and the stored choice must be that answer too.
TEST(CpuChoice, MadeOnceAndAlikeFromManyThreads) {
    const I386Combine expected = orvik::i386CombineOfThisCpu();
    ASSERT_NE(expected, I386Combine::unknown);
    orvik::i386CombineChoice.store(static_cast<int>(I386Combine::unknown));
    constexpr int kThreads = 16;
    std::vector<I386Combine> seen(kThreads, I386Combine::unknown);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&seen, t] { seen[static_cast<std::size_t>(t)] = orvik::i386Combine(); });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[static_cast<std::size_t>(t)], expected) << "thread " << t;
    EXPECT_EQ(orvik::i386CombineChoice.load(), static_cast<int>(expected));
}

}  // namespace

#endif
