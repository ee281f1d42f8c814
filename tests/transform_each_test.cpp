// SPDX-License-Identifier: MIT
// orvikcrypto::transformEach, the batch path as the static library offers
// it: both forms against the reference model, and the one error it reports.
#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvikcrypto/batch.hpp"
#include "support/bytes.h"
#include "support/reference_model.h"

namespace {

using testing_support::Bytes;
using testing_support::fromText;

// The tests hand the batch call raw pointers into vectors they own and compare the bytes it leaves
// there with model::transform, once with separate outputs and once in place. The texts they share
// differ in length and include an empty one, one with zero bytes and a 300-byte run.
const std::vector<Bytes> kTexts = {fromText("alice:hunter2"), {}, fromText("bob:correct horse battery staple"),
                                   Bytes{0x00, 0x01, 0x00}, fromText("x"), Bytes(300, 0x5a),
                                   fromText("carol"), fromText("dave:letmein"), fromText("eve:12345678")};

TEST(TransformEach, OneKeyForAll) {
    const Bytes key = fromText("a key shared by all");
    std::vector<Bytes> outputs;
    // A message carries only pointers and a size, so each output has its full length before its
    // address is taken.
    for (const Bytes& text : kTexts) outputs.emplace_back(text.size());
    std::vector<orvikcrypto::Message> messages;
    for (std::size_t n = 0; n < kTexts.size(); ++n) messages.push_back({kTexts[n].data(), outputs[n].data(), kTexts[n].size()});
    orvikcrypto::transformEach(messages.data(), messages.size(), key.data(), key.size());
    for (std::size_t n = 0; n < kTexts.size(); ++n) EXPECT_EQ(outputs[n], model::transform(kTexts[n], key)) << n;
}

TEST(TransformEach, AKeyPerMessageInPlace) {
    std::vector<Bytes> keys, buffers = kTexts;
    // Lengths run from 1 to 321, so the last two keys (281 and 321) exceed the 256 bytes the key
    // schedule reads. The fill byte n + 1 makes the keystreams differ.
    for (std::size_t n = 0; n < kTexts.size(); ++n) keys.push_back(Bytes(1 + n * 40, static_cast<std::uint8_t>(n + 1)));
    std::vector<orvikcrypto::KeyedMessage> messages;
    for (std::size_t n = 0; n < kTexts.size(); ++n) {
        // Input and output are the same buffer; kTexts keeps the original bytes for the expected
        // value.
        messages.push_back({buffers[n].data(), buffers[n].data(), buffers[n].size(), keys[n].data(), keys[n].size()});
    }
    orvikcrypto::transformEach(messages.data(), messages.size());
    for (std::size_t n = 0; n < kTexts.size(); ++n) EXPECT_EQ(buffers[n], model::transform(kTexts[n], keys[n])) << n;
}

// An empty key defines no keystream; the call refuses before it writes
// anything, and says which message had it.
TEST(TransformEach, AnEmptyKeyIsRefusedBeforeAnyMessageIsTouched) {
    Bytes first = fromText("first"), second = fromText("second");
    const Bytes key = fromText("k");
    const orvikcrypto::Message plain[] = {{first.data(), first.data(), first.size()}};
    EXPECT_THROW(orvikcrypto::transformEach(plain, 1, key.data(), 0), std::invalid_argument);
    EXPECT_EQ(first, fromText("first"));

    // The valid message comes first, so checking keys while transforming would already have
    // changed its buffer before the throw.
    const orvikcrypto::KeyedMessage keyed[] = {{first.data(), first.data(), first.size(), key.data(), key.size()},
                                               {second.data(), second.data(), second.size(), key.data(), 0}};
    try {
        orvikcrypto::transformEach(keyed, 2);
        ADD_FAILURE() << "an empty key was accepted";
    } catch (const std::invalid_argument& error) {
        // Messages are counted from zero, so the second entry is "message 1".
        EXPECT_NE(std::string(error.what()).find("message 1"), std::string::npos) << error.what();
    }
    EXPECT_EQ(first, fromText("first"));
    EXPECT_EQ(second, fromText("second"));
}

// No messages at all, behind a null array: nothing to read, no key of a
// message to refuse.
TEST(TransformEach, NoMessagesBehindANullArray) {
    const Bytes key = fromText("k");
    EXPECT_NO_THROW(orvikcrypto::transformEach(static_cast<const orvikcrypto::Message*>(nullptr), 0, key.data(),
                                               key.size()));
    EXPECT_NO_THROW(orvikcrypto::transformEach(static_cast<const orvikcrypto::KeyedMessage*>(nullptr), 0));
}

}  // namespace
