// SPDX-License-Identifier: MIT
// Thin wrappers: each peer's own RC4 calls and the one pass that turns its
// RC4 into our combine rule, so that the figures compare generators doing
// one job, not glue.
#include "implementations.h"

#include <cstring>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

#include <benchmark/benchmark.h>

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#ifdef ORVIKCRYPTO_BENCH_BOTAN
#include <botan/rc4.h>
#endif
#include <cryptopp/arc4.h>
#include <openssl/rc4.h>
#include <tomcrypt.h>

#include "cipher/key_stream.h"
#include "cipher/schedule_key.h"
#include "cipher/transform.h"
#include "orvikcrypto.h"

namespace bench {
namespace {

std::uint8_t* allocate(std::size_t length) {
    return static_cast<std::uint8_t*>(::operator new(length + 1, std::nothrow));
}

// A peer's RC4 gives input ^ keystream, which is 0 exactly where an input
// byte equals its keystream byte; our rule keeps the input byte there.  This
// pass puts it back, sixteen bytes at a time where the target has SSE2 (as
// our loops combine), so that a peer does the whole job and gives our bytes
// on any input, at the cost a host would pay to use it in our place.
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("sse2")]] void keepEqualBytes(const std::uint8_t* input, std::uint8_t* output, std::size_t length) {
    std::size_t p = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; length - p >= 16; p += 16) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + p));
        const __m128i out = _mm_loadu_si128(reinterpret_cast<const __m128i*>(output + p));
        const __m128i kept = _mm_and_si128(_mm_cmpeq_epi8(out, zero), in);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + p), _mm_or_si128(out, kept));
    }
    for (; p < length; ++p) {
        if (output[p] == 0) output[p] = input[p];
    }
}
#else
void keepEqualBytes(const std::uint8_t* input, std::uint8_t* output, std::size_t length) {
    for (std::size_t p = 0; p < length; ++p) {
        if (output[p] == 0) output[p] = input[p];
    }
}
#endif

// The per-call frame every wrapper shares: allocate, transform, close with a
// zero.
template <typename Cipher>
std::uint8_t* intoResult(const std::uint8_t* data, std::size_t length, Cipher cipher) {
    std::uint8_t* out = allocate(length);
    if (out == nullptr) return nullptr;
    cipher(data, out, length);
    out[length] = 0;
    return out;
}

// A peer's: its own RC4 calls, then keepEqualBytes.
template <typename Cipher>
std::uint8_t* peerIntoResult(const std::uint8_t* data, std::size_t length, Cipher cipher) {
    std::uint8_t* out = intoResult(data, length, cipher);
    if (out != nullptr) keepEqualBytes(data, out, length);
    return out;
}

template <std::uint8_t* (*Counted)(const std::uint8_t*, std::int32_t, const std::uint8_t*, std::int32_t)>
std::uint8_t* textByStrlen(const char* text, const std::uint8_t* key, std::int32_t keyLength) {
    return Counted(reinterpret_cast<const std::uint8_t*>(text), static_cast<std::int32_t>(std::strlen(text)),
                   key, keyLength);
}

// --- orvikcrypto: the exports as a host calls them -------------------------

void orvikSchedule(const std::uint8_t* key, std::int32_t keyLength) {
    orvik::KeyStream keyStream(*orvik::ScheduleKey::of(key, static_cast<std::size_t>(keyLength)));
    benchmark::DoNotOptimize(&keyStream);  // the state must really be built
}

std::uint8_t* orvikText(const char* text, const std::uint8_t* key, std::int32_t keyLength) {
    char* out = nullptr;
    return reinterpret_cast<std::uint8_t*>(crypto(text, key, keyLength, &out));
}

std::uint8_t* orvikCounted(const std::uint8_t* data, std::int32_t length, const std::uint8_t* key,
                           std::int32_t keyLength) {
    unsigned char* out = nullptr;
    return cryptoOrvik(data, length, key, keyLength, &out);
}

// --- orvikcrypto's portable loops, where the build has faster ones -------
// The same job with the portable C++ schedule and keystream loop, to weigh
// the x86-64 loops against them within one run.

void portableSchedule(const std::uint8_t* key, std::int32_t keyLength) {
    orvik::KeyStream keyStream(*orvik::ScheduleKey::of(key, static_cast<std::size_t>(keyLength)),
                               orvik::KeyStream::PortableSchedule{});
    benchmark::DoNotOptimize(&keyStream);
}

std::uint8_t* portableCounted(const std::uint8_t* data, std::int32_t length, const std::uint8_t* key,
                              std::int32_t keyLength) {
    return intoResult(data, static_cast<std::size_t>(length),
                      [&](const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
                          orvik::KeyStream keyStream(*orvik::ScheduleKey::of(key, static_cast<std::size_t>(keyLength)),
                                                     orvik::KeyStream::PortableSchedule{});
                          orvik::transformPortable(keyStream, in, out, n);
                      });
}

