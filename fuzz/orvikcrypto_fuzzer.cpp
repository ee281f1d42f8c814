// SPDX-License-Identifier: MIT
// Differential fuzz target: both exports, and the batch path, against the
// plain reference model, byte for byte, plus the properties the transform
// promises.
//
// Input layout:
//   byte 0       mode: bits 0-1 how keyLength is formed from L
//                        (0: L, 1: -L, 2: INT_MIN, 3: INT_MAX)
//                      bits 2-3 cryptoOrvik's length
//                        (0: the data's size, 1: -(size + 1), 2: INT_MIN, 3: 0)
//                      bit 4 batch mode (below), with a usable key
//   bytes 1-2    L, little endian
//   then         the key bytes the call may read, min(keyLength, 256) of them;
//                an input too short for that lowers keyLength to what it has
//   the rest     the data; crypto() gets it up to its first zero byte
//
// Batch mode cuts the data into 1 to 16 messages (bits 5-7 say how many)
// of about equal size, and runs them as one batch: with the one key (bit 2
// clear) through the one-key path, or with a key per message (bit 2 set:
// message n's key is the key without its first n % keyLength bytes)
// through the key-each path.  The exports' checks run as well.
//
// Key, data and text are copied into heap blocks of exactly their size, so
// the address sanitizer sees a read one byte too far.  A mismatch aborts,
// which libFuzzer reports like any crash.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "cipher/batch.h"
#include "orvikcrypto.h"
#include "support/reference_model.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fail(const char* what, std::size_t position = 0) {
    std::fprintf(stderr, "orvikcrypto fuzz: %s (position %zu)\n", what, position);
    std::abort();
}

void check(bool ok, const char* what, std::size_t position = 0) {
    if (!ok) fail(what, position);
}

struct Input {
    unsigned mode = 0;
    std::int32_t keyLength = 0;
    Bytes key;  // exactly the bytes the call may read
    std::int32_t length = 0;
    Bytes data;
};

Input parse(const std::uint8_t* bytes, std::size_t size) {
    Input in;
    if (size < 3) return in;  // keyLength 0: the call must still give null
    const unsigned mode = bytes[0];
    in.mode = mode;
    const std::int32_t l = bytes[1] | bytes[2] << 8;
    const std::int32_t keyLengths[] = {l, -l, INT_MIN, INT_MAX};
    in.keyLength = keyLengths[mode & 3];
    bytes += 3;
    size -= 3;
    if (in.keyLength >= 1) {
        std::size_t readable = in.keyLength < 256 ? static_cast<std::size_t>(in.keyLength) : 256;
        if (readable > size) {
            readable = size;
            in.keyLength = static_cast<std::int32_t>(size);
        }
        in.key.assign(bytes, bytes + readable);
        bytes += readable;
        size -= readable;
    }
    in.data.assign(bytes, bytes + size);
    const auto dataSize = static_cast<std::int32_t>(in.data.size());
    const std::int32_t lengths[] = {dataSize, -dataSize - 1, INT_MIN, 0};
    in.length = lengths[mode >> 2 & 3];
    return in;
}

void checkNoKeystream(const Input& in) {
    unsigned char* stored = reinterpret_cast<unsigned char*>(&stored);
    check(cryptoOrvik(in.data.data(), in.length, in.key.data(), in.keyLength, &stored) == nullptr,
          "cryptoOrvik without a keystream gave a buffer");
    check(stored == nullptr, "cryptoOrvik without a keystream stored a buffer");
    const char text[] = "text";
    char* storedText = reinterpret_cast<char*>(&storedText);
    check(crypto(text, in.key.data(), in.keyLength, &storedText) == nullptr,
          "crypto without a keystream gave a buffer");
    check(storedText == nullptr, "crypto without a keystream stored a buffer");
}

// The counted form; returns the transformed bytes.
Bytes checkCounted(const Input& in, const Bytes& keystream) {
    const std::size_t n = in.length < 1 ? 0 : static_cast<std::size_t>(in.length);
    const Bytes data(in.data.begin(), in.data.begin() + static_cast<std::ptrdiff_t>(n));
    unsigned char* stored = nullptr;
    unsigned char* out = cryptoOrvik(in.data.data(), in.length, in.key.data(), in.keyLength, &stored);
    check(out != nullptr, "cryptoOrvik gave null");
    check(out == stored, "cryptoOrvik stored another pointer than it returned");
    check(out[n] == 0, "cryptoOrvik's closing zero is missing", n);
    Bytes once(out, out + n);
    ::operator delete(out);

    const Bytes expected = model::transform(data, in.key);
    for (std::size_t p = 0; p < n; ++p) {
        check(once[p] == expected[p], "cryptoOrvik differs from the model", p);
        check((once[p] == 0) == (data[p] == 0 && keystream[p] == 0),
              "cryptoOrvik made a zero byte out of anything but a zero meeting a zero keystream byte", p);
    }
    if (n == 0) return once;

    unsigned char* back = cryptoOrvik(once.data(), static_cast<std::int32_t>(n), in.key.data(), in.keyLength, &stored);
    check(back != nullptr, "cryptoOrvik gave null on the way back");
    for (std::size_t p = 0; p < n; ++p) {
        // A zero byte comes back as its keystream byte; every other byte as itself.
        check(back[p] == (data[p] == 0 ? keystream[p] : data[p]), "cryptoOrvik does not round-trip", p);
    }
    ::operator delete(back);
    return once;
}

