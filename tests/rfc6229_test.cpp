// SPDX-License-Identifier: MIT
// The published RC4 keystream vectors, seen through the generator and
// through cryptoOrvik on an all-zero buffer (a zero byte comes out as its
// keystream byte, so that buffer's outcome is the keystream itself).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cipher/key_stream.h"
#include "cipher/schedule_key.h"
#include "orvikcrypto.h"
#include "support/bytes.h"
#include "support/reference_model.h"
#include "support/release.h"

namespace {

using testing_support::Bytes;
using testing_support::fromHex;

// One expected row: the 16 keystream bytes, in hex, that start `offset` bytes into the keystream
// of the key `keyHex`. forEachKey hands each run of rows with one key to a test, which makes that
// key's keystream once, and expectVectors compares every row of the run with its slice of it. The
// same rows so check the generator, cryptoOrvik and the reference model.
struct Vector {
    const char* keyHex;
    int offset;
    const char* keystreamHex;
};

const Vector kVectors[] = {
#include "data/rfc6229_vectors.inc"
};

// A length, not an offset: 4112 bytes, so that a row at offset 4096 still has its 16 bytes.
// expectVectors does not check the bound, so a row with a larger offset needs this raised first.
constexpr int kLastOffset = 4096 + 16;

// Rows grouped by key, in the order the RFC lists them.
template <typename PerKey>
void forEachKey(PerKey perKey) {
    for (std::size_t first = 0; first < std::size(kVectors);) {
        // The row at `first` matches itself, so `end` moves on by at least one and the outer loop
        // ends. Wrapping in std::string compares the text of the keys, not their addresses.
        std::size_t end = first;
        while (end < std::size(kVectors) && std::string(kVectors[end].keyHex) == kVectors[first].keyHex) ++end;
        SCOPED_TRACE(std::string("key ") + kVectors[first].keyHex);
        perKey(fromHex(kVectors[first].keyHex), &kVectors[first], &kVectors[end]);
        first = end;
    }
}

void expectVectors(const Bytes& keystream, const Vector* first, const Vector* end) {
    for (const Vector* row = first; row != end; ++row) {
        SCOPED_TRACE("offset " + std::to_string(row->offset));
        const Bytes got(keystream.begin() + row->offset, keystream.begin() + row->offset + 16);
        EXPECT_EQ(testing_support::toHex(got), row->keystreamHex);
    }
}

TEST(Rfc6229, TableHoldsEveryKeyAndOffset) {
    // Without this an empty or shortened table would let the tests below pass, since they check
    // just the rows they find.
    EXPECT_EQ(std::size(kVectors), 14u * 18u);
}

TEST(Rfc6229, Generator) {
    forEachKey([](const Bytes& key, const Vector* first, const Vector* end) {
        orvik::KeyStream keyStream(*orvik::ScheduleKey::of(key.data(), key.size()));
        Bytes keystream(kLastOffset);
        for (auto& byte : keystream) byte = keyStream.nextByte();
        expectVectors(keystream, first, end);
    });
}

TEST(Rfc6229, CryptoOrvikOnZeroBuffer) {
    forEachKey([](const Bytes& key, const Vector* first, const Vector* end) {
        const Bytes zeros(kLastOffset, 0);
        unsigned char* out = nullptr;
        // A failed ASSERT returns from this lambda alone; the remaining keys are still tried.
        ASSERT_NE(cryptoOrvik(zeros.data(), kLastOffset, key.data(), static_cast<std::int32_t>(key.size()), &out),
                  nullptr);
        // The result is copied into a Bytes before it is released.
        expectVectors(Bytes(out, out + kLastOffset), first, end);
        testing_support::releaseResult(out);
    });
}

TEST(Rfc6229, ReferenceModel) {
    forEachKey([](const Bytes& key, const Vector* first, const Vector* end) {
        expectVectors(model::keystream(key, kLastOffset), first, end);
    });
}

}  // namespace