// --- orvikcrypto's i386 loop with its i686 combine ------------------------
// What a CPU without SSE2 runs, measured on this one, which would take the
// SSE2 combine through the exports.

#ifdef ORVIKCRYPTO_HAVE_I386_LOOP
std::uint8_t* i686Counted(const std::uint8_t* data, std::int32_t length, const std::uint8_t* key,
                          std::int32_t keyLength) {
    return intoResult(data, static_cast<std::size_t>(length),
                      [&](const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
                          orvik::KeyStream keyStream(*orvik::ScheduleKey::of(key, static_cast<std::size_t>(keyLength)));
                          orvik::transformI386Scalar(keyStream, in, out, n);
                      });
}
#endif

// --- OpenSSL libcrypto ------------------------------------------------------

void opensslSchedule(const std::uint8_t* key, std::int32_t keyLength) {
    RC4_KEY state;
    RC4_set_key(&state, keyLength, key);
    benchmark::DoNotOptimize(&state);
}

std::uint8_t* opensslCounted(const std::uint8_t* data, std::int32_t length, const std::uint8_t* key,
                             std::int32_t keyLength) {
    return peerIntoResult(data, static_cast<std::size_t>(length),
                      [&](const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
                          RC4_KEY state;
                          RC4_set_key(&state, keyLength, key);
                          RC4(&state, n, in, out);
                      });
}

// --- Crypto++ ---------------------------------------------------------------

void cryptoppSchedule(const std::uint8_t* key, std::int32_t keyLength) {
    CryptoPP::Weak::ARC4 state(key, static_cast<std::size_t>(keyLength));
    benchmark::DoNotOptimize(&state);
}

std::uint8_t* cryptoppCounted(const std::uint8_t* data, std::int32_t length, const std::uint8_t* key,
                              std::int32_t keyLength) {
    return peerIntoResult(data, static_cast<std::size_t>(length),
                      [&](const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
                          CryptoPP::Weak::ARC4 state(key, static_cast<std::size_t>(keyLength));
                          state.ProcessData(out, in, n);
                      });
}

// --- Botan 2 ----------------------------------------------------------------
#ifdef ORVIKCRYPTO_BENCH_BOTAN

void botanSchedule(const std::uint8_t* key, std::int32_t keyLength) {
    Botan::RC4 state;
    state.set_key(key, static_cast<std::size_t>(keyLength));
    benchmark::DoNotOptimize(&state);
}

std::uint8_t* botanCounted(const std::uint8_t* data, std::int32_t length, const std::uint8_t* key,
                           std::int32_t keyLength) {
    return peerIntoResult(data, static_cast<std::size_t>(length),
                      [&](const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
                          Botan::RC4 state;
                          state.set_key(key, static_cast<std::size_t>(keyLength));
                          state.cipher(in, out, n);
                      });
}
#endif

// --- libtomcrypt ------------------------------------------------------------

void tomcryptSchedule(const std::uint8_t* key, std::int32_t keyLength) {
    rc4_state state;
    rc4_stream_setup(&state, key, static_cast<unsigned long>(keyLength));
    benchmark::DoNotOptimize(&state);
    rc4_stream_done(&state);
}

std::uint8_t* tomcryptCounted(const std::uint8_t* data, std::int32_t length, const std::uint8_t* key,
                              std::int32_t keyLength) {
    return peerIntoResult(data, static_cast<std::size_t>(length),
                      [&](const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
                          rc4_state state;
                          rc4_stream_setup(&state, key, static_cast<unsigned long>(keyLength));
                          rc4_stream_crypt(&state, in, n, out);
                          rc4_stream_done(&state);
                      });
}

}  // namespace

const Implementation kImplementations[] = {
    {"orvikcrypto", false, orvikSchedule, orvikText, orvikCounted},
#if defined(ORVIKCRYPTO_HAVE_X86_64_LOOP) || defined(ORVIKCRYPTO_HAVE_I386_LOOP)
    {"orvikcrypto-portable", false, portableSchedule, textByStrlen<portableCounted>, portableCounted},
#endif
#ifdef ORVIKCRYPTO_HAVE_I386_LOOP
    {"orvikcrypto-i686", false, orvikSchedule, textByStrlen<i686Counted>, i686Counted},
#endif
    {"OpenSSL", true, opensslSchedule, textByStrlen<opensslCounted>, opensslCounted},
    {"Crypto++", true, cryptoppSchedule, textByStrlen<cryptoppCounted>, cryptoppCounted},
#ifdef ORVIKCRYPTO_BENCH_BOTAN
    {"Botan", true, botanSchedule, textByStrlen<botanCounted>, botanCounted},
#endif
    {"libtomcrypt", true, tomcryptSchedule, textByStrlen<tomcryptCounted>, tomcryptCounted},
};
const std::size_t kImplementationCount = sizeof kImplementations / sizeof kImplementations[0];

}  // namespace bench
