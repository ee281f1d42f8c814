// SPDX-License-Identifier: MIT
// A benchmark host for orvikcrypto.dll itself, run under Wine: the module
// loaded as a Windows host loads it, its exports timed against the same
// jobs done inside this program by the portable C++ loops (what the DLL ran
// before its i386 loops) and by the i386 loop the DLL takes on this CPU.
// No peer library exists for this target, so these ratios, and the DLL's
// own times beside the i386 Linux ones, are what the Wine figures give.
//
// Rounds as in orvikcrypto_bench: each round takes the workloads in a fresh
// random order and each workload's implementations in a fresh random order
// too; a ratio is taken within a round, and its median over the rounds is
// reported, with the median time per call of each implementation.
//
//   orvikcrypto_dll_bench [--rounds=N] [--markdown=FILE]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "cipher/key_stream.h"
#include "cipher/schedule_key.h"
#include "cipher/transform.h"
#include "support/loaded_module.h"
#include "support/release.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::uint8_t kKey[16] = {0x4f, 0x72, 0x76, 0x69, 0x6b, 0x20, 0x62, 0x65,
                               0x6e, 0x63, 0x68, 0x20, 0x6b, 0x65, 0x79, 0xa5};
constexpr std::int32_t kKeyLength = sizeof kKey;

struct Workload {
    std::string name;
    bool text;  // crypto on a text, or cryptoOrvik on a counted buffer
    Bytes input;  // closed by a zero either way
};

// Non-zero random bytes: a text for crypto, and as good as any buffer.
Bytes randomInput(std::size_t length, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(1, 255);
    Bytes out(length + 1, 0);
    for (std::size_t p = 0; p < length; ++p) out[p] = static_cast<std::uint8_t>(byte(rng));
    return out;
}

// One job, the whole of what a host pays for a call, its result released
// as its own allocator requires.
using Job = void (*)(const Workload& w);

void viaModule(const Workload& w) {
    const auto& module = testing_support::loadedModule();
    void* result = nullptr;
    if (w.text) {
        char* out = nullptr;
        result = module.cryptoByName(reinterpret_cast<const char*>(w.input.data()), kKey, kKeyLength, &out);
    } else {
        unsigned char* out = nullptr;
        result = module.cryptoOrvikByName(w.input.data(), static_cast<std::int32_t>(w.input.size() - 1), kKey,
                                          kKeyLength, &out);
    }
    testing_support::releaseResult(result);
}

// The same job inside this program: a fresh generator, n + 1 bytes from
// operator new, the loop, the closing zero.
template <bool kPortable>
void inHost(const Workload& w) {
    const std::size_t length =
        w.text ? std::strlen(reinterpret_cast<const char*>(w.input.data())) : w.input.size() - 1;
    auto* out = static_cast<std::uint8_t*>(::operator new(length + 1, std::nothrow));
    if (out == nullptr) std::abort();
    if (kPortable) {
        orvik::KeyStream keyStream(*orvik::ScheduleKey::of(kKey, sizeof kKey), orvik::KeyStream::PortableSchedule{});
        orvik::transformPortable(keyStream, w.input.data(), out, length);
    } else {
        orvik::KeyStream keyStream(*orvik::ScheduleKey::of(kKey, sizeof kKey));
        orvik::transform(keyStream, w.input.data(), out, length);
    }
    out[length] = 0;
    ::operator delete(out);
}

struct Implementation {
    const char* name;
    Job job;
};

const Implementation kImplementations[] = {
    {"orvikcrypto.dll", viaModule},
    {"host, portable loops", inHost<true>},
    {"host, i386 loops", inHost<false>},
};
constexpr std::size_t kCount = sizeof kImplementations / sizeof kImplementations[0];

// Nanoseconds per call: calls repeated until about 20 ms have passed.
double timePerCall(Job job, const Workload& w) {
    using Clock = std::chrono::steady_clock;
    std::size_t calls = 1;
    for (;;) {
        const auto start = Clock::now();
        for (std::size_t c = 0; c < calls; ++c) job(w);
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        if (ns >= 2e7 || calls >= (std::size_t{1} << 30)) return ns / static_cast<double>(calls);
        calls *= ns < 2e6 ? 10 : 2;
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    const char* markdown = nullptr;
    for (int a = 1; a < argc; ++a) {
        if (std::strncmp(argv[a], "--rounds=", 9) == 0) {
            rounds = std::atoi(argv[a] + 9);
        } else if (std::strncmp(argv[a], "--markdown=", 11) == 0) {
            markdown = argv[a] + 11;
        } else {
            std::fprintf(stderr, "usage: %s [--rounds=N] [--markdown=FILE]\n", argv[0]);
            return 2;
        }
    }
    const auto& module = testing_support::loadedModule();
    if (module.cryptoByName == nullptr || module.cryptoOrvikByName == nullptr) {
        std::fprintf(stderr, "orvikcrypto.dll or its exports not found\n");
        return 1;
    }

    std::vector<Workload> workloads;
    for (std::size_t n : {16, 64, 256}) workloads.push_back({"crypto/" + std::to_string(n), true, randomInput(n, 1)});
    for (std::size_t n : {1024, 65536, 1048576}) {
        workloads.push_back({"cryptoOrvik/" + std::to_string(n), false, randomInput(n, 2)});
    }

    // times[w][m][round]
    std::vector<std::vector<std::vector<double>>> times(workloads.size(),
                                                         std::vector<std::vector<double>>(kCount));
    std::mt19937 shuffle(std::random_device{}());
    for (int r = 0; r < rounds; ++r) {
        std::vector<std::size_t> order(workloads.size());
        for (std::size_t w = 0; w < order.size(); ++w) order[w] = w;
        std::shuffle(order.begin(), order.end(), shuffle);
        for (std::size_t w : order) {
            std::size_t members[kCount];
            for (std::size_t m = 0; m < kCount; ++m) members[m] = m;
            std::shuffle(members, members + kCount, shuffle);
            for (std::size_t m : members) times[w][m].push_back(timePerCall(kImplementations[m].job, workloads[w]));
        }
        std::fprintf(stderr, "round %d of %d\n", r + 1, rounds);
    }

    std::string table = "| workload | orvikcrypto.dll | host, i386 loops | host, portable loops | "
                        "DLL / host i386 | DLL / host portable |\n| --- | ---: | ---: | ---: | --- | --- |\n";
    for (std::size_t w = 0; w < workloads.size(); ++w) {
        std::vector<double> toI386, toPortable;
        for (std::size_t r = 0; r < times[w][0].size(); ++r) {
            toI386.push_back(times[w][0][r] / times[w][2][r]);
            toPortable.push_back(times[w][0][r] / times[w][1][r]);
        }
        char row[256];
        std::snprintf(row, sizeof row,
                      "| %s | %.0f ns | %.0f ns | %.0f ns | %.2f (%.2f–%.2f) | %.2f (%.2f–%.2f) |\n",
                      workloads[w].name.c_str(), median(times[w][0]), median(times[w][2]), median(times[w][1]),
                      median(toI386), *std::min_element(toI386.begin(), toI386.end()),
                      *std::max_element(toI386.begin(), toI386.end()), median(toPortable),
                      *std::min_element(toPortable.begin(), toPortable.end()),
                      *std::max_element(toPortable.begin(), toPortable.end()));
        table += row;
    }
    std::fputs(table.c_str(), stdout);
    if (markdown != nullptr) {
        if (FILE* out = std::fopen(markdown, "w")) {
            std::fputs(table.c_str(), out);
            std::fclose(out);
        }
    }
    return 0;
}
