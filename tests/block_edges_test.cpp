// SPDX-License-Identifier: MIT
// Edges that the generator's fast loop creates and the reference model does
// not have: the keystream block boundaries, a transform continued across
// calls, and the steps where j lands on the entry read ahead of it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "cipher/key_stream.h"
#include "cipher/schedule_key.h"
#include "cipher/transform.h"
#include "support/bytes.h"
#include "support/reference_model.h"
#include "support/subjects.h"

namespace {

using testing_support::Bytes;
constexpr std::size_t kBlock = orvik::kTransformBlock;

Bytes countingBytes(std::size_t size) {
    Bytes out(size);
    for (std::size_t n = 0; n < size; ++n) out[n] = static_cast<std::uint8_t>(n * 7 % 255 + 1);
    return out;
}

// One transform run in pieces of `piece` bytes, in place, as a streaming
// caller runs it.
Bytes transformInPieces(const Bytes& data, const Bytes& key, std::size_t piece) {
    orvik::KeyStream keyStream(*orvik::ScheduleKey::of(key.data(), key.size()));
    Bytes out = data;
    for (std::size_t done = 0; done < out.size(); done += piece) {
        const std::size_t count = out.size() - done < piece ? out.size() - done : piece;
        orvik::transform(keyStream, out.data() + done, out.data() + done, count);
    }
    return out;
}

TEST(BlockEdges, PiecesOfAnySizeContinueOneKeystream) {
    const Bytes key = testing_support::fromText("block edges");
    for (std::size_t length : {kBlock - 1, kBlock, kBlock + 1, 2 * kBlock - 1, 2 * kBlock, 2 * kBlock + 1,
                               std::size_t{1000}}) {
        const Bytes data = countingBytes(length);
        const Bytes expected = model::transform(data, key);
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, kBlock - 1, kBlock, kBlock + 1, length}) {
            EXPECT_EQ(transformInPieces(data, key, piece), expected) << "length " << length << ", pieces of " << piece;
        }
    }
}

// The x86-64 loop runs single steps until i + 1 is a multiple of 8, then
// blocks of eight, then single steps again; the i386 loops run blocks from
// any entry up to 248, and single steps from there to entry 0: every start
// position within a block, near the start and where i wraps past 255, and
// every length up to two blocks and one more, against the model.  Equal
// bytes and zeros sit in every lane of the eight-byte combine.
TEST(BlockEdges, EveryStartAndLengthAroundTheEightByteStep) {
    const Bytes key = testing_support::fromText("eight lanes");
    constexpr std::size_t kMaxLength = 17;
    std::vector<std::size_t> starts;
    for (std::size_t start = 0; start <= 9; ++start) starts.push_back(start);
    for (std::size_t start = 238; start <= 257; ++start) starts.push_back(start);
    const Bytes keystream = model::keystream(key, starts.back() + kMaxLength);
    Bytes data = countingBytes(starts.back() + kMaxLength);
    for (std::size_t p = 0; p < data.size(); ++p) {
        if (p % 3 == 0) data[p] = keystream[p];
        if (p % 5 == 1) data[p] = 0;
    }
    const Bytes expected = model::transform(data, key);
    using Loop = void (*)(orvik::KeyStream&, const std::uint8_t*, std::uint8_t*, std::size_t);
    const std::pair<const char*, Loop> loops[] = {
        {"transform", orvik::transform},
        {"transformPortable", orvik::transformPortable},
#ifdef ORVIKCRYPTO_HAVE_I386_LOOP
        {"transformI386Scalar", orvik::transformI386Scalar},
        {"transformI386Sse2", orvik::transformI386Sse2},
#endif
    };
    for (const auto& [name, loop] : loops) {
        for (std::size_t start : starts) {
            for (std::size_t length = 0; length <= kMaxLength; ++length) {
                orvik::KeyStream keyStream(*orvik::ScheduleKey::of(key.data(), key.size()));
                Bytes out(start + length, 0xee);
                loop(keyStream, data.data(), out.data(), start);
                loop(keyStream, data.data() + start, out.data() + start, length);
                const Bytes want(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(start + length));
                EXPECT_EQ(out, want) << name << ", from byte " << start << ", " << length << " bytes";
            }
        }
    }
}

