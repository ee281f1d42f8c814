// SPDX-License-Identifier: MIT
// Nothing is read past the limits the contract names: past min(keyLength,
// 256) key bytes, past `length` data bytes, past a text's terminator; and no
// key or data byte at all where no keystream or no data is defined.  Every
// row of support/hostile_arguments.h runs through each export it applies to,
// with its key and its input ending right before a guard page.
#include <gtest/gtest.h>

#include "support/hostile_arguments.h"

namespace {

using testing_support::Export;

TEST(Bounds, HostileAndBoundaryArguments) {
    for (const auto& row : testing_support::hostileCases()) {
        // Those rows would make a real allocator hand out 2 GiB; only the
        // failing one in allocation_test.cpp can run them.
        if (row.allocationFails) continue;
        for (Export which : testing_support::exportsFor(row)) {
            SCOPED_TRACE(std::string(testing_support::exportName(which)) + ": " + row.what);
            const auto outcome = testing_support::runHostileCase(row, which, [](auto call) { return call(); });
            EXPECT_TRUE(outcome.storedIsReturned);
            const testing_support::Bytes expected = testing_support::expectedResult(row);
            EXPECT_EQ(outcome.returnedNull, expected.empty());
            EXPECT_EQ(outcome.result, expected);
        }
    }
}

}  // namespace
