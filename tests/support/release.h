// SPDX-License-Identifier: MIT
// Releasing a Result buffer the way a host does: the global operator delete
// that matches the operator new the module allocated with.  On Windows that
// is MSVCRT.dll's, whatever C++ runtime the tests carry, found the way a
// host without import libraries finds it.
#ifndef ORVIKCRYPTO_TESTS_RELEASE_H
#define ORVIKCRYPTO_TESTS_RELEASE_H

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#else
#include <new>
#endif

namespace testing_support {

#ifdef _WIN32
#ifdef _WIN64
#define ORVIKCRYPTO_TESTS_MSVCRT_DELETE "??3@YAXPEAX@Z"
#else
#define ORVIKCRYPTO_TESTS_MSVCRT_DELETE "??3@YAXPAX@Z"
#endif

using MsvcrtDelete = void(__cdecl*)(void*);

// MSVCRT.dll's operator delete(void*).  The test programs run on
// msvcrt.dll themselves, so it is loaded; without it no buffer could be
// released correctly, and the program stops.
inline MsvcrtDelete msvcrtDelete() {
    static const MsvcrtDelete found = [] {
        FARPROC address = GetProcAddress(GetModuleHandleA("msvcrt.dll"), ORVIKCRYPTO_TESTS_MSVCRT_DELETE);
        if (address == nullptr) {
            std::fprintf(stderr, "msvcrt.dll has no %s\n", ORVIKCRYPTO_TESTS_MSVCRT_DELETE);
            std::abort();
        }
        return reinterpret_cast<MsvcrtDelete>(reinterpret_cast<void (*)()>(address));
    }();
    return found;
}

inline void releaseResult(void* buffer) { msvcrtDelete()(buffer); }
#else
inline void releaseResult(void* buffer) { ::operator delete(buffer); }
#endif

}  // namespace testing_support

#endif  // ORVIKCRYPTO_TESTS_RELEASE_H
