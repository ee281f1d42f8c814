// SPDX-License-Identifier: MIT
#include "key.h"

#include <cstdlib>
#include <cstring>

#include "cipher/secure_wipe.h"
#include "codec.h"
#include "failure.h"
#include "files.h"
#include "terminal.h"

namespace orvikcli {

namespace {

// Only 256 key bytes ever take part; a file far larger than that is a
// wrong file rather than a long key.
constexpr std::size_t kKeyFileLimit = 64 * 1024;

void wipe(std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty()) orvik::secureWipe(bytes.data(), bytes.size());
}

std::vector<std::uint8_t> readKeyFile(const std::string& path) {
    Input input(path, "key file ", "the key on standard input");
    std::vector<std::uint8_t> bytes(kKeyFileLimit + 1);
    std::size_t have = 0;
    while (have < bytes.size()) {
        const std::size_t got = input.read(bytes.data() + have, bytes.size() - have);
        if (got == 0) break;
        have += got;
    }
    if (have > kKeyFileLimit) {
        wipe(bytes);
        throw Failure(input.name() + ": a key file over 64 KiB is not a key (only 256 bytes take part)");
    }
    bytes.resize(have);
    return bytes;
}

std::vector<std::uint8_t> prompt(bool confirm) {
    std::vector<std::uint8_t> first = readSecretLine("Key: ");
    if (confirm && !first.empty()) {
        std::vector<std::uint8_t> second = readSecretLine("Key again: ");
        const bool same = first == second;
        wipe(second);
        if (!same) {
            wipe(first);
            throw Failure("the prompt: the two keys differ");
        }
    }
    return first;
}

}  // namespace

Key::~Key() { wipe(bytes_); }

Key obtainKey(const KeyOptions& options) {
    std::string where;
    std::vector<std::uint8_t> bytes;
    if (!options.file.empty()) {
        where = options.file == "-" ? "the key on standard input" : "key file " + options.file;
        bytes = readKeyFile(options.file);
        if (options.format == KeyFormat::text && !bytes.empty() && bytes.back() == '\n') {
            bytes.pop_back();
            if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
        }
    } else if (!options.environment.empty()) {
        where = "environment variable " + options.environment;
        const char* value = std::getenv(options.environment.c_str());
        if (value == nullptr) throw Failure(where + " is not set");
        bytes.assign(value, value + std::strlen(value));
    } else if (isTerminal(0)) {
        where = "the key typed at the prompt";
        bytes = prompt(options.confirm);
    } else {
        throw UsageError("no key: give --key-file FILE or --key-env NAME "
                         "(standard input is not a terminal to ask on)");
    }

    if (options.format == KeyFormat::hex) {
        std::vector<std::uint8_t> decoded;
        try {
            Decoder decoder(Format::hex);
            decoder.decode(bytes.data(), bytes.size(), decoded);
            decoder.finish(decoded);
        } catch (const DecodeError& error) {
            wipe(bytes);
            wipe(decoded);
            throw Failure(where + ", offset " + std::to_string(error.offset()) + ": " + error.what());
        }
        wipe(bytes);
        bytes.swap(decoded);
    }
    if (bytes.empty()) throw Failure(where + " is empty; a key needs at least one byte");
    return Key(std::move(bytes));
}

}  // namespace orvikcli
