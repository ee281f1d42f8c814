// SPDX-License-Identifier: MIT
// A replacement for the global operator new, linked into the allocation
// tests only.  It counts what is allocated while a Recording is open and can
// be told to fail; the module's allocations reach it too, because the
// executable's operator new interposes on the C++ runtime's for every
// shared object loaded into the process.  That holds for ELF platforms, not
// for a Windows DLL bound to its own runtime, so this lives in a test
// executable of its own.
#ifndef ORVIKCRYPTO_TESTS_COUNTING_ALLOCATOR_H
#define ORVIKCRYPTO_TESTS_COUNTING_ALLOCATOR_H

#include <cstddef>

namespace testing_support {

struct AllocationLog {
    static constexpr std::size_t kMaxSizes = 16;
    std::size_t requests = 0;       // every call of any operator new form
    std::size_t failures = 0;       // requests that were refused
    std::size_t deallocations = 0;  // non-null pointers handed to operator delete
    std::size_t sizes[kMaxSizes] = {};  // sizes of the first requests, in order

    // Blocks granted in the window and not given back in it.
    std::size_t stillLive() const { return requests - failures - deallocations; }
};

// Counts every allocation and deallocation made while it is open, on any
// thread, and refuses all of them when `failAll` is set.  One at a time.
class Recording {
public:
    explicit Recording(bool failAll = false);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // What happened so far; later allocations are not counted once taken.
    AllocationLog log() const;
};

}  // namespace testing_support

#endif  // ORVIKCRYPTO_TESTS_COUNTING_ALLOCATOR_H