// The block combine is branch-free; the one input that takes its other arm
// is a byte equal to its keystream byte, at either edge of a block or inside.
TEST(BlockEdges, ByteEqualToItsKeystreamByteAtEveryBlockPosition) {
    const Bytes key = testing_support::fromText("Key");
    const std::size_t length = 3 * kBlock;
    const Bytes keystream = model::keystream(key, length);
    for (std::size_t position : {std::size_t{0}, std::size_t{1}, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock - 1,
                                 length - 1}) {
        Bytes data = countingBytes(length);
        data[position] = keystream[position];
        ASSERT_NE(keystream[position], 0) << "premise: a text can hold the equal byte at " << position;
        const Bytes expected = model::transform(data, key);
        ASSERT_EQ(expected[position], data[position]) << "premise: the byte passes through unchanged";
        for (const auto& subject : testing_support::kSubjects) {
            EXPECT_EQ(subject.run(data, key), expected) << subject.name << ", position " << position;
        }
    }
}

// Where j lands on the entry the fast loops read ahead of the exchange:
// entry n + 1 in the schedule, entry i + 1 in the keystream.  Replayed
// here the textbook way, to prove that a key really hits those cases.
struct Landings {
    std::vector<int> schedule;  // steps n with j == n + 1
    std::vector<int> stream;    // i at the steps with j == (i + 1) mod 256
    // The i386 loops read "entry 256", the key table's first entry, ahead
    // of the schedule's last step and of the keystream's step at i = 255,
    // and compare it with S[j]; while the table still holds the key, that
    // entry is the key's first byte.  These say whether S[j] equals it
    // there, so that the read ahead seems to have been hit.
    bool scheduleEndMeetsKeyByte = false;
    bool firstWrapMeetsKeyByte = false;
};

Landings replay(const Bytes& key, std::size_t count) {
    Landings found;
    int s[256];
    for (int v = 0; v < 256; ++v) s[v] = v;
    int j = 0;
    for (int n = 0; n < 256; ++n) {
        j = (j + s[n] + key[static_cast<std::size_t>(n) % key.size()]) % 256;
        if (j == n + 1) found.schedule.push_back(n);
        if (n == 255 && s[j] == key[0]) found.scheduleEndMeetsKeyByte = true;
        std::swap(s[n], s[j]);
    }
    int i = 0;
    j = 0;
    for (std::size_t p = 0; p < count; ++p) {
        i = (i + 1) % 256;
        j = (j + s[i]) % 256;
        if (j == (i + 1) % 256) found.stream.push_back(i);
        if (p == 254 && s[j] == key[0]) found.firstWrapMeetsKeyByte = true;
        std::swap(s[i], s[j]);
    }
    return found;
}

TEST(BlockEdges, JLandingOnTheEntryReadAhead) {
    constexpr std::size_t kLength = 4096;
    // Keys for three cases: the schedule's last looped step (n = 254), a
    // landing early in the schedule, and the keystream's wrap from i = 255
    // to entry 0; and for the two where the i386 loops' read past the
    // permutation meets S[j].
    bool lastStep = false, early = false, wrap = false, pastEnd = false, pastWrap = false;
    for (int a = 0; a < 256 && !(lastStep && early && wrap && pastEnd && pastWrap); ++a) {
        for (int b = 0; b < 256; ++b) {
            const Bytes key{static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
            const Landings found = replay(key, kLength);
            bool wanted = false;
            for (int n : found.schedule) {
                if (n == 254 && !lastStep) wanted = lastStep = true;
                if (n < 8 && !early) wanted = early = true;
            }
            for (int i : found.stream) {
                if (i == 255 && !wrap) wanted = wrap = true;
            }
            if (found.scheduleEndMeetsKeyByte && !pastEnd) wanted = pastEnd = true;
            if (found.firstWrapMeetsKeyByte && !pastWrap) wanted = pastWrap = true;
            if (!wanted) continue;
            const Bytes data = countingBytes(kLength);
            for (const auto& subject : testing_support::kSubjects) {
                ASSERT_EQ(subject.run(data, key), model::transform(data, key))
                    << subject.name << ", key " << a << " " << b;
            }
        }
    }
    EXPECT_TRUE(lastStep && early && wrap && pastEnd && pastWrap) << "premise: two-byte keys hit every landing case";
}

}  // namespace
