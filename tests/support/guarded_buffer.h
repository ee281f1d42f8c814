// SPDX-License-Identifier: MIT
// A buffer whose last byte sits right before an inaccessible page, so that
// any read past the end faults at once instead of passing unnoticed.
#ifndef ORVIKCRYPTO_TESTS_GUARDED_BUFFER_H
#define ORVIKCRYPTO_TESTS_GUARDED_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace testing_support {

// Holds a copy of some bytes, pushed up against a page that may not be touched. The constructor
// maps whole data pages plus one guard page, takes all access from the last, and copies the
// contents so that they end where it begins; the destructor unmaps the lot. With 4096-byte pages,
// 5 bytes start at offset 4091. Reads before the start are not caught, and data() may have any
// alignment.
class GuardedBuffer {
public:
    GuardedBuffer(const void* contents, std::size_t size) : size_(size) {
        const std::size_t page = pageSize();
        // Rounds up to whole pages: with 4096-byte pages, 1 and 4096 bytes take one page and 4097
        // take two. Size 0 takes none, so data() is then the guard page itself.
        const std::size_t dataPages = (size + page - 1) / page;
        mappedSize_ = (dataPages + 1) * page;
#ifdef _WIN32
        base_ = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, mappedSize_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        // VirtualProtect fails without a place to store the old protection, though it is not used
        // here.
        DWORD old = 0;
        if (base_ == nullptr || !VirtualProtect(base_ + dataPages * page, page, PAGE_NOACCESS, &old)) {
            throw std::runtime_error("cannot set up a guard page");
        }
#else
        void* mapped = mmap(nullptr, mappedSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure as MAP_FAILED, which is not null.
        if (mapped == MAP_FAILED) throw std::runtime_error("cannot map a guarded buffer");
        base_ = static_cast<std::uint8_t*>(mapped);
        if (mprotect(base_ + dataPages * page, page, PROT_NONE) != 0) {
            throw std::runtime_error("cannot set up a guard page");
        }
#endif
        guard_ = base_ + dataPages * page;
        // An empty buffer may come with a null `contents`, which memcpy must not be given even for
        // 0 bytes.
        if (size != 0) std::memcpy(data(), contents, size);
    }

    // A copy would share the mapping, and both destructors would unmap it.
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    ~GuardedBuffer() {
#ifdef _WIN32
        // MEM_RELEASE requires the size 0 and the address VirtualAlloc returned; it frees the
        // whole reservation.
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        // munmap needs the length, guard page included, which is why mappedSize_ is kept.
        munmap(base_, mappedSize_);
#endif
    }

    // The first byte; data() + size() is the first byte of the guard page.
    std::uint8_t* data() { return guard_ - size_; }
    std::size_t size() const { return size_; }

private:
    // Asked of the system at run time because the page size differs between machines, and
    // protection works on whole pages.
    static std::size_t pageSize() {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
#else
        return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    }

    std::size_t size_;
    std::size_t mappedSize_ = 0;
    std::uint8_t* base_ = nullptr;
    std::uint8_t* guard_ = nullptr;
};

}  // namespace testing_support

#endif  // ORVIKCRYPTO_TESTS_GUARDED_BUFFER_H
