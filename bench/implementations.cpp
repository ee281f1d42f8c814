// SPDX-License-Identifier: MIT
// Thin wrappers: each peer's own RC4 calls and nothing else, so that the
// figures compare generators, not glue.
#include "implementations.h"

#include <algorithm>
#include <cstring>
#include <new>
#if defined(__i386__) || defined(__x86_64__)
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

// The per-call frame every peer shares: allocate, let the peer transform,
// close with a zero.
template <typename Cipher>
std::uint8_t* intoResult(const std::uint8_t* data, std::size_t length, Cipher cipher) {
    std::uint8_t* out = allocate(length);
    if (out == nullptr) return nullptr;
    cipher(data, out, length);
    out[length] = 0;
    return out;
}

// The combine rule for the peers, which run plain RC4: where a data byte
// equals its keystream byte RC4 gives 0, and the rule keeps the data byte.
// A host that took a peer library would need this pass, so each peer runs
// it, as a tuned host would: over each 4 KiB of output right after RC4 wrote
// it, while it is in L1 (a pass after the whole buffer would read it back
// from further out), and with SSE2, which the i386 build's baseline lacks
// and so asks for here.  Exact on every input: the
// output is 0 exactly where the data byte met its keystream byte.
constexpr std::size_t kCombineChunk = 4096;

#if defined(__i386__) || defined(__x86_64__)
[[gnu::target("sse2")]] void keepMetBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    std::size_t p = 0;
    for (; p + 16 <= n; p += 16) {
        const __m128i rc4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + p));
        const __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + p));
        const __m128i met = _mm_cmpeq_epi8(rc4, _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p), _mm_or_si128(rc4, _mm_and_si128(met, data)));
    }
    for (; p < n; ++p) {
        if (out[p] == 0) out[p] = in[p];
    }
}
#else
void keepMetBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    for (std::size_t p = 0; p < n; ++p) {
        out[p] = static_cast<std::uint8_t>(out[p] | (in[p] & -static_cast<int>(out[p] == 0)));
    }
}
#endif

// rc4(in, out, count) runs the peer's RC4 on, count at most kCombineChunk.
template <typename Rc4>
void rc4ThenCombine(const std::uint8_t* in, std::uint8_t* out, std::size_t length, Rc4 rc4) {
    for (std::size_t p = 0; p < length; p += kCombineChunk) {
        const std::size_t count = std::min(kCombineChunk, length - p);
        rc4(in + p, out + p, count);
        keepMetBytes(in + p, out + p, count);
    }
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

// --- orvikcrypto's i386 loop for CPUs without SSE2 ------------------------
// What a CPU without SSE2 runs (the portable loop after the i386 schedule),
// measured on this one, which would take the SSE2 loop through the exports.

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
    return intoResult(data, static_cast<std::size_t>(length),
                      [&](const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
                          RC4_KEY state;
                          RC4_set_key(&state, keyLength, key);
                          rc4ThenCombine(in, out, n, [&](const std::uint8_t* i, std::uint8_t* o, std::size_t c) {
                              RC4(&state, c, i, o);
                          });
                      });
}

// --- Crypto++ ---------------------------------------------------------------

void cryptoppSchedule(const std::uint8_t* key, std::int32_t keyLength) {
    CryptoPP::Weak::ARC4 state(key, static_cast<std::size_t>(keyLength));
    benchmark::DoNotOptimize(&state);
}

std::uint8_t* cryptoppCounted(const std::uint8_t* data, std::int32_t length, const std::uint8_t* key,
                              std::int32_t keyLength) {
    return intoResult(data, static_cast<std::size_t>(length),
                      [&](const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
                          CryptoPP::Weak::ARC4 state(key, static_cast<std::size_t>(keyLength));
                          rc4ThenCombine(in, out, n, [&](const std::uint8_t* i, std::uint8_t* o, std::size_t c) {
                              state.ProcessData(o, i, c);
                          });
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
    return intoResult(data, static_cast<std::size_t>(length),
                      [&](const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
                          Botan::RC4 state;
                          state.set_key(key, static_cast<std::size_t>(keyLength));
                          rc4ThenCombine(in, out, n, [&](const std::uint8_t* i, std::uint8_t* o, std::size_t c) {
                              state.cipher(i, o, c);
                          });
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
    return intoResult(data, static_cast<std::size_t>(length),
                      [&](const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
                          rc4_state state;
                          rc4_stream_setup(&state, key, static_cast<unsigned long>(keyLength));
                          rc4ThenCombine(in, out, n, [&](const std::uint8_t* i, std::uint8_t* o, std::size_t c) {
                              rc4_stream_crypt(&state, i, c, o);
                          });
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
