// SPDX-License-Identifier: MIT
// A generator's tables hold the caller's key, repeated, and a permutation
// derived from it.  None of that may stay behind once the generator goes:
// not in storage the caller reuses, not in the stack a call ran on.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "cipher/batch.h"
#include "cipher/key_stream.h"
#include "cipher/schedule_key.h"
#include "orvikcrypto.h"
#include "support/bytes.h"
#include "support/reference_model.h"
#include "support/release.h"

#if defined(__unix__) || defined(__APPLE__)
#define ORVIKCRYPTO_TEST_STACK_SCAN 1
#include <pthread.h>
#include <sys/mman.h>
#if defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#endif
#endif
#endif

namespace {

using testing_support::Bytes;

// Bytes no other part of the test writes, in no order a table would hold.
const Bytes kDistinctiveKey = testing_support::fromHex("d1ce5a17c0ffee4b9e2f63a85d70e1b3");

bool allZero(const volatile unsigned char* bytes, std::size_t size) {
    for (std::size_t n = 0; n < size; ++n) {
        if (bytes[n] != 0) return false;
    }
    return true;
}

// The generator is built in storage the test owns, so its bytes can be read
// after the destructor has run.
TEST(KeyState, GeneratorStorageIsClearedByItsDestructor) {
    alignas(orvik::KeyStream) unsigned char storage[sizeof(orvik::KeyStream)];
    std::memset(storage, 0, sizeof storage);
    auto* keyStream = new (storage) orvik::KeyStream(*orvik::ScheduleKey::of(kDistinctiveKey.data(), 16));
    for (int n = 0; n < 100; ++n) keyStream->nextByte();
    ASSERT_FALSE(allZero(storage, sizeof storage)) << "premise: the generator keeps its state in the storage";
    keyStream->~KeyStream();
    // Read through a pointer the compiler cannot follow: to it the storage
    // of an ended object holds nothing, and GCC with the sanitizers warns
    // that it is read uninitialised.
    unsigned char* const volatile afterwards = storage;
    EXPECT_TRUE(allZero(afterwards, sizeof storage)) << "key material left in a destroyed generator";
}

#ifdef ORVIKCRYPTO_TEST_STACK_SCAN

// Reads memory that held other frames: the address sanitizer's bookkeeping
// for them is not this function's business.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((no_sanitize("address")))
#endif
bool matchesAt(const unsigned char* memory, const unsigned char* pattern, std::size_t size) {
    for (std::size_t n = 0; n < size; ++n) {
        if (memory[n] != pattern[n]) return false;
    }
    return true;
}

// The first `count` values as a table of 32-bit entries holds them.
std::vector<unsigned char> asEntries(const Bytes& values, std::size_t count) {
    std::vector<unsigned char> out(count * sizeof(std::int32_t));
    for (std::size_t n = 0; n < count; ++n) {
        const std::int32_t entry = values[n];
        std::memcpy(out.data() + n * sizeof entry, &entry, sizeof entry);
    }
    return out;
}

// The key, and the permutation its schedule leaves, as byte tables or as
// tables of 32-bit entries: whichever layout a generator keeps them in; and
// the keystream, which decrypts whatever the key encrypted as well as the
// key does: its first bytes, and the last of the first 64 (a wipe that
// stops short of what was drawn).
bool findsKeyMaterial(const unsigned char* memory, std::size_t size) {
    const Bytes permutation = model::keySchedule(kDistinctiveKey);
    const Bytes keystream = model::keystream(kDistinctiveKey, 64);
    const std::vector<unsigned char> patterns[] = {
        std::vector<unsigned char>(keystream.begin(), keystream.begin() + 16),
        std::vector<unsigned char>(keystream.begin() + 48, keystream.end()),
        std::vector<unsigned char>(kDistinctiveKey.begin(), kDistinctiveKey.begin() + 16),
        asEntries(kDistinctiveKey, 8),
        std::vector<unsigned char>(permutation.begin(), permutation.begin() + 32),
        asEntries(permutation, 16),
    };
    for (const auto& pattern : patterns) {
        for (std::size_t at = 0; at + pattern.size() <= size; ++at) {
            if (matchesAt(memory + at, pattern.data(), pattern.size())) return true;
        }
    }
    return false;
}

// A thread on a stack the test maps itself, so that the whole region the
// call used can be searched once the thread is gone.
class OwnStack {
public:
    static constexpr std::size_t kSize = 1 << 20;

    OwnStack() {
        void* mapped = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        base_ = static_cast<unsigned char*>(mapped);
    }
    ~OwnStack() { munmap(base_, kSize); }
    OwnStack(const OwnStack&) = delete;
    OwnStack& operator=(const OwnStack&) = delete;

    void run(void* (*body)(void*), void* argument) {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstack(&attributes, base_, kSize);
        pthread_t thread;
        const int created = pthread_create(&thread, &attributes, body, argument);
        pthread_attr_destroy(&attributes);
        ASSERT_EQ(created, 0);
        pthread_join(thread, nullptr);
    }

