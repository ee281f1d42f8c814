// SPDX-License-Identifier: MIT
// Whether the generator's x86-64 assembly loops are built.
//
// They are built wherever the compiler targets x86-64 and takes GNU asm (GCC
// or Clang, Linux or MinGW).  They use nothing beyond the x86-64 baseline,
// so the choice is made at compile time and no CPU check runs.  Defining
// ORVIKCRYPTO_PORTABLE builds the portable C++ loops alone.
#ifndef ORVIKCRYPTO_CIPHER_X86_64_H
#define ORVIKCRYPTO_CIPHER_X86_64_H

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && !defined(ORVIKCRYPTO_PORTABLE)
#define ORVIKCRYPTO_HAVE_X86_64_LOOP 1
#endif

#endif  // ORVIKCRYPTO_CIPHER_X86_64_H
