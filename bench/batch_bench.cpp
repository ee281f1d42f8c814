// SPDX-License-Identifier: MIT
// The batch path against a plain loop calling crypto() once per message,
// side by side in one process: 1,000,000 messages of 24 bytes by default,
// all computed in memory (the loop keeps every Result buffer until the
// round is timed, as a host filling a column would).  Each round runs every
// implementation once, in a fresh random order, and a ratio is taken round
// by round against the loop's time in the same round; the table gives the
// median and the spread over the rounds.
//
//     orvikcrypto_batch_bench [--messages N] [--size BYTES] [--key BYTES] [--rounds R]
//     orvikcrypto_batch_bench --loop-only [--messages N] [--size BYTES] [--key-file FILE]
//
// --loop-only times the crypto() loop once on random records (with the key
// of FILE, read as the tool reads a text key file) and prints its seconds:
// bench/records_bench.py measures the tool against it.
//
// On x86-64 a probe also gives the core's clock (a chain of dependent adds,
// one a cycle), to give each row in cycles a message.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "cipher/batch.h"
#include "orvikcrypto.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Workload {
    std::size_t size = 24;
    std::size_t count = 1000000;
    std::vector<std::uint8_t> texts;  // count texts of size bytes, each followed by a zero
    std::vector<std::uint8_t> outputs;
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> keys;  // count keys of key.size() bytes, for the key-per-message rows
    std::vector<char*> results;

    const std::uint8_t* text(std::size_t n) const { return texts.data() + n * (size + 1); }
    std::uint8_t* output(std::size_t n) { return outputs.data() + n * size; }
};

Workload makeWorkload(std::size_t count, std::size_t size, std::vector<std::uint8_t> key) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::mt19937 random(20261220);
    Workload w;
    w.size = size;
    w.count = count;
    w.texts.resize(count * (size + 1));
    for (std::size_t n = 0; n < count; ++n) {
        for (std::size_t p = 0; p < size; ++p) w.texts[n * (size + 1) + p] = letters[random() % 62];
    }
    w.outputs.resize(count * size);
    w.key = std::move(key);
    w.keys.resize(count * w.key.size());
    for (auto& b : w.keys) b = static_cast<std::uint8_t>(random());
    w.results.resize(count);
    return w;
}

double secondsOf(const Clock::time_point& started) {
    return std::chrono::duration<double>(Clock::now() - started).count();
}

template <bool OwnKeys>
double cryptoLoopWith(Workload& w) {
    const auto started = Clock::now();
    for (std::size_t n = 0; n < w.count; ++n) {
        const std::uint8_t* key = OwnKeys ? w.keys.data() + n * w.key.size() : w.key.data();
        crypto(reinterpret_cast<const char*>(w.text(n)), key, static_cast<std::int32_t>(w.key.size()), &w.results[n]);
    }
    const double seconds = secondsOf(started);
    for (char* result : w.results) ::operator delete(result);
    return seconds;
}

double cryptoLoop(Workload& w) { return cryptoLoopWith<false>(w); }

orvik::BatchMessage messageOf(Workload& w, std::size_t n, bool ownKey) {
    const std::uint8_t* key = ownKey ? w.keys.data() + n * w.key.size() : w.key.data();
    return {w.text(n), w.output(n), w.size, *orvik::ScheduleKey::of(key, w.key.size())};
}

double oneKey(Workload& w) {
    const auto at = [&w](std::size_t n) { return messageOf(w, n, false); };
    const auto started = Clock::now();
    orvik::transformOneKey(at, w.count);
    return secondsOf(started);
}

double keyEach(Workload& w) {
    const auto at = [&w](std::size_t n) { return messageOf(w, n, true); };
    const auto started = Clock::now();
    orvik::transformKeyEach(at, w.count);
    return secondsOf(started);
}

struct Implementation {
    const char* name;
    double (*run)(Workload&);
    bool ownKeys;
};

const Implementation kImplementations[] = {
    {"crypto() loop, one call a message", cryptoLoop, false},
    {"crypto() loop, a key each", cryptoLoopWith<true>, true},
    {"batch, one key: one keystream for all", oneKey, false},
    {"batch, a key each: a generator a message", keyEach, true},
};
constexpr std::size_t kCount = sizeof kImplementations / sizeof kImplementations[0];
constexpr std::size_t kLoopRows = 2;  // the crypto() loops, which the others are checked against

// Every row must give what crypto() gives for the same text and key.
bool agrees(Workload& w, const Implementation& implementation) {
    std::fill(w.outputs.begin(), w.outputs.end(), 0);
    implementation.run(w);
    for (std::size_t n = 0; n < w.count; n += 997) {
        const std::uint8_t* key = implementation.ownKeys ? w.keys.data() + n * w.key.size() : w.key.data();
        char* expected = nullptr;
        crypto(reinterpret_cast<const char*>(w.text(n)), key, static_cast<std::int32_t>(w.key.size()), &expected);
        const bool same = std::memcmp(expected, w.output(n), w.size) == 0;
        ::operator delete(expected);
        if (!same) return false;
    }
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

#ifdef ORVIKCRYPTO_HAVE_X86_64_LOOP
// Core cycles per nanosecond: a chain of dependent adds runs at one a cycle.
double cyclesPerNanosecond() {
    constexpr std::uint64_t kAdds = 400000000;
    std::uint64_t x = 0;
    const auto started = Clock::now();
    for (std::uint64_t n = 0; n < kAdds / 8; ++n) {
        __asm__ volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                         "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
                         : "+r"(x));
    }
    return static_cast<double>(kAdds) / (secondsOf(started) * 1e9);
}
#endif

