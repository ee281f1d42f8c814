/* SPDX-License-Identifier: MIT */
/*
 * orvikcrypto.h - the orvikcrypto library and Windows module (C89 and later, C++)
 *
 * Every call keys RC4 afresh, transforms its input and returns a new buffer
 * that the caller owns and releases as "Releasing a Result buffer" says; the
 * same call with the same key encrypts and decrypts.  The library holds no
 * state a call could change, so any number of threads may call it at once.
 *
 * RC4 is a legacy cipher: use this for data already written this way, not to
 * protect new data.
 *
 * The contract of both functions
 *
 * Result buffer: a successful call allocates one block of n + 1 bytes, the
 *   n bytes it produced and a closing 0, stores its address through `result`
 *   and returns it.  The library never looks at the block again.
 * Failure: a keyLength below 1 (no keystream is defined, and nothing is read
 *   or allocated) or a block that cannot be allocated stores NULL through
 *   `result` and returns NULL.
 * Key: the first min(keyLength, 256) bytes at `key` must be readable; longer
 *   keys act as their first 256 bytes, and zero bytes are ordinary key bytes.
 * Anything else breaks no check but is undefined, as for memcpy(): arguments
 *   must point at what they claim, and `result` at room for one pointer.
 *
 * Transform: for each input byte p and its keystream byte k (none discarded),
 * the output is p if p == k, else p XOR k.  A non-zero byte never becomes 0.
 *
 * Releasing a Result buffer: it comes from the global operator new of the C++
 * runtime the library uses, and goes back through the matching delete:
 *   Windows   MSVCRT.dll's operator delete, exported as "??3@YAXPAX@Z"
 *             (32-bit) or "??3@YAXPEAX@Z" (64-bit), found with GetProcAddress;
 *             never free() of another CRT (ucrtbase, msvcrXXX).
 *   Linux     C++: ::operator delete(buffer), not delete[];
 *             C: orvikcrypto_release(buffer), declared below.
 *
 * Threads: each call keys its own generator on its own stack and wipes it
 * before returning.  The 32-bit x86 builds keep one int, which of two
 * equivalent loops this CPU runs (asked of cpuid on the first call); every
 * thread stores the same answer, so it needs no lock.  The library touches no
 * files, environment or settings and creates no threads.
 *
 * Exports: "crypto" (ordinal 1) and "cryptoOrvik" (ordinal 2), undecorated.
 */

#ifndef ORVIKCRYPTO_H
#define ORVIKCRYPTO_H

/* This header's release; the build refuses a project() version that differs. */
#define ORVIKCRYPTO_VERSION_MAJOR 1
#define ORVIKCRYPTO_VERSION_MINOR 1
#define ORVIKCRYPTO_VERSION_PATCH 0
#define ORVIKCRYPTO_VERSION_STRING "1.1.0"

/* Visual C++ before 2010 has no <stdint.h>; int is 32 bits on every ABI the
 * library is built for. */
#if (defined(_MSC_VER) && _MSC_VER < 1600) || defined(ORVIKCRYPTO_NO_STDINT_H)
typedef int orvikcrypto_int32;
#else
#include <stdint.h>
typedef int32_t orvikcrypto_int32;
#endif

/* ORVIKCRYPTO_CALL: both functions are __cdecl on 32-bit Windows, so that
 * hosts built with /Gz or /Gr (another default convention) still call them
 * correctly; elsewhere the platform's C convention. */
#if defined(_WIN32) && !defined(_WIN64)
#  define ORVIKCRYPTO_CALL __cdecl
#else
#  define ORVIKCRYPTO_CALL
#endif

/* ORVIKCRYPTO_API: the library's own build defines ORVIKCRYPTO_BUILDING; a
 * host that links the static copy defines ORVIKCRYPTO_STATIC. */
#if defined(ORVIKCRYPTO_STATIC)
#  define ORVIKCRYPTO_API
#elif defined(_WIN32)
#  if defined(ORVIKCRYPTO_BUILDING)
#    define ORVIKCRYPTO_API __declspec(dllexport)
#  else
#    define ORVIKCRYPTO_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define ORVIKCRYPTO_API __attribute__((visibility("default")))
#else
#  define ORVIKCRYPTO_API
#endif

/* No exception ever leaves either function. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#  define ORVIKCRYPTO_NOEXCEPT noexcept
#else
#  define ORVIKCRYPTO_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * crypto() - transforms the zero-terminated `text`, which is only read.
 *
 * n is the number of bytes before its first 0.  The Result buffer holds the
 * n transformed bytes and a closing 0, with no 0 before it, so the outcome is
 * a text of length n, and crypto() on it with the same key gives `text` back.
 */
ORVIKCRYPTO_API char *ORVIKCRYPTO_CALL crypto(const char *text,
                                             const void *key,
                                             orvikcrypto_int32 keyLength,
                                             char **result) ORVIKCRYPTO_NOEXCEPT;

/*
 * cryptoOrvik() - transforms exactly the first `length` bytes of `data`,
 * which are only read; nothing after them is touched.
 *
 * A 0 byte among them is no terminator: it goes through the cipher and comes
 * out as its keystream byte, so a second call gives back every non-zero byte
 * but not the zeros.  For data without 0 bytes the outcome is crypto()'s.  A
 * length of 0 or below gives a one-byte buffer holding 0 and reads nothing
 * (`data` may then be NULL).
 */
ORVIKCRYPTO_API unsigned char *ORVIKCRYPTO_CALL cryptoOrvik(const void *data,
                                                            orvikcrypto_int32 length,
                                                            const void *key,
                                                            orvikcrypto_int32 keyLength,
                                                            unsigned char **result) ORVIKCRYPTO_NOEXCEPT;

#if !defined(__cplusplus) && defined(__GNUC__) && defined(__ELF__)
/*
 * orvikcrypto_release() - releases a Result buffer from C on Linux; NULL does
 * nothing.  It is no function of the library but libstdc++'s
 * "operator delete(void*)" under a C name, so a host links with libstdc++
 * (pkg-config and the CMake package add it).
 */
void orvikcrypto_release(void *buffer) __asm__("_ZdlPv");
#endif

#ifdef __cplusplus
}
#endif

#endif /* ORVIKCRYPTO_H */
