// SPDX-License-Identifier: MIT
// Hostile and boundary arguments, one row each, and a runner that places
// every key and every input right before a guard page: a read one byte past
// what a row allows faults at once.  The rows are checked for their outcome
// in bounds_test.cpp and for what they allocate in allocation_test.cpp.
#ifndef ORVIKCRYPTO_TESTS_HOSTILE_ARGUMENTS_H
#define ORVIKCRYPTO_TESTS_HOSTILE_ARGUMENTS_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "orvikcrypto.h"
#include "support/bytes.h"
#include "support/guarded_buffer.h"
#include "support/reference_model.h"
#include "support/release.h"

namespace testing_support {

enum class Export { text, counted };
enum class Expect { null, oneZeroByte, transformed };

struct HostileCase {
    const char* what;
    Bytes key;               // the readable key bytes; the guard page follows
    std::int32_t keyLength;  // may claim more than is readable
    Bytes data;              // the readable input; for crypto() its terminator follows
    std::int32_t length;     // cryptoOrvik()'s count
    Expect expect;
    bool countedOnly;        // a row about `length` means nothing to crypto()
    bool allocationFails;    // needs the failing allocator of allocation_test.cpp
};

inline Bytes patternBytes(std::size_t size) {
    Bytes out(size);
    for (std::size_t n = 0; n < size; ++n) out[n] = static_cast<std::uint8_t>(n * 7 + 3);
    return out;
}

inline std::vector<HostileCase> hostileCases() {
    const Bytes key = fromText("Key");
    const Bytes text = fromText("boundary");
    const Bytes key256 = patternBytes(256);  // holds zero bytes too
    Bytes longText = patternBytes(4099);
    for (auto& b : longText) b = static_cast<std::uint8_t>(b | 1);
    Bytes zeros = patternBytes(300);
    zeros[0] = zeros[150] = zeros[299] = 0;
    const auto size = [](const Bytes& bytes) { return static_cast<std::int32_t>(bytes.size()); };
    const Expect null = Expect::null, zero = Expect::oneZeroByte, model = Expect::transformed;
    // For keyLength < 1 no key byte is readable and for length < 1 no data
    // byte is: the pointer is the guard page itself.
    return {
        {"keyLength 0", {}, 0, text, size(text), null, false, false},
        {"keyLength -1", {}, -1, text, size(text), null, false, false},
        {"keyLength INT_MIN", {}, INT_MIN, text, size(text), null, false, false},
        {"length 0 (an empty text)", key, 3, {}, 0, zero, false, false},
        {"length -1", key, 3, {}, -1, zero, true, false},
        {"length INT_MIN", key, 3, {}, INT_MIN, zero, true, false},
        {"length INT_MAX, and its buffer cannot be had", key, 3, {}, INT_MAX, null, true, true},
        {"a key of zero bytes only", Bytes(5, 0), 5, text, size(text), model, false, false},
        {"zero bytes inside a key", {0x00, 0x4b, 0x00, 0x79, 0x00}, 5, text, size(text), model, false, false},
        {"a key of 256 bytes", key256, 256, text, size(text), model, false, false},
        {"a key of 257 bytes: only 256 read", key256, 257, text, size(text), model, false, false},
        {"a key of a million bytes: only 256 read", key256, 1000000, text, size(text), model, false, false},
        {"keyLength INT_MAX: only 256 read", key256, INT_MAX, text, size(text), model, false, false},
        {"one data byte", key, 3, {0x61}, 1, model, false, false},
        {"4099 bytes, across a page", key, 3, longText, size(longText), model, false, false},
        {"zero bytes inside counted data", key, 3, zeros, size(zeros), model, true, false},
    };
}

// What a row should give: the whole Result buffer, closing zero included.
inline Bytes expectedResult(const HostileCase& row) {
    switch (row.expect) {
        case Expect::null:
            return {};
        case Expect::oneZeroByte:
            return {0};
        case Expect::transformed:
            break;
    }
    const std::size_t used = row.keyLength < 256 ? static_cast<std::size_t>(row.keyLength) : 256;
    Bytes out = model::transform(row.data, Bytes(row.key.begin(), row.key.begin() + static_cast<std::ptrdiff_t>(used)));
    out.push_back(0);
    return out;
}

struct Outcome {
    bool returnedNull = true;
    bool storedIsReturned = false;
    Bytes result;  // as many bytes as expectedResult() has, copied before release
};

// Runs one row through one export.  `around` is called with the export call
// and returns what it returns, so a caller can watch just the call.
template <typename Around>
Outcome runHostileCase(const HostileCase& row, Export which, Around around) {
    GuardedBuffer key(row.key.data(), row.key.size());
    Bytes input = row.data;
    if (which == Export::text) input.push_back(0);
    GuardedBuffer data(input.data(), input.size());
    const std::size_t resultSize = expectedResult(row).size();

    Outcome outcome;
    if (which == Export::text) {
        char* stored = reinterpret_cast<char*>(&stored);  // anything but null
        char* returned = around([&] {
            return crypto(reinterpret_cast<const char*>(data.data()), key.data(), row.keyLength, &stored);
        });
        outcome.returnedNull = returned == nullptr;
        outcome.storedIsReturned = stored == returned;
        if (returned != nullptr) outcome.result.assign(returned, returned + resultSize);
        releaseResult(returned);
    } else {
        unsigned char* stored = reinterpret_cast<unsigned char*>(&stored);
        unsigned char* returned =
            around([&] { return cryptoOrvik(data.data(), row.length, key.data(), row.keyLength, &stored); });
        outcome.returnedNull = returned == nullptr;
        outcome.storedIsReturned = stored == returned;
        if (returned != nullptr) outcome.result.assign(returned, returned + resultSize);
        releaseResult(returned);
    }
    return outcome;
}

inline std::vector<Export> exportsFor(const HostileCase& row) {
    if (row.countedOnly) return {Export::counted};
    return {Export::text, Export::counted};
}

inline const char* exportName(Export which) { return which == Export::text ? "crypto" : "cryptoOrvik"; }

}  // namespace testing_support

#endif  // ORVIKCRYPTO_TESTS_HOSTILE_ARGUMENTS_H