// The text form; returns the transformed text.
Bytes checkText(const Input& in) {
    const auto end = std::find(in.data.begin(), in.data.end(), std::uint8_t{0});
    const Bytes body(in.data.begin(), end);
    // Sized once: push_back would leave spare capacity past the terminator,
    // where a read one byte too far would go unseen.
    std::vector<char> text(body.size() + 1, '\0');
    std::copy(body.begin(), body.end(), text.begin());
    char* stored = nullptr;
    char* out = crypto(text.data(), in.key.data(), in.keyLength, &stored);
    check(out != nullptr, "crypto gave null");
    check(out == stored, "crypto stored another pointer than it returned");
    check(std::strlen(out) == body.size(), "crypto's outcome is not a text of the input's length");
    const Bytes once(out, out + body.size());
    const Bytes expected = model::transform(body, in.key);
    for (std::size_t p = 0; p < body.size(); ++p) check(once[p] == expected[p], "crypto differs from the model", p);

    char* back = crypto(out, in.key.data(), in.keyLength, &stored);
    check(back != nullptr, "crypto gave null on the way back");
    check(std::strlen(back) == body.size() && std::memcmp(back, text.data(), body.size()) == 0,
          "crypto does not round-trip");
    ::operator delete(out);
    ::operator delete(back);
    return once;
}

// run(at, count) transforms the batch: the one-key path with sharedKey,
// else the key-each path.
template <typename Run>
void checkBatchWith(const Input& in, bool sharedKey, Run run, const char* what) {
    const std::size_t count = 1 + ((in.mode >> 5) & 7) * 15 / 7;
    std::vector<Bytes> inputs(count), keys(count), outputs(count);
    std::vector<orvik::BatchMessage> messages;
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t from = n * in.data.size() / count, to = (n + 1) * in.data.size() / count;
        inputs[n].assign(in.data.begin() + static_cast<std::ptrdiff_t>(from),
                         in.data.begin() + static_cast<std::ptrdiff_t>(to));
        const std::size_t skip = sharedKey ? 0 : n % in.key.size();
        keys[n].assign(in.key.begin() + static_cast<std::ptrdiff_t>(skip), in.key.end());
        outputs[n].assign(inputs[n].size(), 0);
        messages.push_back({inputs[n].data(), outputs[n].data(), inputs[n].size(),
                            *orvik::ScheduleKey::of(keys[n].data(), keys[n].size())});
    }
    run([&messages](std::size_t index) { return messages[index]; }, count);
    for (std::size_t n = 0; n < count; ++n) {
        const Bytes expected = model::transform(inputs[n], keys[n]);
        for (std::size_t p = 0; p < expected.size(); ++p) check(outputs[n][p] == expected[p], what, p);
    }
}

void checkBatch(const Input& in) {
    if ((in.mode & 4) == 0) {
        checkBatchWith(
            in, true, [](const auto& at, std::size_t count) { orvik::transformOneKey(at, count); },
            "the one-key batch path differs from the model");
        return;
    }
    checkBatchWith(
        in, false, [](const auto& at, std::size_t count) { orvik::transformKeyEach(at, count); },
        "the key-each batch path differs from the model");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const Input in = parse(bytes, size);
    if (in.keyLength < 1) {
        checkNoKeystream(in);
        return 0;
    }
    if ((in.mode & 16) != 0) checkBatch(in);
    const Bytes keystream = model::keystream(in.key, in.data.size());
    const Bytes counted = checkCounted(in, keystream);
    const Bytes text = checkText(in);
    if (in.length == static_cast<std::int32_t>(in.data.size())) {
        // Same keystream from the first byte: the text is the counted prefix.
        for (std::size_t p = 0; p < text.size(); ++p) {
            check(text[p] == counted[p], "crypto and cryptoOrvik disagree", p);
        }
    }
    return 0;
}
