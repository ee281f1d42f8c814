// SPDX-License-Identifier: MIT
// orvikcrypto against the peers' RC4, workload by workload.
//
// The machine this runs on is usually shared and noisy, so no single figure
// is trusted: the whole set of benchmarks runs in several rounds.  In each
// round the workloads come in a fresh random order, and each workload runs
// all its implementations back to back, also in random order, so that the
// ones compared see the same load.  Each workload is reported as the median
// over rounds of every implementation's time per call, and as the ratio of
// our time to the best peer's, round by round, with its spread.  Each
// workload's turn in a round is also tagged by whether the core was ours
// alone (see coreRate), and the ratio is given for each kind of turn too.
//
//   orvikcrypto_bench [--rounds=N] [--csv=FILE] [--markdown=FILE] [--core-rate=ADDS_PER_NS]
//                     [benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cipher/key_stream.h"
#include "cipher/schedule_key.h"
#include "cipher/secure_wipe.h"
#include "cipher/transform.h"
#include "implementations.h"
#include "orvikcrypto.h"

namespace {

using bench::Implementation;
using bench::kImplementationCount;
using bench::kImplementations;
using Bytes = std::vector<std::uint8_t>;

const std::uint8_t kKey[16] = {0x4f, 0x72, 0x76, 0x69, 0x6b, 0x20, 0x62, 0x65,
                               0x6e, 0x63, 0x68, 0x20, 0x6b, 0x65, 0x79, 0xa5};
constexpr std::int32_t kKeyLength = sizeof kKey;

// Random non-zero bytes (so that they are also a text), about one in 255
// equal to its keystream byte for kKey: the agreement check below then also
// covers each peer's pass that keeps such bytes.
Bytes chooseInput(std::size_t length, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(1, 255);
    Bytes out(length + 1, 0);  // closed by a zero, so it is also a text
    for (std::size_t p = 0; p < length; ++p) out[p] = static_cast<std::uint8_t>(byte(rng));
    return out;
}

// Each wrapper (peers, and our portable loops) proves it computes what the
// exports compute before any figure of it counts; a wrapper that does less
// work would otherwise look fast.
bool checkAgreement(const Implementation& subject, const Bytes& input) {
    const std::size_t length = input.size() - 1;
    const auto n = static_cast<std::int32_t>(length);
    unsigned char* ours = nullptr;
    cryptoOrvik(input.data(), n, kKey, kKeyLength, &ours);
    std::uint8_t* counted = subject.counted(input.data(), n, kKey, kKeyLength);
    std::uint8_t* text = subject.text(reinterpret_cast<const char*>(input.data()), kKey, kKeyLength);
    const bool agree = ours != nullptr && counted != nullptr && text != nullptr &&
                       std::memcmp(ours, counted, length + 1) == 0 &&
                       std::memcmp(ours, text, length + 1) == 0;
    if (!agree) {
        std::fprintf(stderr, "orvikcrypto_bench: %s disagrees with orvikcrypto on %zu bytes\n", subject.name,
                     length);
    }
    ::operator delete(ours);
    ::operator delete(counted);
    ::operator delete(text);
    return agree;
}

// --- what runs ---------------------------------------------------------------

struct Workload {
    std::string name;  // the row of the results: "crypto/16", "threads:4 crypto/64", ...
    std::string axis;  // which chart it belongs to
    double x;          // its position there: bytes, key bytes or threads
};

std::map<std::string, Workload> workloads;  // by benchmark family name
std::map<std::string, std::vector<std::string>> members;  // implementations of each family
std::vector<std::string> workloadOrder;

void add(const std::string& family, const Workload& workload, const char* implementation) {
    if (!workloads.count(family)) workloadOrder.push_back(family);
    workloads[family] = workload;
    members[family].push_back(implementation);
}

void registerAll(const std::vector<Bytes>& textInputs, const std::vector<Bytes>& countedInputs,
                 const Bytes& threadInput, int maxThreads) {
    for (std::size_t m = 0; m < kImplementationCount; ++m) {
        const Implementation* impl = &kImplementations[m];
        const std::string suffix = std::string("/") + impl->name;

        for (const Bytes& input : textInputs) {
            const std::size_t length = input.size() - 1;
            const std::string workload = "crypto/" + std::to_string(length);
            add(workload, {workload, "size", double(length)}, impl->name);
            const char* text = reinterpret_cast<const char*>(input.data());
            benchmark::RegisterBenchmark((workload + suffix).c_str(), [impl, text, length](benchmark::State& state) {
                for (auto _ : state) {
                    std::uint8_t* out = impl->text(text, kKey, kKeyLength);
                    benchmark::DoNotOptimize(out);
                    ::operator delete(out);
                }
                state.SetItemsProcessed(state.iterations());
                state.SetBytesProcessed(state.iterations() * std::int64_t(length));
            });
        }

        for (const Bytes& input : countedInputs) {
            const std::size_t length = input.size() - 1;
            const std::string workload = "cryptoOrvik/" + std::to_string(length);
            add(workload, {workload, "size", double(length)}, impl->name);
            const std::uint8_t* data = input.data();
            benchmark::RegisterBenchmark((workload + suffix).c_str(), [impl, data, length](benchmark::State& state) {
                const auto n = static_cast<std::int32_t>(length);
                for (auto _ : state) {
                    std::uint8_t* out = impl->counted(data, n, kKey, kKeyLength);
                    benchmark::DoNotOptimize(out);
                    ::operator delete(out);
                }
                state.SetItemsProcessed(state.iterations());
                state.SetBytesProcessed(state.iterations() * std::int64_t(length));
            });
        }

        const std::string schedule = "keySchedule/" + std::to_string(kKeyLength);
        add(schedule, {schedule, "schedule", double(kKeyLength)}, impl->name);
        benchmark::RegisterBenchmark((schedule + suffix).c_str(), [impl](benchmark::State& state) {
            for (auto _ : state) impl->schedule(kKey, kKeyLength);
            state.SetItemsProcessed(state.iterations());
        });

        // Every call owns its state, so calls from many threads should scale
        // with the cores; the allocator is the one thing they share.
        const std::size_t length = threadInput.size() - 1;
        const std::string family = "threads/crypto/" + std::to_string(length);
        const char* text = reinterpret_cast<const char*>(threadInput.data());
        benchmark::RegisterBenchmark((family + suffix).c_str(), [impl, text](benchmark::State& state) {
            for (auto _ : state) {
                std::uint8_t* out = impl->text(text, kKey, kKeyLength);
                benchmark::DoNotOptimize(out);
                ::operator delete(out);
            }
            state.SetItemsProcessed(state.iterations());
        })->ThreadRange(1, maxThreads)->UseRealTime();
        add(family, {"crypto/" + std::to_string(length), "threads", 0}, impl->name);
    }

    // What the wipes on the way out of a call cost on their own (the
    // generator, and the keystream block of the buffer loop): the figures to
    // weigh against a short call.
    struct Wiped {
        const char* name;
        std::size_t size;
    };
    for (const Wiped& wiped : {Wiped{"wipe/KeyStream", sizeof(orvik::KeyStream)},
                               Wiped{"wipe/block", orvik::kTransformBlock}}) {
        add(wiped.name, {wiped.name, "wipe", double(wiped.size)}, kImplementations[0].name);
        benchmark::RegisterBenchmark((std::string(wiped.name) + "/orvikcrypto").c_str(),
                                     [size = wiped.size](benchmark::State& state) {
                                         alignas(orvik::KeyStream) unsigned char frame[sizeof(orvik::KeyStream)];
                                         for (auto _ : state) orvik::secureWipe(frame, size);
                                         state.SetItemsProcessed(state.iterations());
                                     });
    }
}

// --- whether the core was ours ------------------------------------------------
//
// A host may give the other hardware thread of our core to other work, and
// the loops compared here do not lose the same share of their speed when it
// does.  Independent adds, which only the core's width limits, run at about
// half their rate then, so their rate around each member of a workload's
// turn tells the two kinds of turn apart.  Adds per nanosecond, the best of
// a few short runs; 0 where the probe is not built.
double coreRate() {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    double best = 0;
    for (int run = 0; run < 5; ++run) {
        // Register-sized: six registers are what i386 has to give.
        std::uintptr_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < 20000; ++n) {
            __asm__ volatile(
                "add $1, %0\n\tadd $1, %1\n\tadd $1, %2\n\tadd $1, %3\n\tadd $1, %4\n\tadd $1, %5\n\t"
                "add $1, %0\n\tadd $1, %1\n\tadd $1, %2\n\tadd $1, %3\n\tadd $1, %4\n\tadd $1, %5"
                : "+r"(a), "+r"(b), "+r"(c), "+r"(d), "+r"(e), "+r"(f));
        }
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, 12.0 * 20000 / ns);
    }
    return best;
