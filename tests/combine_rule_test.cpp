// The combine rule over its whole domain of 256 x 256 byte pairs.
#include <gtest/gtest.h>

#include "cipher/combine_byte.h"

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

}  // namespace
