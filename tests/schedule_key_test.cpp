// SPDX-License-Identifier: MIT
// An empty key cannot reach the key schedule, which would spin for ever
// filling its key table with it: no generator or message transform takes a
// length, only a ScheduleKey, and ScheduleKey::of has none for an empty key.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "cipher/key_stream.h"
#include "cipher/schedule_key.h"
#include "cipher/transform_message.h"
#include "support/bytes.h"
#include "support/reference_model.h"

namespace {

using orvik::KeyStream;
using orvik::ScheduleKey;

// The ways to an unchecked key that the type shuts: a generator keyed from
// a pointer and a length, a message transformed with one, a ScheduleKey
// made or defaulted by hand.
static_assert(!std::is_constructible_v<KeyStream, const std::uint8_t*, std::int32_t>);
static_assert(!std::is_constructible_v<KeyStream, const std::uint8_t*, std::size_t>);
static_assert(!std::is_invocable_v<decltype(&orvik::transformMessage), const std::uint8_t*, std::size_t,
                                   const std::uint8_t*, std::size_t, std::uint8_t*>);
static_assert(!std::is_constructible_v<ScheduleKey, const std::uint8_t*, std::int32_t>);
static_assert(!std::is_default_constructible_v<ScheduleKey>);

TEST(ScheduleKey, AnEmptyKeyGivesNone) {
    const std::uint8_t byte = 'k';
    EXPECT_FALSE(ScheduleKey::of(&byte, 0));
    EXPECT_FALSE(ScheduleKey::of(nullptr, 0));
}

// The length the schedule reads: all of a key up to 256 bytes, 256 of a
// longer one, and never a length cut to 32 bits (2^32 + 5 is not 5).
TEST(ScheduleKey, TakesUpTo256BytesOfAnyLength) {
    const std::uint8_t key[300] = {1};
    struct Case {
        std::size_t given;
        std::int32_t scheduled;
    };
    const Case cases[] = {
        {1, 1},       {255, 255},      {256, 256},
        {257, 256},   {300, 256},      {static_cast<std::size_t>(-1), 256},
#if SIZE_MAX > 0xffffffffU
        {(std::size_t{1} << 32) + 5, 256},
#endif
    };
    for (const Case& c : cases) {
        const orvik::MaybeScheduleKey scheduleKey = ScheduleKey::of(key, c.given);
        ASSERT_TRUE(scheduleKey) << c.given << " bytes";
        EXPECT_EQ((*scheduleKey).length(), c.scheduled) << c.given << " bytes";
        EXPECT_EQ((*scheduleKey).bytes(), key) << c.given << " bytes";
    }
}

// A key longer than 256 bytes, capped, gives the model's keystream.
TEST(ScheduleKey, AMessageUnderALongKeyAgreesWithTheModel) {
    testing_support::Bytes key(1000);
    for (std::size_t n = 0; n < key.size(); ++n) key[n] = static_cast<std::uint8_t>(n * 31 + 7);
    const testing_support::Bytes data = testing_support::fromText("a message under a long key");
    testing_support::Bytes out(data.size());
    orvik::transformMessage(data.data(), data.size(), *ScheduleKey::of(key.data(), key.size()), out.data());
    EXPECT_EQ(out, model::transform(data, key));
}

#if GTEST_HAS_DEATH_TEST
// A caller that takes the key without testing for none stops there, at
// once, instead of hanging in the schedule.
TEST(ScheduleKeyDeathTest, TakingTheKeyOfAnEmptyOneStopsTheProcess) {
    const std::uint8_t byte = 'k';
    EXPECT_DEATH(
        {
            KeyStream keyStream(*ScheduleKey::of(&byte, 0));
            (void)keyStream.nextByte();
        },
        "");
}
#endif

}  // namespace
