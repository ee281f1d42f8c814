// SPDX-License-Identifier: MIT
// Runs the fuzz target over the files named on the command line, without
// libFuzzer: the ordinary build replays the corpus this way, so every seed
// and every input that ever made the fuzzer fail stays a test.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size);

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s INPUT...\n", argv[0]);
        return 2;
    }
    for (int n = 1; n < argc; ++n) {
        std::ifstream file(argv[n], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", argv[n]);
            return 2;
        }
        const std::vector<char> contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
    }
    std::printf("replayed %d inputs\n", argc - 1);
    return 0;
}
