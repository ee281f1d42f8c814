// SPDX-License-Identifier: MIT
// The module through the Windows loader, as a host that never linked it
// uses it.  The cases of entry_points_test.cpp also run in this program,
// through the exports resolved here by name and by ordinal.
#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/loaded_module.h"
#include "support/release.h"

namespace {

using testing_support::loadedModule;
using testing_support::ordinal;

TEST(Loader, EachExportResolvesByNameAndOrdinalToOneAddress) {
    const auto& m = loadedModule();
    ASSERT_NE(m.module, nullptr) << "LoadLibrary(\"orvikcrypto.dll\") failed, error " << GetLastError();
    ASSERT_NE(m.cryptoByName, nullptr);
    ASSERT_NE(m.cryptoOrvikByName, nullptr);
    EXPECT_EQ(m.cryptoByOrdinal, m.cryptoByName) << "ordinal 1 is not crypto";
    EXPECT_EQ(m.cryptoOrvikByOrdinal, m.cryptoOrvikByName) << "ordinal 2 is not cryptoOrvik";
    EXPECT_NE(reinterpret_cast<void*>(m.cryptoByName), reinterpret_cast<void*>(m.cryptoOrvikByName));
}

TEST(Loader, NothingElseResolves) {
    const HMODULE module = loadedModule().module;
    ASSERT_NE(module, nullptr);
    // Ordinals past the two, the names a compiler or linker might have
    // exported instead (decorated, other case), and what the module
    // carries inside but must keep to itself.
    for (WORD number : {3, 4, 0xffff}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(GetProcAddress(module, ordinal(number)), nullptr);
    }
    for (const char* name : {"_crypto", "_cryptoOrvik", "crypto@16", "cryptoOrvik@20", "_crypto@16", "Crypto",
                             "cryptoorvik", "DllMain", "DllMainCRTStartup", "orvikcryptoDllEntry",
                             "_orvikcryptoDllEntry@12", "memcpy", "memset", "strlen", "??2@YAPAXI@Z",
                             "??2@YAPEAX_K@Z"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GetProcAddress(module, name), nullptr);
    }
}

// msvcrt.dll's _msize reads a block's size from msvcrt.dll's own heap: the
// buffer is exactly n + 1 bytes and lives where msvcrt.dll's operator
// delete can take it back.  (That the block comes from its operator new in
// particular, the pe_tables test reads from the import table.)
TEST(Loader, ResultBuffersAreNPlusOneBytesOnMsvcrtHeap) {
    const auto& m = loadedModule();
    ASSERT_NE(m.cryptoByName, nullptr);
    using Msize = std::size_t(__cdecl*)(void*);
    const auto msize = testing_support::resolve<Msize>(GetModuleHandleA("msvcrt.dll"), "_msize");
    ASSERT_NE(msize, nullptr);

    const std::uint8_t key[] = {1, 2, 3, 4, 5};
    char* text = nullptr;
    ASSERT_NE(m.cryptoByName("seventeen letters", key, 5, &text), nullptr);
    EXPECT_EQ(msize(text), std::strlen("seventeen letters") + 1);
    testing_support::releaseResult(text);

    unsigned char* bytes = nullptr;
    ASSERT_NE(m.cryptoOrvikByName(key, 0, key, 5, &bytes), nullptr);
    EXPECT_EQ(msize(bytes), 1u);
    testing_support::releaseResult(bytes);
}

#if !defined(_WIN64)
// A 32-bit process without /LARGEADDRESSAWARE has 2 GiB of address space,
// so a block of 2 GiB cannot be had.  msvcrt.dll's operator new then
// returns null; the export must hand that on rather than write through it.
// The data is never read: the allocation comes before the transform.
TEST(Loader, FailedAllocationGivesNullAndStoresNull) {
    const auto& m = loadedModule();
    ASSERT_NE(m.cryptoOrvikByName, nullptr);
    const std::uint8_t key[] = {'K', 'e', 'y'};
    unsigned char* stored = reinterpret_cast<unsigned char*>(&stored);
    EXPECT_EQ(m.cryptoOrvikByName(key, INT32_MAX, key, 3, &stored), nullptr);
    EXPECT_EQ(stored, nullptr);
}
#endif

}  // namespace