// Each message copied from its text to its output, in the order and with
// the calls the one-key path makes: what moving the bytes alone costs, the
// floor of a path that does no more than one combine a message.  Median
// seconds of five.
double copyFloorSeconds(Workload& w) {
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        const auto started = Clock::now();
        for (std::size_t n = 0; n < w.count; ++n) {
            const orvik::BatchMessage message = messageOf(w, n, false);
            std::memcpy(message.output, message.input, message.length);
        }
        runs.push_back(secondsOf(started));
        __asm__ volatile("" : : "r"(w.outputs.data()) : "memory");
    }
    return median(runs);
}

std::vector<std::uint8_t> readKeyFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> key((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!key.empty() && key.back() == '\n') key.pop_back();
    if (!key.empty() && key.back() == '\r') key.pop_back();
    return key;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = 1000000, size = 24, keySize = 16, rounds = 11;
    bool loopOnly = false;
    const char* keyFile = nullptr;
    for (int n = 1; n < argc; ++n) {
        const std::string arg = argv[n];
        const char* value = n + 1 < argc ? argv[n + 1] : "";
        if (arg == "--messages") count = std::strtoul(value, nullptr, 10), ++n;
        else if (arg == "--size") size = std::strtoul(value, nullptr, 10), ++n;
        else if (arg == "--key") keySize = std::strtoul(value, nullptr, 10), ++n;
        else if (arg == "--rounds") rounds = std::strtoul(value, nullptr, 10), ++n;
        else if (arg == "--key-file") keyFile = value, ++n;
        else if (arg == "--loop-only") loopOnly = true;
        else {
            std::fprintf(stderr, "usage: %s [--messages N] [--size BYTES] [--key BYTES] [--rounds R] [--loop-only "
                                 "[--key-file FILE]]\n", argv[0]);
            return 2;
        }
    }
    std::vector<std::uint8_t> key(keySize);
    for (std::size_t n = 0; n < keySize; ++n) key[n] = static_cast<std::uint8_t>(n * 37 + 11);
    if (keyFile != nullptr) key = readKeyFile(keyFile);
    if (key.empty() || size == 0 || count == 0) {
        std::fprintf(stderr, "%s: the key, the size and the count must not be empty\n", argv[0]);
        return 2;
    }
    Workload w = makeWorkload(count, size, key);
    if (loopOnly) {
        std::printf("%.6f\n", cryptoLoop(w));
        return 0;
    }
    for (std::size_t n = kLoopRows; n < kCount; ++n) {
        const Implementation& implementation = kImplementations[n];
        if (!agrees(w, implementation)) {
            std::fprintf(stderr, "%s: %s does not give crypto()'s bytes\n", argv[0], implementation.name);
            return 1;
        }
    }

    std::vector<std::vector<double>> seconds(kCount), ratios(kCount);
    std::mt19937 shuffle(1);
    std::vector<std::size_t> order(kCount);
    for (std::size_t n = 0; n < kCount; ++n) order[n] = n;
    for (std::size_t round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), shuffle);
        std::vector<double> took(kCount);
        for (std::size_t n : order) took[n] = kImplementations[n].run(w);
        for (std::size_t n = 0; n < kCount; ++n) {
            seconds[n].push_back(took[n]);
            ratios[n].push_back(took[n] / took[0]);
        }
    }

    std::printf("%zu messages of %zu bytes, %zu-byte key, %zu rounds\n\n", count, size, key.size(), rounds);
    std::printf("| implementation | median | per message | / crypto() loop (min-max) |\n| --- | ---: | ---: | --- |\n");
    for (std::size_t n = 0; n < kCount; ++n) {
        const auto [low, high] = std::minmax_element(ratios[n].begin(), ratios[n].end());
        std::printf("| %s | %.3f s | %.0f ns | **%.2f** (%.2f-%.2f) |\n", kImplementations[n].name, median(seconds[n]),
                    median(seconds[n]) * 1e9 / static_cast<double>(count), median(ratios[n]), *low, *high);
    }
    std::printf("\nmoving the bytes alone (a copy of each message): %.0f ns a message\n",
                copyFloorSeconds(w) * 1e9 / static_cast<double>(count));
#ifdef ORVIKCRYPTO_HAVE_X86_64_LOOP
    const double clock = cyclesPerNanosecond();
    std::printf("core clock %.2f GHz (a chain of adds)\n", clock);
    for (std::size_t n = 0; n < kCount; ++n) {
        std::printf("%s: %.0f cycles a message\n", kImplementations[n].name,
                    median(seconds[n]) * 1e9 * clock / static_cast<double>(count));
    }
#endif
    return 0;
}
