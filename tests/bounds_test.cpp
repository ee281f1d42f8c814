// Nothing is read past the limits the contract names: past min(keyLength,
// 256) key bytes, past `length` data bytes, past a text's terminator.  Each
// input ends right before a guard page, so a read one byte too far faults.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "orvikcrypto.h"
#include "support/bytes.h"
#include "support/guarded_buffer.h"
#include "support/reference_model.h"
#include "support/release.h"

namespace {

using testing_support::Bytes;
using testing_support::GuardedBuffer;

Bytes countingBytes(std::size_t size) {
    Bytes out(size);
    for (std::size_t n = 0; n < size; ++n) out[n] = static_cast<std::uint8_t>(n % 251 + 1);
    return out;
}

TEST(Bounds, KeyIsReadOverAtMost256Bytes) {
    const Bytes first256 = countingBytes(256);
    GuardedBuffer key(first256.data(), first256.size());
    const Bytes data = testing_support::fromText("read no key byte past 256");
    const Bytes expected = model::transform(data, first256);
    // Lengths past what is mapped: only the first 256 bytes may be touched.
    for (std::int32_t keyLength : {256, 257, 1000000, INT_MAX}) {
        SCOPED_TRACE(keyLength);
        unsigned char* out = nullptr;
        ASSERT_NE(cryptoOrvik(data.data(), static_cast<std::int32_t>(data.size()), key.data(), keyLength, &out),
                  nullptr);
        EXPECT_EQ(Bytes(out, out + data.size()), expected);
        testing_support::releaseResult(out);
    }
}

TEST(Bounds, ShortKeyIsReadOverItsLength) {
    const Bytes bytes = countingBytes(5);
    GuardedBuffer key(bytes.data(), bytes.size());
    char* out = nullptr;
    ASSERT_NE(crypto("text", key.data(), 5, &out), nullptr);
    testing_support::releaseResult(out);
}

TEST(Bounds, CountedDataIsReadOverLengthOnly) {
    const Bytes bytes = countingBytes(4096 + 3);
    GuardedBuffer data(bytes.data(), bytes.size());
    const Bytes key = testing_support::fromText("Key");
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, bytes.size()}) {
        SCOPED_TRACE(length);
        // The data starts `length` bytes before the guard page.
        const std::uint8_t* start = data.data() + (bytes.size() - length);
        unsigned char* out = nullptr;
        ASSERT_NE(cryptoOrvik(start, static_cast<std::int32_t>(length), key.data(), 3, &out), nullptr);
        EXPECT_EQ(Bytes(out, out + length), model::transform(Bytes(start, start + length), key));
        testing_support::releaseResult(out);
    }
}

TEST(Bounds, TextIsReadUpToItsTerminatorOnly) {
    Bytes text = countingBytes(300);
    text.push_back(0);  // the terminator is the last readable byte
    GuardedBuffer guarded(text.data(), text.size());
    const Bytes key = testing_support::fromText("Key");
    char* out = nullptr;
    ASSERT_NE(crypto(reinterpret_cast<const char*>(guarded.data()), key.data(), 3, &out), nullptr);
    const Bytes body(text.begin(), text.end() - 1);
    EXPECT_EQ(Bytes(out, out + body.size()), model::transform(body, key));
    testing_support::releaseResult(out);
}

}  // namespace
