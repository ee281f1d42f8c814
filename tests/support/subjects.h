// SPDX-License-Identifier: MIT
// The entry points that must agree on every case: the generator used
// directly, the batch path with the case as one message among others, and
// the two exported functions (in the loader test, the two exports as
// resolved at run time, by name and by ordinal).  Each subject
// runs one transform and checks the contract every call shares (closing
// zero, returned pointer equal to the stored one) before handing the
// transformed bytes back.
#ifndef ORVIKCRYPTO_TESTS_SUBJECTS_H
#define ORVIKCRYPTO_TESTS_SUBJECTS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cipher/batch.h"
#include "cipher/key_stream.h"
#include "cipher/schedule_key.h"
#include "cipher/transform.h"
#include "orvikcrypto.h"
#include "support/bytes.h"
#include "support/release.h"

#ifdef ORVIKCRYPTO_TESTS_LOADED_MODULE
#include "support/loaded_module.h"
#endif

namespace testing_support {

struct Subject {
    const char* name;
    // crypto() stops at the first zero byte, so it only takes inputs without one.
    bool takesZeroBytes;
    Bytes (*run)(const Bytes& data, const Bytes& key);
};

inline std::ostream& operator<<(std::ostream& out, const Subject& subject) {
    return out << subject.name;
}

inline Bytes runGenerator(const Bytes& data, const Bytes& key) {
    orvik::KeyStream keyStream(*orvik::ScheduleKey::of(key.data(), key.size()));
    Bytes out(data.size());
    orvik::transform(keyStream, data.data(), out.data(), data.size());
    return out;
}

#if defined(ORVIKCRYPTO_HAVE_X86_64_LOOP) || defined(ORVIKCRYPTO_HAVE_I386_LOOP)
// Where the build has assembly loops, the portable ones are run too: the
// exports take the former, nothing else here would reach the latter.
inline Bytes runPortableGenerator(const Bytes& data, const Bytes& key) {
    orvik::KeyStream keyStream(*orvik::ScheduleKey::of(key.data(), key.size()), orvik::KeyStream::PortableSchedule{});
    Bytes out(data.size());
    orvik::transformPortable(keyStream, data.data(), out.data(), data.size());
    return out;
}
#endif

#ifdef ORVIKCRYPTO_HAVE_I386_LOOP
// The i386 keystream loop with each of its combines, whichever this CPU
// would be given: a CPU without SSE2 takes the first, and this one, which
// has it, would never reach it through transform().
inline Bytes runI386ScalarGenerator(const Bytes& data, const Bytes& key) {
    orvik::KeyStream keyStream(*orvik::ScheduleKey::of(key.data(), key.size()));
    Bytes out(data.size());
    orvik::transformI386Scalar(keyStream, data.data(), out.data(), data.size());
    return out;
}

inline Bytes runI386Sse2Generator(const Bytes& data, const Bytes& key) {
    if (orvik::i386CombineOfThisCpu() != orvik::I386Combine::sse2) {
        ADD_FAILURE() << "this CPU has no SSE2: the SSE2 loop cannot be tested here";
        return {};
    }
    orvik::KeyStream keyStream(*orvik::ScheduleKey::of(key.data(), key.size()));
    Bytes out(data.size());
    orvik::transformI386Sse2(keyStream, data.data(), out.data(), data.size());
    return out;
}
#endif

// The case as message 5 of a batch of eight, which run(at, count)
// transforms.  Message n of the others is otherLength(size of the case, n)
// bytes long and keyed by otherKey; each of them is checked too, against
// the generator.
constexpr std::size_t kCaseInBatch = 5;

template <typename OtherLength, typename Run>
Bytes runAmongOthers(const Bytes& data, const Bytes& key, const Bytes& otherKey, OtherLength otherLength, Run run) {
    constexpr std::size_t kCount = 8;
    std::vector<Bytes> inputs(kCount), outputs(kCount);
    std::vector<orvik::BatchMessage> messages;
    for (std::size_t n = 0; n < kCount; ++n) {
        const bool isCase = n == kCaseInBatch;
        const std::size_t length = isCase ? data.size() : otherLength(data.size(), n);
        inputs[n] = isCase ? data : Bytes(length, static_cast<std::uint8_t>(0x30 + n));
        outputs[n] = Bytes(length, 0xee);
        const Bytes& messageKey = isCase ? key : otherKey;
        messages.push_back({inputs[n].data(), outputs[n].data(), length,
                            *orvik::ScheduleKey::of(messageKey.data(), messageKey.size())});
    }
    run([&messages](std::size_t index) { return messages[index]; }, kCount);
    for (std::size_t n = 0; n < kCount; ++n) {
        if (n == kCaseInBatch) continue;
        EXPECT_EQ(outputs[n], runGenerator(inputs[n], otherKey)) << "message " << n;
    }
    return outputs[kCaseInBatch];
}

// The case on the key-each path, among messages with another key and a few
// bytes longer.
inline Bytes runInKeyEachBatch(const Bytes& data, const Bytes& key) {
    const Bytes otherKey{0x4f, 0x74, 0x68, 0x65, 0x72};
    return runAmongOthers(
        data, key, otherKey, [](std::size_t size, std::size_t n) { return size + n; },
        [](const auto& at, std::size_t count) { orvik::transformKeyEach(at, count); });
}

// The case among messages with the same key: those before it about half as
// long and those after it longer, so that the case is combined with a
// keystream drawn partly for it and then drawn further.
inline Bytes runInOneKeyBatch(const Bytes& data, const Bytes& key) {
    return runAmongOthers(
        data, key, key,
        [](std::size_t size, std::size_t n) { return n < kCaseInBatch ? size / 2 + n : size + 61 * n; },
        [](const auto& at, std::size_t count) { orvik::transformOneKey(at, count); });
}

// The signatures of the two exports, for calls through a pointer.
using CryptoFunction = decltype(&crypto);
using CryptoOrvikFunction = decltype(&cryptoOrvik);

inline Bytes callCrypto(CryptoFunction function, const Bytes& data, const Bytes& key) {
    const std::string text(data.begin(), data.end());
    char* stored = reinterpret_cast<char*>(&stored);  // anything but the outcome
    if (function == nullptr) {
        ADD_FAILURE() << "crypto not resolved";
        return {};
    }
    char* returned = function(text.c_str(), key.data(), static_cast<std::int32_t>(key.size()), &stored);
    EXPECT_EQ(returned, stored);
    if (returned == nullptr) {
        ADD_FAILURE() << "crypto returned null";
        return {};
    }
    // A text in gives a text of the same length out: no zero before position n.
    EXPECT_EQ(std::strlen(returned), text.size());
    Bytes out(returned, returned + text.size());
    releaseResult(returned);
    return out;
}

inline Bytes callCryptoOrvik(CryptoOrvikFunction function, const Bytes& data, const Bytes& key) {
    unsigned char* stored = reinterpret_cast<unsigned char*>(&stored);
    if (function == nullptr) {
        ADD_FAILURE() << "cryptoOrvik not resolved";
        return {};
    }
    unsigned char* returned = function(data.data(), static_cast<std::int32_t>(data.size()),
                                       key.data(), static_cast<std::int32_t>(key.size()), &stored);
    EXPECT_EQ(returned, stored);
    if (returned == nullptr) {
        ADD_FAILURE() << "cryptoOrvik returned null";
        return {};
    }
    EXPECT_EQ(returned[data.size()], 0) << "closing zero missing";
    Bytes out(returned, returned + data.size());
    releaseResult(returned);
    return out;
}

#ifdef ORVIKCRYPTO_TESTS_LOADED_MODULE
// A host that never linked the module: each export as LoadLibrary and
// GetProcAddress hand it over, by name and by ordinal.
inline const Subject kSubjects[] = {
    {"crypto_by_name", false,
     [](const Bytes& d, const Bytes& k) { return callCrypto(loadedModule().cryptoByName, d, k); }},
    {"crypto_by_ordinal", false,
     [](const Bytes& d, const Bytes& k) { return callCrypto(loadedModule().cryptoByOrdinal, d, k); }},
    {"cryptoOrvik_by_name", true,
     [](const Bytes& d, const Bytes& k) { return callCryptoOrvik(loadedModule().cryptoOrvikByName, d, k); }},
    {"cryptoOrvik_by_ordinal", true,
     [](const Bytes& d, const Bytes& k) { return callCryptoOrvik(loadedModule().cryptoOrvikByOrdinal, d, k); }},
};
#else
inline Bytes runCrypto(const Bytes& data, const Bytes& key) { return callCrypto(&crypto, data, key); }

inline Bytes runCryptoOrvik(const Bytes& data, const Bytes& key) {
    return callCryptoOrvik(&cryptoOrvik, data, key);
}

inline const Subject kSubjects[] = {
    {"generator", true, runGenerator},
#if defined(ORVIKCRYPTO_HAVE_X86_64_LOOP) || defined(ORVIKCRYPTO_HAVE_I386_LOOP)
    {"portableGenerator", true, runPortableGenerator},
#endif
#ifdef ORVIKCRYPTO_HAVE_I386_LOOP
    {"i386ScalarGenerator", true, runI386ScalarGenerator},
    {"i386Sse2Generator", true, runI386Sse2Generator},
#endif
    {"batchKeyEach", true, runInKeyEachBatch},
    {"batchOneKey", true, runInOneKeyBatch},
    {"crypto", false, runCrypto},
    {"cryptoOrvik", true, runCryptoOrvik},
};
#endif

}  // namespace testing_support

#endif  // ORVIKCRYPTO_TESTS_SUBJECTS_H
