// SPDX-License-Identifier: MIT
// The batch path on what only a batch has: how many messages it holds,
// messages and keys that differ in length from one message to the next,
// messages transformed in place, and the bytes around each output.  (Single cases run through it
// as subjects of the shared tables: tests/support/subjects.h.)
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cipher/batch.h"
#include "support/bytes.h"
#include "support/reference_model.h"

namespace {

using testing_support::Bytes;

// Lengths on both sides of every edge a batch has: none, the 64-byte steps
// the shared keystream is drawn in, the 256-entry table, and the longest
// the cases go to.
const std::size_t kEdgeLengths[] = {0,   1,   2,   7,   8,   9,   15,  16,  17,  31,  32,  33,  63,  64,
                                    65,  127, 128, 129, 191, 192, 193, 255, 256, 257, 299, 300};
constexpr std::size_t kEdgeCount = sizeof kEdgeLengths / sizeof kEdgeLengths[0];
constexpr std::size_t kGuard = 8;  // bytes on either side of every output that must stay as they were
constexpr std::uint8_t kGuardByte = 0xee;

Bytes caseBytes(std::size_t size, std::size_t seed) {
    Bytes out(size);
    for (std::size_t n = 0; n < size; ++n) out[n] = static_cast<std::uint8_t>((n * 31 + seed * 17) % 256);
    return out;
}

using BatchRun = void (*)(const std::vector<orvik::BatchMessage>& messages);

void runKeyEach(const std::vector<orvik::BatchMessage>& messages) {
    orvik::transformKeyEach([&messages](std::size_t index) { return messages[index]; }, messages.size());
}

void runOneKey(const std::vector<orvik::BatchMessage>& messages) {
    orvik::transformOneKey([&messages](std::size_t index) { return messages[index]; }, messages.size());
}

template <bool SharedKey>
void runTransformBatch(const std::vector<orvik::BatchMessage>& messages) {
    orvik::transformBatch([&messages](std::size_t index) { return messages[index]; }, messages.size(), SharedKey);
}

// Each way through the batch path: the key-each path takes a key per
// message, the one-key path a key for all, and transformBatch chooses
// between them.
struct Path {
    const char* name;
    bool sharedKey;
    BatchRun run;
};

const Path kPaths[] = {
    {"a key each", false, runKeyEach},
    {"one key", true, runOneKey},
    {"transformBatch, a key each", false, runTransformBatch<false>},
    {"transformBatch, one key", true, runTransformBatch<true>},
};

// Runs messages of the given lengths (keys[n] for message n) through path
// and checks each output against the model and the guard bytes around it;
// every third message is transformed in place.
void checkBatch(const Path& path, const std::vector<std::size_t>& lengths, const std::vector<Bytes>& keys) {
    const std::size_t count = lengths.size();
    std::vector<Bytes> inputs(count), buffers(count);
    std::vector<orvik::BatchMessage> messages;
    for (std::size_t n = 0; n < count; ++n) {
        inputs[n] = caseBytes(lengths[n], n);
        buffers[n] = Bytes(inputs[n].size() + 2 * kGuard, kGuardByte);
        std::uint8_t* output = buffers[n].data() + kGuard;
        const bool inPlace = n % 3 == 2;
        if (inPlace) std::copy(inputs[n].begin(), inputs[n].end(), output);
        messages.push_back({inPlace ? output : inputs[n].data(), output, inputs[n].size(),
                            *orvik::ScheduleKey::of(keys[n].data(), keys[n].size())});
    }
    path.run(messages);
    for (std::size_t n = 0; n < count; ++n) {
        const Bytes expected = model::transform(inputs[n], keys[n]);
        const Bytes got(buffers[n].begin() + kGuard, buffers[n].end() - kGuard);
        EXPECT_EQ(got, expected) << "message " << n << ", " << inputs[n].size() << " bytes, key of " << keys[n].size();
        for (std::size_t g = 0; g < kGuard; ++g) {
            EXPECT_EQ(buffers[n][g], kGuardByte) << "message " << n << ": written before its output";
            EXPECT_EQ(buffers[n][kGuard + inputs[n].size() + g], kGuardByte) << "message " << n
                                                                              << ": written past its output";
        }
    }
}

// Every batch size from one message to 23.  Each size runs with one key for
// all messages and with a key per message, key lengths from 1 to 300;
// message lengths cycle through the edges, so a batch mixes short and long
// ones, and the one-key path draws its keystream further as longer
// messages come.
TEST(Batch, EveryBatchSizeWithMixedMessageAndKeyLengths) {
    const std::size_t maxCount = 23;
    for (const Path& path : kPaths) {
        for (std::size_t count = 1; count <= maxCount; ++count) {
            SCOPED_TRACE(::testing::Message() << path.name << ", " << count << " messages");
            std::vector<std::size_t> lengths;
            std::vector<Bytes> keys;
            for (std::size_t n = 0; n < count; ++n) {
                const std::size_t keyLength = path.sharedKey ? 1 + (count * 47) % 300 : 1 + (n * 37 + count * 11) % 300;
                keys.push_back(caseBytes(keyLength, path.sharedKey ? count : n + 1000));
                lengths.push_back(kEdgeLengths[(n * 5 + count) % kEdgeCount]);
            }
            checkBatch(path, lengths, keys);
        }
    }
}

// One key, messages on both sides of the longest that the shared keystream
// serves: those beyond it run a generator of their own, and the shared
// keystream must not be disturbed by them, nor drawn for them.  Also
// batches with no message that needs the shared keystream at all.  (Every
// third message is transformed in place: one of them a long one.)
TEST(Batch, OneKeyAcrossTheSharedKeystreamsLength) {
    const std::size_t shared = orvik::kSharedKeystreamLength;
    const std::vector<std::size_t> batches[] = {
        {24, shared + 1, 2 * shared + 5, shared, 30, shared - 1, 0, shared + 64, 1},
        {shared + 1, 3 * shared},
        {0, 0, 0},
    };
    const Bytes key = testing_support::fromText("one key for all");
    for (const Path& path : kPaths) {
        if (!path.sharedKey) continue;
        for (const auto& lengths : batches) {
            SCOPED_TRACE(::testing::Message() << path.name << ", " << lengths.size() << " messages, the first of "
                                              << lengths[0] << " bytes");
            checkBatch(path, lengths, std::vector<Bytes>(lengths.size(), key));
        }
    }
}

// Eight messages all of one length, for each length around the edges, with
// equal bytes and zeros at every position: the one-key path combines each
// with the same shared keystream, drawn once for the first.
TEST(Batch, MessagesOfEqualLengths) {
    constexpr std::size_t kMessages = 8;
    const Bytes key = testing_support::fromText("equal lengths");
    for (const Path& path : kPaths) {
        for (const std::size_t length : kEdgeLengths) {
            std::vector<Bytes> inputs(kMessages), outputs(kMessages);
            std::vector<orvik::BatchMessage> messages;
            const Bytes keystream = model::keystream(key, length);
            for (std::size_t l = 0; l < kMessages; ++l) {
                inputs[l] = caseBytes(length, l);
                for (std::size_t p = l; p < length; p += 3) inputs[l][p] = p % 2 ? keystream[p] : 0;
                outputs[l] = Bytes(length);
                messages.push_back({inputs[l].data(), outputs[l].data(), length, *orvik::ScheduleKey::of(key.data(), key.size())});
            }
            path.run(messages);
            for (std::size_t l = 0; l < kMessages; ++l) {
                EXPECT_EQ(outputs[l], model::transform(inputs[l], key))
                    << path.name << ", " << length << " bytes, message " << l;
            }
        }
    }
}

// No messages: the batch asks for none, so an empty batch may pass a null
// array.  (transformEach with none: tests/transform_each_test.cpp.)
TEST(Batch, NoMessagesAsksForNone) {
    static const std::uint8_t kKey[] = {'k'};
    for (const bool sharedKey : {true, false}) {
        std::size_t asked = 0;
        orvik::transformBatch(
            [&asked](std::size_t) {
                ++asked;
                return orvik::BatchMessage{nullptr, nullptr, 0, *orvik::ScheduleKey::of(kKey, 1)};
            },
            0, sharedKey);
        EXPECT_EQ(asked, 0U) << (sharedKey ? "one key" : "a key each");
    }
}

}  // namespace
