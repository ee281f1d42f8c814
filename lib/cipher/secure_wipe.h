// SPDX-License-Identifier: MIT
// secureWipe: clears memory that held key material, in a way the optimiser
// may not drop.
#ifndef ORVIKCRYPTO_CIPHER_SECURE_WIPE_H
#define ORVIKCRYPTO_CIPHER_SECURE_WIPE_H

#include <cstddef>
#include <cstring>

namespace orvik {

// A plain memset of an object about to die is a dead store the compiler may
// remove.  The empty asm that takes the pointer and clobbers memory tells it
// the zeros are read afterwards; compilers without GNU asm get a volatile
// loop, which is slower but equally binding.
inline void secureWipe(void* memory, std::size_t size) noexcept {
#if defined(__GNUC__) || defined(__clang__)
    std::memset(memory, 0, size);
    __asm__ __volatile__("" : : "r"(memory) : "memory");
#else
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(memory);
    for (std::size_t n = 0; n < size; ++n) bytes[n] = 0;
#endif
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_CIPHER_SECURE_WIPE_H
