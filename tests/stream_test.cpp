// SPDX-License-Identifier: MIT
// orvikcrypto::Stream: a message fed in pieces must come out exactly as one
// call over the whole message.  Expected bytes come from the reference
// model; the counted export of the same static library is checked to agree.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "orvikcrypto.h"
#include "orvikcrypto/stream.hpp"
#include "support/bytes.h"
#include "support/reference_model.h"
#include "support/release.h"

namespace {

using testing_support::Bytes;

// Zeros, bytes from 0x80 up, and enough length that splits land on every
// kind of position.
Bytes sampleMessage(std::size_t size) {
    Bytes out(size);
    // 151 is odd, so any 256 positions in a row take all 256 values: 7, 158, 53 and so on. The
    // first zero from this formula comes at p = 239.
    for (std::size_t p = 0; p < size; ++p) out[p] = static_cast<std::uint8_t>((p * 151 + 7) % 256);
    // Gives messages shorter than 240 bytes a zero too, such as index 16 of 48. `size` must not be
    // 0, as this would then write outside the vector.
    out[size / 3] = 0;
    return out;
}

const Bytes kKey = testing_support::fromText("stream key");

// Transforms `message` in pieces ending at each of `cuts` (ascending), then
// the rest.
Bytes inPieces(const Bytes& message, const std::vector<std::size_t>& cuts) {
    // A new stream for each call, so every way of cutting starts at the first keystream byte.
    orvikcrypto::Stream stream(kKey.data(), kKey.size());
    Bytes out(message.size());
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        // A cut equal to `from` feeds an empty piece, which must leave the stream where it is. A
        // cut below `from` would wrap the unsigned length, hence the ascending order; none may
        // pass the message's end.
        stream.transform(message.data() + from, out.data() + from, cut - from);
        from = cut;
    }
    // With no cuts this is the whole message in one call; with a last cut at the end of the
    // message it is an empty piece.
    stream.transform(message.data() + from, out.data() + from, message.size() - from);
    return out;
}

TEST(Stream, OneShotMatchesTheModelAndTheCountedExport) {
    const Bytes message = sampleMessage(1000);
    const Bytes expected = model::transform(message, kKey);
    // No cuts: the one-shot case that the split tests below are measured against through the same
    // model bytes.
    EXPECT_EQ(inPieces(message, {}), expected);

    unsigned char* result = nullptr;
    ASSERT_NE(cryptoOrvik(message.data(), static_cast<std::int32_t>(message.size()), kKey.data(),
                          static_cast<std::int32_t>(kKey.size()), &result),
              nullptr);
    // Leaves out whatever follows the message's own bytes in the result, since the stream writes
    // nothing beyond them.
    EXPECT_EQ(Bytes(result, result + message.size()), expected);
    testing_support::releaseResult(result);
}

TEST(Stream, EveryTwoWaySplitGivesTheOneShotBytes) {
    const Bytes message = sampleMessage(600);
    const Bytes expected = model::transform(message, kKey);
    // Both ends are included, so an empty first piece (cut 0) and an empty last piece (cut 600)
    // are tried as well.
    for (std::size_t cut = 0; cut <= message.size(); ++cut) {
        ASSERT_EQ(inPieces(message, {cut}), expected) << "split at " << cut;
    }
}

TEST(Stream, EveryThreeWaySplitGivesTheOneShotBytes) {
    const Bytes message = sampleMessage(48);
    const Bytes expected = model::transform(message, kKey);
    for (std::size_t first = 0; first <= message.size(); ++first) {
        // Starting at `first` keeps the cuts ascending and lets the middle piece be empty. The
        // pairs grow with the square of the size: 48 bytes already give 49 * 50 / 2 = 1225 of
        // them, so the message is kept short.
        for (std::size_t second = first; second <= message.size(); ++second) {
            ASSERT_EQ(inPieces(message, {first, second}), expected)
                << "splits at " << first << " and " << second;
        }
    }
}

TEST(Stream, EqualPiecesOfEverySizeGiveTheOneShotBytes) {
    const Bytes message = sampleMessage(777);
    const Bytes expected = model::transform(message, kKey);
    for (std::size_t piece = 1; piece <= message.size(); ++piece) {
        std::vector<std::size_t> cuts;
        // Stops short of the message's end, so inPieces has at least one byte left for its last
        // call. Pieces of 5 cut at 5, 10, up to 775 and leave 2 bytes; a piece of 777 makes no
        // cut.
        for (std::size_t cut = piece; cut < message.size(); cut += piece) cuts.push_back(cut);
        ASSERT_EQ(inPieces(message, cuts), expected) << "pieces of " << piece;
    }
}

TEST(Stream, TransformsInPlace) {
    const Bytes message = sampleMessage(300);
    Bytes buffer = message;
    orvikcrypto::Stream stream(kKey.data(), kKey.size());
    // Input and output are the same address, so each input byte must be read before its place is
    // written. The second call has to go on at keystream byte 100.
    stream.transform(buffer.data(), buffer.data(), 100);
    stream.transform(buffer.data() + 100, buffer.data() + 100, 200);
    // The model works from `message`, which the in-place calls left untouched.
    EXPECT_EQ(buffer, model::transform(message, kKey));
}

TEST(Stream, AMovedStreamGoesOnWhereItStood) {
    const Bytes message = sampleMessage(200);
    Bytes out(message.size());
    orvikcrypto::Stream first(kKey.data(), kKey.size());
    first.transform(message.data(), out.data(), 50);
    orvikcrypto::Stream second(std::move(first));
    second.transform(message.data() + 50, out.data() + 50, 50);
    // Starts with a state of its own at keystream byte 0. The assignment must replace that with
    // the position `second` had reached, 100, or the last 100 bytes come out wrong.
    orvikcrypto::Stream third(kKey.data(), kKey.size());
    third = std::move(second);
    third.transform(message.data() + 100, out.data() + 100, 100);
    EXPECT_EQ(out, model::transform(message, kKey));
}

TEST(Stream, KeysPastTwoHundredFiftySixBytesActAsTheirFirst256) {
    Bytes longKey(700);
    for (std::size_t n = 0; n < longKey.size(); ++n) longKey[n] = static_cast<std::uint8_t>(n * 7 + 1);
    const Bytes message = sampleMessage(64);
    orvikcrypto::Stream stream(longKey.data(), longKey.size());
    Bytes out(message.size());
    stream.transform(message.data(), out.data(), out.size());
    // The model is given the 256 bytes themselves, so the check does not lean on the model cutting
    // long keys.
    EXPECT_EQ(out, model::transform(message, Bytes(longKey.begin(), longKey.begin() + 256)));
}

TEST(Stream, RefusesAnEmptyKey) {
    // A real byte to point at, so that the refusal comes from the length 0 and not from a null
    // pointer.
    const std::uint8_t key = 1;
    EXPECT_THROW(orvikcrypto::Stream(&key, 0), std::invalid_argument);
}

}  // namespace
