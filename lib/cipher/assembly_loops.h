// SPDX-License-Identifier: MIT
// Which of the generator's assembly loops this target builds, decided at
// compile time: ORVIKCRYPTO_HAVE_X86_64_LOOP or ORVIKCRYPTO_HAVE_I386_LOOP,
// or neither, and then the portable C++ loops run.
//
// Both need GNU asm (GCC or Clang, Linux or MinGW).  The x86-64 loops use
// nothing beyond the x86-64 baseline, so no CPU check runs for them.  The
// i386 key schedule and one of its keystream loops use nothing beyond the
// i686 baseline; the other keystream loop needs SSE2 and is chosen at run
// time (cipher/i386/cpu_choice.h), so that the module still runs on any
// i686 CPU.  Defining ORVIKCRYPTO_PORTABLE builds the portable loops alone.
#ifndef ORVIKCRYPTO_CIPHER_ASSEMBLY_LOOPS_H
#define ORVIKCRYPTO_CIPHER_ASSEMBLY_LOOPS_H

#if (defined(__GNUC__) || defined(__clang__)) && !defined(ORVIKCRYPTO_PORTABLE)
#if defined(__x86_64__)
#define ORVIKCRYPTO_HAVE_X86_64_LOOP 1
#elif defined(__i386__)
#define ORVIKCRYPTO_HAVE_I386_LOOP 1
#endif
#endif

#endif  // ORVIKCRYPTO_CIPHER_ASSEMBLY_LOOPS_H
