// SPDX-License-Identifier: MIT
// The combine rule over its whole domain of 256 x 256 byte pairs, one byte
// at a time, as a run of bytes, and eight lanes at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cipher/combine.h"
#include "cipher/x86_64/transform.h"

namespace {

using orvik::combineByte;

TEST(CombineRule, WholeDomain) {
    for (int input = 0; input < 256; ++input) {
        for (int key = 0; key < 256; ++key) {
            const auto p = static_cast<std::uint8_t>(input);
            const auto k = static_cast<std::uint8_t>(key);
            const std::uint8_t out = combineByte(p, k);
            SCOPED_TRACE(::testing::Message() << "input " << input << ", keystream " << key);

            if (p == k) {
                ASSERT_EQ(out, p) << "a byte equal to its keystream byte is kept";
            } else {
                ASSERT_EQ(out, p ^ k) << "otherwise plain exclusive-or";
            }
            if (p != 0) {
                ASSERT_NE(out, 0) << "a non-zero byte never becomes zero";
                ASSERT_EQ(combineByte(out, k), p) << "non-zero bytes round-trip";
            } else {
                ASSERT_EQ(out, k) << "a zero byte becomes its keystream byte";
            }
        }
    }
}

// combineBytes, the form the portable loop and the one-key batch use, over
// every pair laid out as one run (which the compiler vectorises), into a
// separate buffer and in place, against the rule written out.
TEST(CombineRule, RunOfBytesMatchesTheRuleOnEveryPair) {
    std::vector<std::uint8_t> input(65536), keystream(65536), out(65536);
    for (std::size_t n = 0; n < input.size(); ++n) {
        input[n] = static_cast<std::uint8_t>(n >> 8);
        keystream[n] = static_cast<std::uint8_t>(n);
    }
    orvik::combineBytes(input.data(), keystream.data(), out.data(), out.size());
    std::vector<std::uint8_t> inPlace = input;
    orvik::combineBytes(inPlace.data(), keystream.data(), inPlace.data(), inPlace.size());
    for (std::size_t n = 0; n < input.size(); ++n) {
        const unsigned p = input[n], k = keystream[n];
        const unsigned want = p == k ? p : p ^ k;
        if (out[n] != want || inPlace[n] != want) {
            FAIL() << "input " << p << ", keystream " << k << " gave " << unsigned{out[n]} << " (in place "
                   << unsigned{inPlace[n]} << "), want " << want;
        }
    }
}

#ifdef ORVIKCRYPTO_HAVE_X86_64_LOOP
// combineEight against the rule written out, for every pair in every lane.
// The other lanes hold pairs that change with it, half of them equal bytes
// and the rest anything, so that a lane taking its neighbour's outcome or
// the keys' bytes in the wrong order would show.
TEST(CombineRule, EightBytesAtOnceMatchTheRuleInEveryLane) {
    auto rule = [](unsigned p, unsigned k) { return p == k ? p : p ^ k; };
    for (int lane = 0; lane < 8; ++lane) {
        for (unsigned input = 0; input < 256; ++input) {
            for (unsigned key = 0; key < 256; ++key) {
                unsigned p[8], k[8];
                std::uint8_t inputs[8], out[8];
                std::uint64_t keys = 0;
                for (int m = 0; m < 8; ++m) {
                    p[m] = m == lane ? input : (input ^ (0x35u * static_cast<unsigned>(m))) & 0xff;
                    k[m] = m == lane ? key : m % 2 ? p[m] : (key + static_cast<unsigned>(m)) & 0xff;
                    inputs[m] = static_cast<std::uint8_t>(p[m]);
                    keys |= std::uint64_t{k[m]} << (8 * m);
                }
                orvik::combineEight(inputs, keys, out);
                for (int m = 0; m < 8; ++m) {
                    const unsigned got = out[m];
                    if (got != rule(p[m], k[m])) {
                        FAIL() << "lane " << m << " (pair in lane " << lane << "): input " << p[m]
                               << ", keystream " << k[m] << " gave " << got;
                    }
                }
            }
        }
    }
}
#endif

}  // namespace
