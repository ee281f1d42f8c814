// SPDX-License-Identifier: MIT
// The reference model against OpenSSL's RC4, an independent implementation,
// on seeded random keys of every length from 1 to 300.
#include <gtest/gtest.h>

#include <openssl/rc4.h>

#include <random>

#include "support/reference_model.h"

namespace {

TEST(ReferenceModel, MatchesOpenSslKeystream) {
    std::mt19937 rng(6229);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int keyLength = 1; keyLength <= 300; ++keyLength) {
        model::Bytes key(static_cast<std::size_t>(keyLength));
        for (auto& b : key) b = static_cast<std::uint8_t>(byte(rng));
        const std::size_t count = 1000;
        RC4_KEY state;
        // OpenSSL reads the whole key it is given; the model only its first 256.
        RC4_set_key(&state, keyLength < 256 ? keyLength : 256, key.data());
        const model::Bytes zeros(count, 0);
        model::Bytes expected(count);
        RC4(&state, count, zeros.data(), expected.data());
        ASSERT_EQ(model::keystream(key, count), expected) << "key length " << keyLength;
    }
}

}  // namespace