#else
    return 0;
#endif
}

// A turn counts as one on a core of our own when the probe ran at 85 % or
// more of the core's rate every time, before, between and after the members,
// and as one on a shared core when it ran at 75 % or less every time; a turn
// between the two, or one where the phase changed, counts in neither.  The
// core's rate is the one --core-rate gives (what the probe shows on this
// machine while its core is not shared), or the best of the run if that is
// higher or not given.
enum class Core { ours, shared, unclear };

Core classify(double lowest, double highest, double bestRate) {
    if (bestRate <= 0 || highest <= 0) return Core::unclear;  // no probe built, no phase known
    if (lowest >= 0.85 * bestRate) return Core::ours;
    if (highest <= 0.75 * bestRate) return Core::shared;
    return Core::unclear;
}

// --- what is kept of each run --------------------------------------------------

struct Key {
    std::string family;
    int threads;
    std::string implementation;
    bool operator<(const Key& o) const {
        return std::tie(family, threads, implementation) < std::tie(o.family, o.threads, o.implementation);
    }
};

class Collector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const auto rate = run.counters.find("items_per_second");
            if (rate == run.counters.end() || rate->second.value <= 0) continue;
            const std::string& name = run.run_name.function_name;
            const std::size_t slash = name.rfind('/');
            // Nanoseconds per call of the whole process: with threads, the
            // calls of all threads together.
            times[{name.substr(0, slash), int(run.threads), name.substr(slash + 1)}].push_back(
                1e9 / rate->second.value);
        }
    }
    std::map<Key, std::vector<double>> times;  // one entry per round
    // The probe's lowest and highest rate over each turn of a family, one
    // entry per round.
    std::map<std::string, std::vector<std::pair<double, double>>> coreRates;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Spread {
    double median, low, high;
};

