// SPDX-License-Identifier: MIT
// The batch path on what only a batch has: how many messages it holds,
// lanes whose messages and keys differ in length, messages transformed in
// place, and the bytes around each output.  (Single cases run through it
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

// Lengths on both sides of every edge the lanes have: none, the 64-byte
// keystream block and its multiples, the 256-entry table, and the longest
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

using BatchRun = void (*)(const std::vector<orvik::BatchMessage>& messages, bool sharedKey);

template <typename Form>
void runBatch(const std::vector<orvik::BatchMessage>& messages, bool sharedKey) {
    orvik::transformBatchWith<Form>([&messages](std::size_t index) { return messages[index]; }, messages.size(),
                                    sharedKey);
}

struct Form {
    const char* name;
    BatchRun run;
};

const Form kForms[] = {
    {"portable", runBatch<orvik::PortableLanes>},
#ifdef ORVIKCRYPTO_HAVE_X86_64_LOOP
    {"x86-64", runBatch<orvik::X86_64Lanes>},
#endif
    {"transformBatch", [](const std::vector<orvik::BatchMessage>& messages, bool sharedKey) {
         orvik::transformBatch([&messages](std::size_t index) { return messages[index]; }, messages.size(),
                               sharedKey);
     }},
};

// Every batch size from one message to two full groups and one short of a
// third, so that every split into groups of 8, 4, 2 and 1 lanes occurs.
// Each size runs with one key for all messages and with a key per message,
// key lengths from 1 to 300; message lengths cycle through the edges, so a
// group mixes short and long ones; every third message is transformed in
// place.
TEST(Batch, EveryBatchSizeWithMixedMessageAndKeyLengths) {
    const std::size_t maxCount = 2 * orvik::kBatchLanes + orvik::kBatchLanes - 1;
    for (const Form& form : kForms) {
        for (const bool sharedKey : {true, false}) {
            for (std::size_t count = 1; count <= maxCount; ++count) {
                SCOPED_TRACE(::testing::Message() << form.name << (sharedKey ? ", one key" : ", a key per message")
                                                  << ", " << count << " messages");
                std::vector<Bytes> keys(count), inputs(count), buffers(count);
                std::vector<orvik::BatchMessage> messages;
                for (std::size_t n = 0; n < count; ++n) {
                    const std::size_t keyLength = sharedKey ? 1 + (count * 47) % 300 : 1 + (n * 37 + count * 11) % 300;
                    keys[n] = caseBytes(keyLength, sharedKey ? count : n + 1000);
                    inputs[n] = caseBytes(kEdgeLengths[(n * 5 + count) % kEdgeCount], n);
                    buffers[n] = Bytes(inputs[n].size() + 2 * kGuard, kGuardByte);
                    std::uint8_t* output = buffers[n].data() + kGuard;
                    const bool inPlace = n % 3 == 2;
                    if (inPlace) std::copy(inputs[n].begin(), inputs[n].end(), output);
                    messages.push_back({inPlace ? output : inputs[n].data(), output, inputs[n].size(),
                                        *orvik::ScheduleKey::of(keys[n].data(), keys[n].size())});
                }
                form.run(messages, sharedKey);
                for (std::size_t n = 0; n < count; ++n) {
                    const Bytes expected = model::transform(inputs[n], keys[n]);
                    const Bytes got(buffers[n].begin() + kGuard, buffers[n].end() - kGuard);
                    EXPECT_EQ(got, expected) << "message " << n << ", " << inputs[n].size() << " bytes, key of "
                                             << keys[n].size();
                    for (std::size_t g = 0; g < kGuard; ++g) {
                        EXPECT_EQ(buffers[n][g], kGuardByte) << "message " << n << ": written before its output";
                        EXPECT_EQ(buffers[n][kGuard + inputs[n].size() + g], kGuardByte)
                            << "message " << n << ": written past its output";
                    }
                }
            }
        }
    }
}

// A group's messages all of one length, for each length around the edges:
// the lanes step together from the first byte to the last, with no lane
// running on alone.  Equal bytes and zeros sit at every position.
TEST(Batch, FullGroupsOfEqualLengths) {
    const Bytes key = testing_support::fromText("equal lengths");
    for (const Form& form : kForms) {
        for (const std::size_t length : kEdgeLengths) {
            std::vector<Bytes> inputs(orvik::kBatchLanes), outputs(orvik::kBatchLanes);
            std::vector<orvik::BatchMessage> messages;
            const Bytes keystream = model::keystream(key, length);
            for (std::size_t l = 0; l < orvik::kBatchLanes; ++l) {
                inputs[l] = caseBytes(length, l);
                for (std::size_t p = l; p < length; p += 3) inputs[l][p] = p % 2 ? keystream[p] : 0;
                outputs[l] = Bytes(length);
                messages.push_back({inputs[l].data(), outputs[l].data(), length, *orvik::ScheduleKey::of(key.data(), key.size())});
            }
            form.run(messages, true);
            for (std::size_t l = 0; l < orvik::kBatchLanes; ++l) {
                EXPECT_EQ(outputs[l], model::transform(inputs[l], key))
                    << form.name << ", " << length << " bytes, lane " << l;
            }
        }
    }
}

TEST(Batch, NoMessagesIsNothingToDo) {
    for (const Form& form : kForms) {
        form.run({}, true);
        form.run({}, false);
    }
}

}  // namespace