    bool holdsKeyMaterial() const {
#ifdef VALGRIND_MAKE_MEM_DEFINED
        // Memcheck marks a finished thread's stack unaddressable.
        VALGRIND_MAKE_MEM_DEFINED(base_, kSize);
#endif
        return findsKeyMaterial(base_, kSize);
    }

private:
    unsigned char* base_ = nullptr;
};

// Calls made from deep inside a large frame, so that what the thread does
// after returning runs in stack above the region the call used.
template <typename Call>
__attribute__((noinline)) void deep(Call call) {
    volatile unsigned char padding[16384];
    for (std::size_t n = 0; n < sizeof padding; n += 64) padding[n] = 0;
    call();
    padding[0] = padding[64];
}

void* runExports(void* results) {
    deep([results] {
        auto* out = static_cast<void**>(results);
        crypto("stack scan", kDistinctiveKey.data(), 16, reinterpret_cast<char**>(&out[0]));
        const Bytes data = testing_support::fromText("stack scan");
        cryptoOrvik(data.data(), 10, kDistinctiveKey.data(), 16, reinterpret_cast<unsigned char**>(&out[1]));
        // No keystream drawn: the permutation stays as the schedule left it.
        crypto("", kDistinctiveKey.data(), 16, reinterpret_cast<char**>(&out[2]));
        cryptoOrvik(nullptr, 0, kDistinctiveKey.data(), 16, reinterpret_cast<unsigned char**>(&out[3]));
    });
    return nullptr;
}

// What the exports' frames would look like had the generator no destructor.
void* runUnwipedGenerator(void*) {
    deep([] {
        alignas(orvik::KeyStream) unsigned char storage[sizeof(orvik::KeyStream)];
        new (storage) orvik::KeyStream(*orvik::ScheduleKey::of(kDistinctiveKey.data(), 16));
        __asm__ __volatile__("" : : "r"(storage) : "memory");  // the storage is used
    });
    return nullptr;
}

// A batch of nine, through the key-each path or the one-key path.  Message
// 7 is longer than the one-key path's shared keystream, so that it runs a
// generator of its own there.
void runBatchForm(bool sharedKey) {
    const Bytes data = testing_support::fromText("stack scan");
    const Bytes longData(orvik::kSharedKeystreamLength + 100, 0x73);
    Bytes outputs[9];
    std::vector<orvik::BatchMessage> messages;
    for (std::size_t n = 0; n < 9; ++n) {
        const Bytes& input = n == 7 ? longData : data;
        outputs[n] = Bytes(input.size());
        messages.push_back({input.data(), outputs[n].data(), n == 4 ? 0 : input.size(),
                            *orvik::ScheduleKey::of(kDistinctiveKey.data(), 16)});
    }
    orvik::transformBatch([&messages](std::size_t index) { return messages[index]; }, 9, sharedKey);
}

template <bool SharedKey>
void* runBatch(void*) {
    deep([] { runBatchForm(SharedKey); });
    return nullptr;
}

// What a thread runs on a stack of its own, named for the messages.  Each
// batch form runs on its own stack, so that none overwrites what another
// may have left.
struct StackRun {
    const char* name;
    void* (*run)(void*);
};

const StackRun kBatchForms[] = {
    {"one key", runBatch<true>},
    {"a key each", runBatch<false>},
};

// What the one-key path's frame would look like had its keystream not been
// wiped (the generator that drew it is).
void* runUnwipedKeystream(void*) {
    deep([] {
        std::uint8_t keystream[64];
        orvik::KeyStream generator(*orvik::ScheduleKey::of(kDistinctiveKey.data(), 16));
        for (std::uint8_t& byte : keystream) byte = generator.nextByte();
        __asm__ __volatile__("" : : "r"(keystream) : "memory");  // the keystream is used
    });
    return nullptr;
}

// The controls: each frame that a wipe clears, left unwiped, must be seen
// by the scan, or the tests after this one prove nothing for it.
TEST(KeyState, ScanFindsEachUnwipedFrameLeftOnTheStack) {
    const StackRun unwiped[] = {
        {"a generator", runUnwipedGenerator},
        {"a keystream", runUnwipedKeystream},
    };
    for (const StackRun& frame : unwiped) {
        OwnStack stack;
        stack.run(frame.run, nullptr);
        EXPECT_TRUE(stack.holdsKeyMaterial()) << "the scan cannot see " << frame.name << " left on the stack";
    }
}

TEST(KeyState, NoKeyStaysInTheStackABatchUsed) {
    for (const StackRun& form : kBatchForms) {
        OwnStack stack;
        stack.run(form.run, nullptr);
        EXPECT_FALSE(stack.holdsKeyMaterial()) << "key material left in the stack after a batch: " << form.name;
    }
}

TEST(KeyState, NoKeyStaysInTheStackACallUsed) {
    OwnStack stack;
    void* results[4] = {};
    stack.run(runExports, results);
    for (void* result : results) ASSERT_NE(result, nullptr);
    EXPECT_FALSE(stack.holdsKeyMaterial()) << "key material left in the stack after crypto and cryptoOrvik returned";
    for (void* result : results) testing_support::releaseResult(result);
}

#endif  // ORVIKCRYPTO_TEST_STACK_SCAN

}  // namespace