Spread spreadOf(const std::vector<double>& v) {
    return {median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

std::string format(const char* pattern, double a, double b = 0, double c = 0) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, a, b, c);
    return buffer;
}

// One row per workload: every implementation's median, and the ratio of
// each to the best peer with the spread of that ratio over the rounds.
void summarise(const Collector& collector, int rounds, double coreRateGiven, const std::string& csvPath,
               const std::string& markdownPath) {
    std::string csv =
        "workload,axis,x,threads,implementation,median_ns,min_ns,max_ns,"
        "ratio_to_best_peer,ratio_min,ratio_max,ratio_core_not_shared,rounds_core_not_shared,"
        "ratio_core_shared,rounds_core_shared\n";
    std::string table = "| workload | orvikcrypto | best peer | ratio (min–max over " +
                        std::to_string(rounds) +
                        " rounds) | core not shared | core shared |\n| --- | ---: | --- | --- | --- | --- |\n";

    double bestRate = coreRateGiven;
    for (const auto& [family, rates] : collector.coreRates) {
        for (const auto& [lowest, highest] : rates) bestRate = std::max(bestRate, highest);
    }
    // The median of the ratios of one kind of turn, and how many there were.
    auto ofKind = [&](const std::string& family, const std::vector<double>& ratios, Core kind) {
        const auto it = collector.coreRates.find(family);
        std::vector<double> chosen;
        if (it != collector.coreRates.end() && it->second.size() == ratios.size()) {
            for (std::size_t r = 0; r < ratios.size(); ++r) {
                if (classify(it->second[r].first, it->second[r].second, bestRate) == kind) chosen.push_back(ratios[r]);
            }
        }
        return chosen;
    };
    auto cell = [rounds](const std::vector<double>& chosen) {
        return chosen.empty() ? std::string("–")
                              : format("**%.2f** (%.0f of %.0f rounds)", median(chosen), double(chosen.size()),
                                       double(rounds));
    };

    std::map<std::pair<std::string, int>, std::vector<const Implementation*>> seen;
    for (const auto& [key, values] : collector.times) seen[{key.family, key.threads}];
    for (const std::string& family : workloadOrder) {
        for (const auto& [group, unused] : seen) {
            if (group.first != family) continue;
            const int threads = group.second;
            const Workload& workload = workloads.at(family);
            auto timesOf = [&](const char* name) -> const std::vector<double>* {
                auto it = collector.times.find({family, threads, name});
                return it == collector.times.end() ? nullptr : &it->second;
            };
            const Implementation* best = nullptr;
            double bestMedian = 0;
            for (std::size_t m = 0; m < kImplementationCount; ++m) {
                const auto* t = timesOf(kImplementations[m].name);
                if (!kImplementations[m].isPeer || t == nullptr) continue;
                if (best == nullptr || median(*t) < bestMedian) best = &kImplementations[m], bestMedian = median(*t);
            }
            const std::string row = threads > 1 || workload.axis == "threads"
                                        ? "threads:" + std::to_string(threads) + " " + workload.name
                                        : workload.name;
            const double x = workload.axis == "threads" ? threads : workload.x;
            std::vector<double> ourRatios;
            for (std::size_t m = 0; m < kImplementationCount; ++m) {
                const auto* t = timesOf(kImplementations[m].name);
                if (t == nullptr) continue;
                const Spread time = spreadOf(*t);
                csv += row + "," + workload.axis + "," + format("%g", x) + "," + std::to_string(threads) + "," +
                       kImplementations[m].name + "," + format("%.1f,%.1f,%.1f", time.median, time.low, time.high);
                const auto* b = best ? timesOf(best->name) : nullptr;
                if (b != nullptr && b->size() == t->size()) {
                    std::vector<double> ratios;
                    for (std::size_t r = 0; r < t->size(); ++r) ratios.push_back((*t)[r] / (*b)[r]);
                    const Spread ratio = spreadOf(ratios);
                    csv += format(",%.3f,%.3f,%.3f", ratio.median, ratio.low, ratio.high);
                    for (Core kind : {Core::ours, Core::shared}) {
                        const std::vector<double> chosen = ofKind(family, ratios, kind);
                        csv += chosen.empty() ? std::string(",,") : format(",%.3f,%.0f", median(chosen), double(chosen.size()));
                    }
                    if (m == 0) ourRatios = ratios;
                } else {
                    csv += ",,,,,,,";
                }
                csv += "\n";
            }
            const auto* ours = timesOf(kImplementations[0].name);
            if (ours == nullptr) continue;
            table += "| " + row + " | " + format("%.0f ns", median(*ours)) + " | ";
            if (best != nullptr && !ourRatios.empty()) {
                const Spread ratio = spreadOf(ourRatios);
                table += std::string(best->name) + format(" %.0f ns", bestMedian) + " | " +
                         format("**%.2f** (%.2f–%.2f)", ratio.median, ratio.low, ratio.high) + " | " +
                         cell(ofKind(family, ourRatios, Core::ours)) + " | " +
                         cell(ofKind(family, ourRatios, Core::shared)) + " |\n";
            } else {
                table += "– | – | – | – |\n";
            }
        }
    }
    // Without --core-rate the tags are relative to the best rate of this run,
    // and a run that never had the core to itself would count its shared
    // turns as not shared; the probe's range shows what the run saw.
    if (bestRate > 0) {
        int counts[3] = {0, 0, 0};
        double lowest = bestRate, observed = 0;
        for (const auto& [family, rates] : collector.coreRates) {
            for (const auto& [low, high] : rates) {
                ++counts[static_cast<int>(classify(low, high, bestRate))];
                lowest = std::min(lowest, low);
                observed = std::max(observed, high);
            }
        }
        table += format("\nCore probe: %.1f to %.1f adds/ns (core not shared: %.1f); ", lowest, observed, bestRate) +
                 format("turns on a core not shared %.0f, shared %.0f, unclear %.0f.\n", counts[0], counts[1],
                        counts[2]);
    }
    std::fputs(table.c_str(), stdout);
    if (!csvPath.empty()) std::ofstream(csvPath) << csv;
    if (!markdownPath.empty()) std::ofstream(markdownPath) << table;
}

