// SPDX-License-Identifier: MIT
// Seeded random cases against the reference model, and the round-trip and
// agreement properties the transform promises.  Every run draws the same
// cases from a fixed seed, so that a CI run can be repeated; set
// ORVIKCRYPTO_TEST_SEED to draw others (or to replay a printed seed).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "support/bytes.h"
#include "support/reference_model.h"
#include "support/subjects.h"

namespace {

using testing_support::Bytes;

constexpr std::uint32_t kDefaultSeed = 20261220;

std::uint32_t chooseSeed() {
    if (const char* given = std::getenv("ORVIKCRYPTO_TEST_SEED")) {
        return static_cast<std::uint32_t>(std::strtoul(given, nullptr, 0));
    }
    return kDefaultSeed;
}

class Differential : public ::testing::Test {
protected:
    void SetUp() override {
        seed_ = chooseSeed();
        rng_.seed(seed_);
        std::cout << "ORVIKCRYPTO_TEST_SEED=" << seed_ << "\n";
        RecordProperty("seed", std::to_string(seed_));
    }

    Bytes randomBytes(std::size_t size, bool allowZero) {
        std::uniform_int_distribution<int> byte(allowZero ? 0 : 1, 255);
        Bytes out(size);
        for (auto& b : out) b = static_cast<std::uint8_t>(byte(rng_));
        return out;
    }

    // Key lengths cluster at the short end, but also cross 256.
    Bytes randomKey() {
        std::uniform_int_distribution<int> shortOrLong(0, 3);
        std::uniform_int_distribution<std::size_t> shortLength(1, 32), longLength(1, 600);
        return randomBytes(shortOrLong(rng_) == 0 ? longLength(rng_) : shortLength(rng_), true);
    }

    std::size_t randomLength() { return std::uniform_int_distribution<std::size_t>(0, 3000)(rng_); }

    std::uint32_t seed_ = 0;
    std::mt19937 rng_;
};

constexpr int kRounds = 200;

TEST_F(Differential, EveryEntryPointMatchesTheModel) {
    for (int round = 0; round < kRounds; ++round) {
        const Bytes key = randomKey();
        const Bytes data = randomBytes(randomLength(), round % 2 == 0);
        const Bytes expected = model::transform(data, key);
        for (const auto& subject : testing_support::kSubjects) {
            if (!subject.takesZeroBytes && testing_support::containsZero(data)) continue;
            ASSERT_EQ(subject.run(data, key), expected)
                << subject.name << ", round " << round << ", key length " << key.size();
        }
    }
}

TEST_F(Differential, TextRoundTripsAndKeepsItsLength) {
    for (int round = 0; round < kRounds; ++round) {
        const Bytes key = randomKey();
        const Bytes text = randomBytes(randomLength(), false);
        const Bytes encrypted = testing_support::runCrypto(text, key);
        ASSERT_FALSE(testing_support::containsZero(encrypted)) << "round " << round;
        ASSERT_EQ(testing_support::runCrypto(encrypted, key), text) << "round " << round;
        ASSERT_EQ(testing_support::runCryptoOrvik(text, key), encrypted) << "text and counted forms agree";
    }
}

TEST_F(Differential, CountedBufferRoundTripsAllButItsZeros) {
    for (int round = 0; round < kRounds; ++round) {
        const Bytes key = randomKey();
        const Bytes data = randomBytes(randomLength(), true);
        const Bytes keystream = model::keystream(key, data.size());
        const Bytes once = testing_support::runCryptoOrvik(data, key);
        const Bytes twice = testing_support::runCryptoOrvik(once, key);
        for (std::size_t p = 0; p < data.size(); ++p) {
            // A zero comes back as its keystream byte, not as zero.
            const std::uint8_t expected = data[p] == 0 ? keystream[p] : data[p];
            ASSERT_EQ(twice[p], expected) << "round " << round << ", position " << p;
            ASSERT_EQ(once[p] == 0, data[p] == 0 && keystream[p] == 0)
                << "a zero out only from a zero in meeting a zero keystream byte, position " << p;
        }
    }
}

// Each key length fills the key table its own way (how many whole copies
// of the key, what is left over, which fill the target takes), so every
// length up to past 256 is run, not a sample of them.  A zero input gives
// the keystream itself, so the whole first 300 bytes are compared.
TEST(EveryKeyLength, FromOneTo300MatchesTheModel) {
    const Bytes zeros(300, 0);
    Bytes key;
    for (int keyLength = 1; keyLength <= 300; ++keyLength) {
        key.push_back(static_cast<std::uint8_t>(keyLength * 167 + 41));
        const Bytes expected = model::transform(zeros, key);
        for (const auto& subject : testing_support::kSubjects) {
            if (!subject.takesZeroBytes) continue;
            ASSERT_EQ(subject.run(zeros, key), expected) << subject.name << ", key length " << keyLength;
        }
    }
}

}  // namespace
