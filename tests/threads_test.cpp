// SPDX-License-Identifier: MIT
// Many threads calling both exports at once, each with its own key and
// sizes, every outcome checked against the reference model.  Only standard
// threads: this runs natively, under ThreadSanitizer and under Wine alike.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "orvikcrypto.h"
#include "support/bytes.h"
#include "support/reference_model.h"
#include "support/release.h"

namespace {

using testing_support::Bytes;

constexpr int kThreads = 24;
constexpr int kRounds = 40;

struct Work {
    Bytes key;
    Bytes text;                 // no zero bytes, for crypto()
    Bytes data;                 // zero bytes included, for cryptoOrvik()
    Bytes expectedText;         // from the model, computed before any thread starts
    Bytes expectedData;
    std::string failure;        // the first mismatch this thread saw
};

Work makeWork(int thread) {
    Work work;
    // Key lengths from 1 to well past 256, data sizes from empty to several KiB.
    const std::size_t keyLength = static_cast<std::size_t>(1 + thread * 23 % 300);
    const std::size_t size = static_cast<std::size_t>(thread * 337 % 5000);
    for (std::size_t n = 0; n < keyLength; ++n) work.key.push_back(static_cast<std::uint8_t>(thread * 31 + n * 13));
    for (std::size_t n = 0; n < size; ++n) {
        const auto b = static_cast<std::uint8_t>(n * 11 + static_cast<std::size_t>(thread));
        work.data.push_back(b);
        work.text.push_back(b == 0 ? 0x5a : b);
    }
    work.expectedText = model::transform(work.text, work.key);
    work.expectedData = model::transform(work.data, work.key);
    return work;
}

void hammer(Work& work, const std::atomic<bool>& go) {
    while (!go.load()) std::this_thread::yield();
    const std::string text(work.text.begin(), work.text.end());
    const auto keyLength = static_cast<std::int32_t>(work.key.size());
    for (int round = 0; round < kRounds && work.failure.empty(); ++round) {
        char* textOut = nullptr;
        if (crypto(text.c_str(), work.key.data(), keyLength, &textOut) == nullptr) {
            work.failure = "crypto returned null";
            return;
        }
        if (std::strlen(textOut) != text.size() || Bytes(textOut, textOut + text.size()) != work.expectedText) {
            work.failure = "crypto differs from the model in round " + std::to_string(round);
        }
        testing_support::releaseResult(textOut);

        unsigned char* dataOut = nullptr;
        if (cryptoOrvik(work.data.data(), static_cast<std::int32_t>(work.data.size()), work.key.data(), keyLength,
                        &dataOut) == nullptr) {
            work.failure = "cryptoOrvik returned null";
            return;
        }
        if (Bytes(dataOut, dataOut + work.data.size()) != work.expectedData || dataOut[work.data.size()] != 0) {
            work.failure = "cryptoOrvik differs from the model in round " + std::to_string(round);
        }
        testing_support::releaseResult(dataOut);
    }
}

TEST(Threads, ConcurrentCallsMatchTheModel) {
    std::vector<Work> work;
    for (int thread = 0; thread < kThreads; ++thread) work.push_back(makeWork(thread));
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (auto& w : work) threads.emplace_back(hammer, std::ref(w), std::cref(go));
    // All threads exist before any calls, so the calls overlap.
    go = true;
    for (auto& t : threads) t.join();
    for (int thread = 0; thread < kThreads; ++thread) {
        EXPECT_EQ(work[static_cast<std::size_t>(thread)].failure, "")
            << "thread " << thread << ", key length " << work[static_cast<std::size_t>(thread)].key.size();
    }
}

}  // namespace
