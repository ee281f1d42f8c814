// SPDX-License-Identifier: MIT
/*
 * orvikcrypto.h - the public interface of the orvikcrypto module
 *
 * Two functions transform bytes with a caller's key: crypto() takes a C
 * string, cryptoOrvik() takes a pointer and a byte count.  Each call keys
 * RC4 anew and starts at the first keystream byte, which is why one and the
 * same call, with the same key, serves to encrypt and to decrypt.
 *
 * RC4 is a legacy cipher.  This module exists to read and write data that is
 * already protected this way; do not use it to protect new data.
 *
 * ---------------------------------------------------------------------------
 * The transform
 *
 * For each input byte p, in order from the first, the module draws the next
 * RC4 keystream byte k (none are discarded) and writes
 *
 *         p            if p == k
 *         p XOR k      otherwise.
 *
 * A non-zero byte therefore never becomes zero: an encrypted text is again a
 * zero-terminated text of the same length, and applying crypto() twice with
 * the same key gives back the original text.  A zero byte becomes k, and only
 * a zero byte whose keystream byte is also zero comes out as zero.
 *
 * Where no input byte equals its keystream byte the output is exactly plain
 * RC4.  Only the first 256 key bytes take part: a longer key behaves as its
 * first 256 bytes, and bytes from position 256 on are never read.
 *
 * ---------------------------------------------------------------------------
 * The Result buffer, and who releases it
 *
 * Every successful call allocates exactly one block, n + 1 bytes long: the
 * n bytes it produced and a terminating 0 after them.  Its address is both
 * stored through `result` and returned.  The caller owns
 * the block from then on; the module never looks at it again and exports no
 * function to release it.  The block comes from the global operator new of
 * the C++ runtime the module is linked against, so it is released by that
 * runtime's matching global operator delete:
 *
 *   Windows (orvikcrypto.dll)   MSVCRT.dll's operator delete, exported there
 *                               as "??3@YAXPAX@Z" (32-bit) or
 *                               "??3@YAXPEAX@Z" (64-bit).  From C:
 *                                 typedef void (__cdecl *release_fn)(void *);
 *                                 release_fn release = (release_fn)
 *                                     GetProcAddress(GetModuleHandleA(
 *                                         "msvcrt.dll"), "??3@YAXPAX@Z");
 *                                 release(buffer);
 *                               Do not use free() of another CRT (ucrtbase,
 *                               msvcrXXX): the heaps differ.
 *
 *   Linux (liborvikcrypto.so)   libstdc++'s operator delete.  C++ hosts call
 *                               ::operator delete(buffer) (not delete[]);
 *                               C hosts call orvikcrypto_release(buffer),
 *                               declared below, and link with -lstdc++.
 *
 * ---------------------------------------------------------------------------
 * Limits that bind every caller
 *
 * Apart from the cases named here, no argument is checked: breaking a limit
 * is undefined behaviour, exactly as for memcpy().
 *
 *   key, keyLength   the first min(keyLength, 256) bytes at `key` must be
 *                    readable; each counts as an unsigned value 0..255, and
 *                    zeros are ordinary key bytes.
 *                    A keyLength below 1 defines no keystream: the call reads
 *                    nothing, allocates nothing, stores NULL through `result`
 *                    and returns NULL.
 *   text             a readable zero-terminated string; it is only read.
 *   data, length     the first `length` bytes at `data` must be readable;
 *                    they are only read, and nothing after them is touched.
 *                    A 0 byte among them is no terminator here: it goes
 *                    through the cipher like every other value.  A length of
 *                    0 or below gives a one-byte buffer holding 0, and then
 *                    `data` is not read (it may be NULL).
 *   result           where the call may write one pointer.
 *
 *   A Result buffer that cannot be allocated gives the same as a keyLength
 *   below 1: NULL stored through `result` and returned.  No exception ever
 *   leaves either function, so C hosts are never unwound through.
 *
 * ---------------------------------------------------------------------------
 * Threads, state and calling convention
 *
 * No key, data or keystream survives from one call to the next: each call
 * keys its own generator in its own stack frame and wipes it before it
 * returns.  One thing is kept, in the 32-bit x86 builds alone (the DLL and
 * i686 Linux): which of two equivalent keystream loops this CPU runs, one
 * that needs SSE2 and one that does not.  The first call asks the CPU
 * (cpuid) and stores the answer in one int; later calls read it.  That is
 * safe from any number of threads without a lock: the int only ever goes
 * from "not asked" to the one answer this CPU gives, every thread that
 * finds it unset asks the same CPU and stores the same value, a 32-bit
 * store and load are whole on x86, and both loops give the same bytes, so
 * no call's result depends on which thread asked first.  It holds nothing
 * derived from a key or an input.
 *
 * The module touches no files, environment variables or settings.  It
 * creates no threads and uses no locks, so any number of threads may call
 * it concurrently; beyond the CPU's answer above, the only thing their
 * calls have in common is the runtime's heap.
 *
 * Both functions use the C calling convention (__cdecl on 32-bit Windows,
 * the platform's C convention elsewhere) and are exported by their plain,
 * undecorated names: "crypto" (ordinal 1) and "cryptoOrvik" (ordinal 2).
 *
 * ---------------------------------------------------------------------------
 * Example (C or C++)
 *
 *     const char key[] = "secret";
 *     char *cipher, *plain;
 *     if (crypto("attack at dawn", key, 6, &cipher) == NULL) return 1;
 *     if (crypto(cipher, key, 6, &plain) == NULL) return 1;
 *     // plain now holds "attack at dawn"; release both buffers as above.
 */
