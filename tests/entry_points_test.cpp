// SPDX-License-Identifier: MIT
// One list of cases, run through every entry point that must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/reference_model.h"
#include "support/subjects.h"

namespace {

using testing_support::Bytes;
using testing_support::fromHex;
using testing_support::fromText;
using testing_support::Subject;

class EntryPoint : public ::testing::TestWithParam<Subject> {};

// Rows with the outcome written out by hand from RFC 6229's keystreams, so
// they do not lean on the reference model.  `premise` names the keystream
// bytes (from the same RFC rows) that make the row mean what it says; the
// test checks that the reference model agrees before trusting it.
struct LiteralCase {
    const char* what;
    const char* keyHex;
    const char* dataHex;
    const char* keystreamHex;  // RFC 6229 keystream at offset 0, as long as the data
    const char* expectedHex;
};

const LiteralCase kLiteralCases[] = {
    {"a data byte equal to its keystream byte (position 1, 0x39) is kept",
     "0102030405", "413942", "b23963", "f33921"},
    {"key and data bytes from 0x80 up; data byte 0 equals keystream byte 0x80",
     "833222772a", "80ff4f7276696b", "80ad97bdc973df", "8052d8cfbf1ab4"},
    {"zeros inside a counted buffer: position 1 gives its keystream byte, position 3 "
     "meets keystream byte 0x00 and stays 0",
     "1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", "1000200030",
     "dd5bcb0018", "cd5beb0028"},
};

TEST_P(EntryPoint, MatchesOutcomesWorkedFromPublishedKeystreams) {
    const Subject& subject = GetParam();
    for (const LiteralCase& row : kLiteralCases) {
        SCOPED_TRACE(row.what);
        const Bytes key = fromHex(row.keyHex);
        const Bytes data = fromHex(row.dataHex);
        ASSERT_EQ(model::keystream(key, data.size()), fromHex(row.keystreamHex)) << "premise";
        if (!subject.takesZeroBytes && testing_support::containsZero(data)) continue;
        EXPECT_EQ(subject.run(data, key), fromHex(row.expectedHex));
    }
}

// Rows checked against the reference model.
struct ModelCase {
    const char* what;
    Bytes key;
    Bytes data;
};

std::vector<ModelCase> modelCases() {
    Bytes longKey(300);
    for (std::size_t n = 0; n < longKey.size(); ++n) longKey[n] = static_cast<std::uint8_t>(n * 7 + 1);
    Bytes everyByte;
    for (int b = 1; b < 256; ++b) everyByte.push_back(static_cast<std::uint8_t>(b));
    return {
        {"empty input", fromText("Key"), {}},
        {"shortest key, one byte", {0x41}, fromText("Plaintext")},
        {"a key byte of zero", {0x00, 0x01, 0x00}, fromText("zero key bytes count")},
        {"key of exactly 256 bytes", Bytes(longKey.begin(), longKey.begin() + 256), everyByte},
        {"key over 256 bytes", longKey, everyByte},
        {"every non-zero data byte value", fromText("Secret"), everyByte},
        {"data longer than one pass of i", fromText("Wiki"), testing_support::repeat(everyByte, 5)},
    };
}

TEST_P(EntryPoint, MatchesReferenceModel) {
    const Subject& subject = GetParam();
    for (const ModelCase& row : modelCases()) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(subject.run(row.data, row.key), model::transform(row.data, row.key));
    }
}

// Keys that differ in bytes but must give one keystream, because only the
// key repeated end to end over 256 entries enters the schedule.
TEST_P(EntryPoint, KeysThatFillTheSameKeyTableAgree) {
    const Subject& subject = GetParam();
    Bytes first256(256);
    for (std::size_t n = 0; n < first256.size(); ++n) first256[n] = static_cast<std::uint8_t>(255 - n);
    Bytes longer = first256;
    longer.insert(longer.end(), {0x01, 0x02, 0x03});
    struct Pair {
        const char* what;
        Bytes key, sameKey;
    };
    const Pair pairs[] = {
        {"a key and the same key twice over", fromText("Key"), fromText("KeyKey")},
        {"one byte and that byte 256 times", {0x9c}, Bytes(256, 0x9c)},
        {"a key over 256 bytes and its first 256", longer, first256},
    };
    const Bytes data = fromText("The quick brown fox jumps over the lazy dog");
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.what);
        EXPECT_EQ(subject.run(data, pair.key), subject.run(data, pair.sameKey));
    }
    // The pairs would agree trivially if the key were ignored altogether.
    EXPECT_NE(subject.run(data, fromText("Key")), subject.run(data, fromText("Kez")));
}

// A call after another, with another key, starts from the first keystream
// byte of its own key: nothing of the call before is left to shift it.
TEST_P(EntryPoint, EachCallStartsTheKeystreamAfresh) {
    const Subject& subject = GetParam();
    const Bytes key = fromText("Key");
    const Bytes data = fromText("same text twice");
    const Bytes expected = model::transform(data, key);
    EXPECT_EQ(subject.run(data, key), expected) << "first call";
    EXPECT_EQ(subject.run(fromText("another text in between"), fromText("other key")),
              model::transform(fromText("another text in between"), fromText("other key")))
        << "the call in between";
    EXPECT_EQ(subject.run(data, key), expected) << "the same call again";
}

// The entry points that take any bytes, zeros included: crypto() stops at
// the first zero, so the cases below leave it out.
class CountedEntryPoint : public ::testing::TestWithParam<Subject> {};

std::vector<Subject> subjectsTakingZeroBytes() {
    std::vector<Subject> taking;
    for (const Subject& subject : testing_support::kSubjects) {
        if (subject.takesZeroBytes) taking.push_back(subject);
    }
    return taking;
}

// The loops combine with code of their own rather than combineByte, so the
// whole 256 x 256 domain goes through each of them too: data chosen against
// a long keystream so that every (data byte, keystream byte) pair occurs.
TEST_P(CountedEntryPoint, EveryDataAndKeystreamBytePairThroughTheLoop) {
    const Subject& subject = GetParam();
    const Bytes key = fromText("every pair");
    const std::size_t length = std::size_t{1} << 21;
    const Bytes keystream = model::keystream(key, length);
    Bytes data(length);
    std::vector<unsigned> nextForKeystreamByte(256, 0);
    std::vector<bool> seen(256 * 256, false);
    for (std::size_t p = 0; p < length; ++p) {
        const unsigned input = nextForKeystreamByte[keystream[p]]++ % 256;
        data[p] = static_cast<std::uint8_t>(input);
        seen[input * 256 + keystream[p]] = true;
    }
    ASSERT_EQ(std::count(seen.begin(), seen.end(), true), 256 * 256) << "premise: every pair occurs";
    const Bytes out = subject.run(data, key);
    ASSERT_EQ(out.size(), length);
    for (std::size_t p = 0; p < length; ++p) {
        ASSERT_EQ(out[p], model::combine(data[p], keystream[p]))
            << "data " << int(data[p]) << ", keystream " << int(keystream[p]) << ", position " << p;
    }
}

std::string subjectName(const ::testing::TestParamInfo<Subject>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(AllEntryPoints, EntryPoint, ::testing::ValuesIn(testing_support::kSubjects), subjectName);
INSTANTIATE_TEST_SUITE_P(AllEntryPoints, CountedEntryPoint, ::testing::ValuesIn(subjectsTakingZeroBytes()),
                         subjectName);

}  // namespace
