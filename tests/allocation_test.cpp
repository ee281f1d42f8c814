// SPDX-License-Identifier: MIT
// What each call allocates, and what it does when it cannot allocate.  This
// executable replaces the global operator new (support/counting_allocator.cpp),
// which the module's allocations reach only where shared objects share the
// executable's symbols; the Windows build leaves it out.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "orvikcrypto.h"
#include "support/bytes.h"
#include "support/counting_allocator.h"
#include "support/hostile_arguments.h"
#include "support/release.h"

namespace {

using testing_support::AllocationLog;
using testing_support::Export;
using testing_support::Recording;

static_assert(noexcept(crypto(nullptr, nullptr, 0, nullptr)), "crypto must not throw");
static_assert(noexcept(cryptoOrvik(nullptr, 0, nullptr, 0, nullptr)), "cryptoOrvik must not throw");

// Without this the counts below would prove nothing: a module that did not
// allocate through the replaced operator new would show zero allocations.
TEST(Allocation, TheModuleAllocatesThroughTheReplacedOperatorNew) {
    AllocationLog log;
    char* out = nullptr;
    {
        Recording recording;
        crypto("seen", "Key", 3, &out);
        log = recording.log();
    }
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(log.requests, 1u);
    testing_support::releaseResult(out);
}

// Exactly one block of n + 1 bytes for a call that hands one back; none at
// all where there is no keystream; a refused block is not left behind.
TEST(Allocation, HostileAndBoundaryArguments) {
    for (const auto& row : testing_support::hostileCases()) {
        for (Export which : testing_support::exportsFor(row)) {
            SCOPED_TRACE(std::string(testing_support::exportName(which)) + ": " + row.what);
            AllocationLog log;
            const auto outcome = testing_support::runHostileCase(row, which, [&](auto call) {
                Recording recording(row.allocationFails);
                auto returned = call();
                log = recording.log();
                return returned;
            });
            const testing_support::Bytes expected = testing_support::expectedResult(row);
            EXPECT_TRUE(outcome.storedIsReturned);
            EXPECT_EQ(outcome.returnedNull, expected.empty());
            EXPECT_EQ(outcome.result, expected);
            EXPECT_EQ(log.deallocations, 0u);
            if (row.keyLength < 1) {
                EXPECT_EQ(log.requests, 0u) << "nothing may be allocated without a keystream";
                continue;
            }
            ASSERT_EQ(log.requests, 1u);
            const std::size_t bytes = which == Export::text ? row.data.size()
                                      : row.length < 1      ? 0
                                                            : static_cast<std::size_t>(row.length);
            EXPECT_EQ(log.sizes[0], bytes + 1);
            EXPECT_EQ(log.stillLive(), row.allocationFails ? 0u : 1u);
        }
    }
}

// Every allocation refused, for inputs the real allocator would serve: null
// stored and returned, nothing kept, and the refusal (a bad_alloc inside
// operator new) does not leave the call.
TEST(Allocation, RefusedBufferGivesNullStoredAndReturned) {
    const testing_support::Bytes data = testing_support::fromText("no room for me");
    for (Export which : {Export::text, Export::counted}) {
        SCOPED_TRACE(testing_support::exportName(which));
        void* stored = &stored;
        void* returned = &returned;
        AllocationLog log;
        {
            Recording recording(true);
            if (which == Export::text) {
                returned = crypto("no room for me", "Key", 3, reinterpret_cast<char**>(&stored));
            } else {
                returned = cryptoOrvik(data.data(), static_cast<std::int32_t>(data.size()), "Key", 3,
                                       reinterpret_cast<unsigned char**>(&stored));
            }
            log = recording.log();
        }
        EXPECT_EQ(returned, nullptr);
        EXPECT_EQ(stored, nullptr);
        EXPECT_EQ(log.requests, 1u);
        EXPECT_EQ(log.failures, 1u);
        EXPECT_EQ(log.stillLive(), 0u);
    }
}

}  // namespace
