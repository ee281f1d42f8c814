// Whether the generator's x86-64 assembly loops are built, and what they share.
//
// They are built wherever the compiler targets x86-64 and takes GNU asm (GCC
// or Clang, Linux or MinGW).  They use nothing beyond the x86-64 baseline,
// so the choice is made at compile time and no CPU check runs.  Defining
// ORVIKCRYPTO_PORTABLE builds the portable C++ loops alone.
#ifndef ORVIKCRYPTO_CIPHER_X86_64_H
#define ORVIKCRYPTO_CIPHER_X86_64_H

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && !defined(ORVIKCRYPTO_PORTABLE)
#define ORVIKCRYPTO_HAVE_X86_64_LOOP 1

// Both loops read entry i + 1 ahead of step i's exchange and test after it
// whether j landed there (1 step in 256).  The test branches forward to
// label 1b, out of the straight line; the patch there takes the value the
// exchange just stored, `cur`, and goes back to label 2b.
#define ORVIK_X86_64_PATCH(b, cur, next) "1" #b ": movl %k[" #cur "], %k[" #next "]\n\tjmp 2" #b "b\n\t"

// A block of eight steps as one asm text: STEP(b, cur, next) for b = 0..6
// and LAST(cur, next) for the eighth, the two value registers trading
// places from step to step, then the patches, jumped over.
#define ORVIK_X86_64_BLOCK(STEP, LAST)                                            \
    STEP(0, cur, next) STEP(1, next, cur) STEP(2, cur, next) STEP(3, next, cur)   \
    STEP(4, cur, next) STEP(5, next, cur) STEP(6, cur, next) LAST(next, cur)      \
    "jmp 3f\n\t"                                                                 \
    ORVIK_X86_64_PATCH(0, cur, next) ORVIK_X86_64_PATCH(1, next, cur)             \
    ORVIK_X86_64_PATCH(2, cur, next) ORVIK_X86_64_PATCH(3, next, cur)             \
    ORVIK_X86_64_PATCH(4, cur, next) ORVIK_X86_64_PATCH(5, next, cur)             \
    ORVIK_X86_64_PATCH(6, cur, next) ORVIK_X86_64_PATCH(7, next, cur)             \
    "3:"
#endif

#endif  // ORVIKCRYPTO_CIPHER_X86_64_H
