// SPDX-License-Identifier: MIT
// MSVCRT.dll's global operator new, reached from GCC.
//
// Result buffers on Windows must come from the heap that hosts release them
// to: MSVCRT.dll's, through its own C++ entry point.  GCC mangles C++ names
// the Itanium way, so it cannot name this MSVC-mangled symbol directly; an
// asm label gives the exact symbol, quoted because '?' and '@' are not
// plain symbol characters to the assembler.  Labels bypass the leading
// underscore of 32-bit C names, which matches the import library: MSVC
// names that start with '?' carry no underscore either.
#ifndef ORVIKCRYPTO_EXPORTS_MSVCRT_NEW_H
#define ORVIKCRYPTO_EXPORTS_MSVCRT_NEW_H

#include <cstddef>

#if !defined(_WIN32)
#error "MSVCRT.dll's heap exists on Windows only"
#endif

namespace orvik {

// msvcrt.dll predates throwing operator new: without a new handler it
// returns null when the heap is exhausted.  __cdecl is the only convention
// MSVC gives free functions on x86 unless told otherwise.
#if defined(_WIN64)
extern "C" void* __cdecl msvcrtOperatorNew(std::size_t size) noexcept __asm__("\"??2@YAPEAX_K@Z\"");
#else
extern "C" void* __cdecl msvcrtOperatorNew(std::size_t size) noexcept __asm__("\"??2@YAPAXI@Z\"");
#endif

}  // namespace orvik

#endif  // ORVIKCRYPTO_EXPORTS_MSVCRT_NEW_H
