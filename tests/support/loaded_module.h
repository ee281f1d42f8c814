// SPDX-License-Identifier: MIT
// The module as a Windows host that never linked it sees it: loaded with
// LoadLibrary from the program's folder, each export resolved with
// GetProcAddress by name and by ordinal.
#ifndef ORVIKCRYPTO_TESTS_LOADED_MODULE_H
#define ORVIKCRYPTO_TESTS_LOADED_MODULE_H

#include <windows.h>

#include "orvikcrypto.h"

namespace testing_support {

// GetProcAddress hands back a generic FARPROC; the detour through a
// function type without arguments keeps GCC from warning on the cast.
template <typename Function>
Function resolve(HMODULE module, LPCSTR nameOrOrdinal) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, nameOrOrdinal)));
}

inline LPCSTR ordinal(WORD number) { return MAKEINTRESOURCEA(number); }

struct LoadedModule {
    HMODULE module = nullptr;
    decltype(&crypto) cryptoByName = nullptr;
    decltype(&crypto) cryptoByOrdinal = nullptr;
    decltype(&cryptoOrvik) cryptoOrvikByName = nullptr;
    decltype(&cryptoOrvik) cryptoOrvikByOrdinal = nullptr;
};

// Loaded once per program and never unloaded: the subjects call into it
// from every test.  Fields stay null where loading or resolving failed, and
// the tests report that.
inline const LoadedModule& loadedModule() {
    static const LoadedModule loaded = [] {
        LoadedModule m;
        m.module = LoadLibraryA("orvikcrypto.dll");
        if (m.module != nullptr) {
            m.cryptoByName = resolve<decltype(&crypto)>(m.module, "crypto");
            m.cryptoByOrdinal = resolve<decltype(&crypto)>(m.module, ordinal(1));
            m.cryptoOrvikByName = resolve<decltype(&cryptoOrvik)>(m.module, "cryptoOrvik");
            m.cryptoOrvikByOrdinal = resolve<decltype(&cryptoOrvik)>(m.module, ordinal(2));
        }
        return m;
    }();
    return loaded;
}

}  // namespace testing_support

#endif  // ORVIKCRYPTO_TESTS_LOADED_MODULE_H
