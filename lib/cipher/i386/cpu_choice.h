// SPDX-License-Identifier: MIT
// Which of the two i386 keystream loops (cipher/i386/transform.h) runs on
// the CPU at hand: the i686 baseline one, or the one that keeps its
// keystream in XMM registers and combines it with SSE2.  Asked once per
// process and kept; see i386CombineChoice below for why that is safe.
#ifndef ORVIKCRYPTO_CIPHER_I386_CPU_CHOICE_H
#define ORVIKCRYPTO_CIPHER_I386_CPU_CHOICE_H

#include "cipher/assembly_loops.h"

#ifdef ORVIKCRYPTO_HAVE_I386_LOOP

#include <atomic>
#include <cpuid.h>

namespace orvik {

enum class I386Combine : int {
    unknown = 0,  // not asked yet
    scalar = 1,   // the i686 baseline: the keystream through memory, combined in 32-bit registers
    sse2 = 2,     // the keystream in XMM registers, combined sixteen bytes at a time
};

// The loop for a CPU whose cpuid leaf 1 gave `edx`.  Apart from the lookup
// below so that tests can hand it any CPU's bits.  No MMX loop: it would
// owe the host an emms before any floating-point code, and the CPUs with
// MMX but not SSE2 are twenty years gone.
constexpr I386Combine i386CombineFor(unsigned edx) noexcept {
    return (edx & bit_SSE2) != 0 ? I386Combine::sse2 : I386Combine::scalar;
}

// This CPU's answer.  __get_cpuid checks first that the instruction exists
// (it does on every i686, but not on every 80386).
inline I386Combine i386CombineOfThisCpu() noexcept {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return I386Combine::scalar;
    }
    return i386CombineFor(edx);
}

// The choice, made once: cpuid costs about a hundred cycles on bare metal
// and traps to the hypervisor in a virtual machine, a microsecond or more,
// which would double the cost of a 16-byte call.
//
// Safe from any number of threads without a lock or a guarded static (the
// module has no C++ runtime to supply __cxa_guard): the variable is
// constant-initialised to `unknown`, and every thread that finds it so asks
// the same CPU and stores the same value.  A relaxed atomic int is a plain
// 32-bit load and store on x86; a thread sees either `unknown`, and asks
// again, or the one value any thread could have stored.  No other data is
// published through it, so no ordering is needed.
inline std::atomic<int> i386CombineChoice{static_cast<int>(I386Combine::unknown)};

inline I386Combine i386Combine() noexcept {
    auto choice = static_cast<I386Combine>(i386CombineChoice.load(std::memory_order_relaxed));
    if (choice == I386Combine::unknown) {
        choice = i386CombineOfThisCpu();
        i386CombineChoice.store(static_cast<int>(choice), std::memory_order_relaxed);
    }
    return choice;
}

}  // namespace orvik

#endif
#endif  // ORVIKCRYPTO_CIPHER_I386_CPU_CHOICE_H
