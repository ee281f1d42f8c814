// MSVCRT.dll's global operator new and operator delete, reached from GCC.
//
// Result buffers on Windows must come from the heap that hosts release them
// to: MSVCRT.dll's, through its own C++ entry points.  GCC mangles C++ names
// the Itanium way, so it cannot name these MSVC-mangled symbols directly; an
// asm label gives the exact symbol, quoted because '?' and '@' are not
// plain symbol characters to the assembler.  Labels bypass the leading
// underscore of 32-bit C names, which matches the import library: MSVC
// names that start with '?' carry no underscore either.
#ifndef ORVIKCRYPTO_EXPORTS_MSVCRT_HEAP_H
#define ORVIKCRYPTO_EXPORTS_MSVCRT_HEAP_H

#include <cstddef>

#if !defined(_WIN32)
#error "MSVCRT.dll's heap exists on Windows only"
#endif

#if defined(_WIN64)
#define ORVIKCRYPTO_MSVCRT_NEW "??2@YAPEAX_K@Z"
#define ORVIKCRYPTO_MSVCRT_DELETE "??3@YAXPEAX@Z"
#else
#define ORVIKCRYPTO_MSVCRT_NEW "??2@YAPAXI@Z"
#define ORVIKCRYPTO_MSVCRT_DELETE "??3@YAXPAX@Z"
#endif

namespace orvik {

// msvcrt.dll predates throwing operator new: without a new handler it
// returns null when the heap is exhausted.  Both are __cdecl, the only
// convention MSVC gives free functions on x86 unless told otherwise.
extern "C" void* __cdecl msvcrtOperatorNew(std::size_t size) noexcept
    __asm__("\"" ORVIKCRYPTO_MSVCRT_NEW "\"");
extern "C" void __cdecl msvcrtOperatorDelete(void* block) noexcept
    __asm__("\"" ORVIKCRYPTO_MSVCRT_DELETE "\"");

}  // namespace orvik

#endif  // ORVIKCRYPTO_EXPORTS_MSVCRT_HEAP_H