#ifndef ORVIKCRYPTO_H
#define ORVIKCRYPTO_H

#include <stdint.h>

/* ORVIKCRYPTO_CALL: the calling convention of both functions.  Only 32-bit
 * Windows has a choice to make; naming __cdecl there keeps hosts built with
 * /Gz or /Gr (stdcall or fastcall by default) calling the module correctly. */
#if defined(_WIN32) && !defined(_WIN64)
#  define ORVIKCRYPTO_CALL __cdecl
#else
#  define ORVIKCRYPTO_CALL
#endif

/* ORVIKCRYPTO_API: marks the two functions as the module's interface.  The
 * module's own build defines ORVIKCRYPTO_BUILDING; hosts that link a static
 * copy define ORVIKCRYPTO_STATIC. */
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

/* ORVIKCRYPTO_NOEXCEPT: C++ hosts may rely on no exception ever leaving
 * either function. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#  define ORVIKCRYPTO_NOEXCEPT noexcept
#else
#  define ORVIKCRYPTO_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * crypto() - transforms the zero-terminated `text` with `key`.
 *
 * n is the number of bytes before the first zero byte of `text`.  On success
 * the Result buffer holds the n transformed bytes and a closing zero, and no
 * zero byte comes before position n: the outcome is a text of length n.
 * Calling crypto() on the outcome with the same key gives back `text`.
 *
 * Returns the Result buffer (also stored through `result`), or NULL when
 * keyLength < 1 or the buffer cannot be allocated.
 */
ORVIKCRYPTO_API char *ORVIKCRYPTO_CALL crypto(const char *text,
                                             const void *key,
                                             int32_t keyLength,
                                             char **result) ORVIKCRYPTO_NOEXCEPT;

/*
 * cryptoOrvik() - transforms exactly the first `length` bytes of `data`.
 *
 * Zero bytes in `data` are transformed too: each comes out as its keystream
 * byte.  A second call with the same key and length gives back every
 * non-zero byte of `data`; at a position where `data` held zero it gives
 * that keystream byte again (or 0 where the keystream byte is 0).  For data
 * without zero bytes the outcome equals crypto()'s.
 *
 * On success the Result buffer holds max(length, 0) transformed bytes and a
 * closing zero.  Returns the Result buffer (also stored through `result`),
 * or NULL when keyLength < 1 or the buffer cannot be allocated.
 */
ORVIKCRYPTO_API unsigned char *ORVIKCRYPTO_CALL cryptoOrvik(const void *data,
                                                            int32_t length,
                                                            const void *key,
                                                            int32_t keyLength,
                                                            unsigned char **result) ORVIKCRYPTO_NOEXCEPT;

#if !defined(__cplusplus) && defined(__GNUC__) && defined(__ELF__)
/*
 * orvikcrypto_release() - releases a Result buffer from C on Linux.
 *
 * This is not a function of the module: it is libstdc++'s global
 * "operator delete(void*)", the deallocation that matches the operator new
 * the module allocates with, given a C name here.  Link the host with
 * -lstdc++.  Passing NULL does nothing.
 */
void orvikcrypto_release(void *buffer) __asm__("_ZdlPv");
#endif

#ifdef __cplusplus
}
#endif

#endif /* ORVIKCRYPTO_H */
