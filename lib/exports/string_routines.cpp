// SPDX-License-Identifier: MIT
// memcpy, memset and strlen for the Windows module.
//
// Without the default libraries nothing else provides them, yet the
// compiler emits calls to memcpy and memset on its own (large copies,
// secureWipe's clearing of a KeyStream) and crypto() measures its text
// with strlen.  Importing them from msvcrt.dll would grow the import table
// for three tiny loops.  The string instructions do the work: short, and
// fast on every x86 with enhanced rep movsb/stosb; being asm, they cannot
// be turned back into a call to themselves by the optimiser.
#include <cstddef>

extern "C" {

void* memcpy(void* destination, const void* source, std::size_t size) {
    void* start = destination;
    __asm__ __volatile__("rep movsb"
                         : "+D"(destination), "+S"(source), "+c"(size)
                         :
                         : "memory");
    return start;
}

void* memset(void* destination, int value, std::size_t size) {
    void* start = destination;
    __asm__ __volatile__("rep stosb"
                         : "+D"(destination), "+c"(size)
                         : "a"(value)
                         : "memory");
    return start;
}

std::size_t strlen(const char* text) {
    const char* end = text;
    while (*end != '\0') ++end;
    return static_cast<std::size_t>(end - text);
}

}  // extern "C"