bool takeFlag(const char* arg, const char* name, std::string& value) {
    const std::size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
    value = arg + n + 1;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string rounds = "7", csvPath, markdownPath, coreRateGiven = "0";
    std::vector<char*> args{argv[0]};
    bool orderGiven = false;
    for (int a = 1; a < argc; ++a) {
        if (takeFlag(argv[a], "--rounds", rounds) || takeFlag(argv[a], "--csv", csvPath) ||
            takeFlag(argv[a], "--markdown", markdownPath) || takeFlag(argv[a], "--core-rate", coreRateGiven)) {
            continue;
        }
        orderGiven |= std::strncmp(argv[a], "--benchmark_enable_random_interleaving", 38) == 0;
        args.push_back(argv[a]);
    }
    static char shuffle[] = "--benchmark_enable_random_interleaving=true";
    if (!orderGiven) args.push_back(shuffle);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
    const int roundCount = std::max(1, std::atoi(rounds.c_str()));

    std::vector<Bytes> textInputs, countedInputs;
    for (std::size_t length : {16, 64, 256}) textInputs.push_back(chooseInput(length, std::uint32_t(length)));
    for (std::size_t length : {1024, 65536, 1048576}) countedInputs.push_back(chooseInput(length, std::uint32_t(length)));
    const Bytes& threadInput = textInputs[1];

    bool agree = true;
    for (std::size_t m = 1; m < kImplementationCount; ++m) {
        for (const auto* inputs : {&textInputs, &countedInputs}) {
            for (const Bytes& input : *inputs) agree &= checkAgreement(kImplementations[m], input);
        }
    }
    if (!agree) return 1;

    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    registerAll(textInputs, countedInputs, threadInput, cores);

    // A --benchmark_filter still narrows what runs; each round then asks
    // for one workload at a time, naming exactly its selected members.
    const std::regex selected(benchmark::GetBenchmarkFilter());
    auto escaped = [](const std::string& text) {
        return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    };
    // Each workload with the filters of its selected members, one apiece.
    std::vector<std::pair<std::string, std::vector<std::string>>> families;
    for (const std::string& family : workloadOrder) {
        std::vector<std::string> filters;
        for (const std::string& implementation : members[family]) {
            if (!std::regex_search(family + "/" + implementation, selected)) continue;
            filters.push_back("^" + escaped(family) + "/" + escaped(implementation) + "(/|$)");
        }
        if (!filters.empty()) families.emplace_back(family, filters);
    }

    Collector collector;
    std::mt19937 order(std::random_device{}());
    for (int round = 1; round <= roundCount; ++round) {
        std::fprintf(stderr, "round %d of %d\n", round, roundCount);
        std::shuffle(families.begin(), families.end(), order);
        for (auto& [family, filters] : families) {
            // The probe runs before, between and after the members, so that
            // a change of phase within the turn shows.
            std::shuffle(filters.begin(), filters.end(), order);
            double lowest = coreRate(), highest = lowest;
            for (const std::string& filter : filters) {
                benchmark::RunSpecifiedBenchmarks(&collector, filter);
                const double rate = coreRate();
                lowest = std::min(lowest, rate);
                highest = std::max(highest, rate);
            }
            collector.coreRates[family].emplace_back(lowest, highest);
        }
    }
    summarise(collector, roundCount, std::atof(coreRateGiven.c_str()), csvPath, markdownPath);
    benchmark::Shutdown();
    return 0;
}
