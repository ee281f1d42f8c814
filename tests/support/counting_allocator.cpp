// SPDX-License-Identifier: MIT
// Every form of the global operator new and delete, on top of malloc and
// free so that the sanitizers and valgrind still see each block.
#include "support/counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace testing_support {
namespace {

// Counts, and on request refuses, the allocations made through the global operators. Each form of
// new ends in allocate or allocateAligned, which ask admit before they touch the heap, and each
// form of delete ends in release. A Recording clears the counters, opens the window and closes it
// again; log() copies the counters out. This shared state is atomic because any thread may
// allocate, and it is constant-initialized, so an operator new called during static initialization
// finds it ready.
std::atomic<bool> recording{false};
// Looked at by admit only after `recording`, so nothing is refused outside a window.
std::atomic<bool> failing{false};
std::atomic<std::size_t> requests{0};
std::atomic<std::size_t> failures{0};
std::atomic<std::size_t> deallocations{0};
std::atomic<std::size_t> sizes[AllocationLog::kMaxSizes];

// Returns whether the request may go ahead.
bool admit(std::size_t size) noexcept {
    // Outside a window a request goes ahead uncounted, so the test framework's own allocations
    // leave no trace.
    if (!recording.load()) return true;
    // fetch_add returns the count before this request, which gives each one an index of its own
    // even across threads. Requests 0 to 15 store their size; later ones are just counted.
    const std::size_t n = requests.fetch_add(1);
    if (n < AllocationLog::kMaxSizes) sizes[n].store(size);
    // A refused request stays in `requests` and is counted in `failures` too; stillLive() relies
    // on both to cancel it out.
    if (failing.load()) {
        failures.fetch_add(1);
        return false;
    }
    return true;
}

void* allocate(std::size_t size) {
    if (!admit(size)) throw std::bad_alloc();
    // malloc(0) may give null; operator new must not.
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (!admit(size)) throw std::bad_alloc();
    const std::size_t align = static_cast<std::size_t>(alignment);
    void* block = nullptr;
    // posix_memalign takes a power of two that is a multiple of sizeof(void*), so an alignment of
    // 1, 2 or 4 is raised to 8 where pointers have 8 bytes. Its blocks go back through free, which
    // lets release serve both kinds.
    if (posix_memalign(&block, align < sizeof(void*) ? sizeof(void*) : align, size == 0 ? 1 : size) == 0) {
        return block;
    }
    throw std::bad_alloc();
}

void release(void* block) noexcept {
    // Deleting null is allowed and gives nothing back, so it must not count as a deallocation.
    if (block == nullptr) return;
    if (recording.load()) deallocations.fetch_add(1);
    std::free(block);
}

}  // namespace

// The object holds no state: it resets what the whole program shares. A second one opened inside
// the first would wipe its counts, and the end of either closes the window for both.
Recording::Recording(bool failAll) {
    requests = 0;
    failures = 0;
    deallocations = 0;
    for (auto& size : sizes) size = 0;
    failing = failAll;
    // Set last, so that the first recorded request meets cleared counters and the chosen failure
    // mode.
    recording = true;
}

Recording::~Recording() {
    // The counters keep their values until the next Recording clears them.
    recording = false;
    failing = false;
}

AllocationLog Recording::log() const {
    // The log holds its sizes in a fixed array, so taking it inside the window adds no request of
    // its own.
    AllocationLog out;
    out.requests = requests.load();
    out.failures = failures.load();
    out.deallocations = deallocations.load();
    for (std::size_t n = 0; n < AllocationLog::kMaxSizes; ++n) out.sizes[n] = sizes[n].load();
    return out;
}

}  // namespace testing_support

using testing_support::allocate;
using testing_support::allocateAligned;
using testing_support::release;

// The nothrow forms are written as the standard describes their default
// behaviour: call the throwing form and turn bad_alloc into null.  A refused
// request therefore travels as an exception through the runtime, as it does
// with the real allocator.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        // The function is noexcept, so an exception let through here would end the process instead
        // of giving the caller null.
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The size, alignment and nothrow arguments of the forms below are dropped, as free needs just the
// pointer. All forms must be replaced together: a block from malloc must not reach another
// allocator's delete.
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
// The nothrow forms of delete are called when a constructor throws inside a matching nothrow new
// expression.
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
