// SPDX-License-Identifier: MIT
// What each call hands back, and the arguments for which no keystream exists.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "orvikcrypto.h"
#include "support/bytes.h"
#include "support/release.h"

namespace {

// Calls crypto and cryptoOrvik and compares the pointer each returns with the one it stores
// through its last argument. A refused key length must leave both null; an accepted call must give
// one buffer with a zero byte after the output. Each buffer obtained is handed to releaseResult
// once its bytes have been checked.
const std::uint8_t kKey[] = {'K', 'e', 'y'};

// A non-null value that no call may leave behind when it stores null.
template <typename T>
T* poisoned() {
    // Static storage keeps the address valid after the return, with one marker for each T.
    static T marker;
    return &marker;
}

TEST(Contract, KeyLengthBelowOneGivesNullAndStoresNull) {
    for (std::int32_t keyLength : {0, -1, INT_MIN}) {
        SCOPED_TRACE(keyLength);
        char* text = poisoned<char>();
        EXPECT_EQ(crypto("text", kKey, keyLength, &text), nullptr);
        EXPECT_EQ(text, nullptr);

        unsigned char* bytes = poisoned<unsigned char>();
        EXPECT_EQ(cryptoOrvik("data", 4, kKey, keyLength, &bytes), nullptr);
        EXPECT_EQ(bytes, nullptr);
    }
}

TEST(Contract, EmptyTextGivesOneZeroByte) {
    char* stored = nullptr;
    char* returned = crypto("", kKey, 3, &stored);
    ASSERT_NE(returned, nullptr);
    EXPECT_EQ(returned, stored);
    EXPECT_EQ(returned[0], 0);
    testing_support::releaseResult(returned);
}

// A negative length counts as empty input here, whereas a negative key length is refused.
TEST(Contract, LengthBelowOneGivesOneZeroByteAndReadsNoData) {
    for (std::int32_t length : {0, -1, INT_MIN}) {
        SCOPED_TRACE(length);
        unsigned char* stored = nullptr;
        // No data is read for such a length, so none needs to exist.
        unsigned char* returned = cryptoOrvik(nullptr, length, kKey, 3, &stored);
        ASSERT_NE(returned, nullptr);
        EXPECT_EQ(returned, stored);
        EXPECT_EQ(returned[0], 0);
        testing_support::releaseResult(returned);
    }
}

TEST(Contract, ShorterLengthTransformsOnlyThePrefix) {
    const testing_support::Bytes data = testing_support::fromText("prefix and more");
    unsigned char* whole = nullptr;
    unsigned char* prefix = nullptr;
    ASSERT_NE(cryptoOrvik(data.data(), 15, kKey, 3, &whole), nullptr);
    ASSERT_NE(cryptoOrvik(data.data(), 6, kKey, 3, &prefix), nullptr);
    // The keystream depends on the key and not on the length, so the first six bytes must agree.
    EXPECT_EQ(testing_support::Bytes(prefix, prefix + 6), testing_support::Bytes(whole, whole + 6));
    // Index 6 is the terminator here, while in the 15-byte result it holds the transformed space.
    EXPECT_EQ(prefix[6], 0);
    testing_support::releaseResult(whole);
    testing_support::releaseResult(prefix);
}

TEST(Contract, InputIsNeverWritten) {
    const char original[] = "leave me alone";
    // The size counts the closing zero, 14 + 1 = 15 bytes, so the copy is terminated for crypto.
    char text[sizeof original];
    std::copy(original, original + sizeof original, text);
    char* out = nullptr;
    ASSERT_NE(crypto(text, kKey, 3, &out), nullptr);
    EXPECT_NE(out, text);
    EXPECT_STREQ(text, original);
    testing_support::releaseResult(out);
}

}  // namespace
