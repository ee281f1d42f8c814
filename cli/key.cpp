// SPDX-License-Identifier: MIT
#include "key.h"

#include <algorithm>
#include <cctype>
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

// What editors put at the head of a UTF-8 file (Notepad does); nobody
// means it as part of a key typed into that editor.
constexpr std::uint8_t kByteOrderMark[] = {0xef, 0xbb, 0xbf};

void wipe(std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty()) orvik::secureWipe(bytes.data(), bytes.size());
}

// A line of text holds none of these: a key file that does is a binary key
// read as text, which would quietly lose a last byte that happens to be a
// line end.
bool isLineControl(std::uint8_t c) { return c < 0x20 || c == 0x7f; }

// Drops a byte-order mark from the head of a key file read as text or
// hex; returns how many bytes went, so that offsets still count the file.
std::size_t dropByteOrderMark(std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < sizeof kByteOrderMark ||
        !std::equal(std::begin(kByteOrderMark), std::end(kByteOrderMark), bytes.begin())) {
        return 0;
    }
    bytes.erase(bytes.begin(), bytes.begin() + sizeof kByteOrderMark);
    return sizeof kByteOrderMark;
}

// PowerShell 5.1's > and Notepad's "Unicode" write UTF-16, whose marks
// are these; read as text, such a key would be its code units' bytes.
bool startsUtf16(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));
}

// One line of text less its one final line end; anything else with a
// control character in it is refused, at its offset (never its value: it
// is a key byte).
// `noun` is what the line is ("key", "value").
void takeTextLine(std::vector<std::uint8_t>& bytes, std::size_t lead, const std::string& where,
                  const std::string& noun = "key") {
    if (lead == 0 && startsUtf16(bytes)) {
        wipe(bytes);
        throw Failure(where + ": UTF-16 text (it starts with UTF-16's byte-order mark, as PowerShell 5.1's > "
                      "writes), which is not the " + noun + " the hosts' programs hold; write the " + noun +
                      " in the hosts' code page, e.g. with Set-Content -NoNewline -Encoding Default" +
                      (noun == "key" ? ", or type it at the prompt" : ""));
    }
    bool lineEnd = false;
    if (!bytes.empty() && bytes.back() == '\n') {
        lineEnd = true;
        bytes.pop_back();
        if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    }
    const auto control = std::find_if(bytes.begin(), bytes.end(), isLineControl);
    if (control == bytes.end()) {
        // cmd's `echo secret > key` writes "secret " with the space: the key
        // is taken as the file holds it, but the space was likely not meant.
        if (lineEnd && !bytes.empty() && bytes.back() == ' ') {
            notice("warning: " + where + " ends its line with a space, which is part of the " + noun +
                   " as read (cmd's echo writes one before >; 'echo secret> key' or Set-Content -NoNewline writes "
                   "none)");
        }
        return;
    }
    const std::size_t offset = lead + static_cast<std::size_t>(control - bytes.begin());
    wipe(bytes);
    if (noun != "key") {
        throw Failure(where + ", offset " + std::to_string(offset) + ": a control character; the file holds the " +
                      noun + " as one line of text, less its line end");
    }
    throw Failure(where + ", offset " + std::to_string(offset) +
                  ": a control character, which a text key does not hold (--key-format text, the default, "
                  "takes one line less its line end); for a key file whose every byte is key, give "
                  "--key-format binary");
}

// Hex digits to key bytes.  Errors say where, never what: the characters
// around a typo are key digits.
void decodeHex(std::vector<std::uint8_t>& bytes, std::size_t lead, const std::string& where) {
    std::vector<std::uint8_t> decoded;
    try {
        Decoder decoder(Format::hex);
        decoder.decode(bytes.data(), bytes.size(), decoded);
        decoder.finish(decoded);
    } catch (const DecodeError& error) {
        const auto offset = static_cast<std::size_t>(error.offset());
        const bool digit = offset < bytes.size() && std::isxdigit(bytes[offset]) != 0;
        wipe(bytes);
        wipe(decoded);
        throw Failure(where + ", offset " + std::to_string(lead + offset) + ": " +
                      (digit ? "an odd number of hex digits, the last of them here"
                             : "not a hex digit (--key-format hex takes hex digits and white space)"));
    }
    wipe(bytes);
    bytes.swap(decoded);
}

std::vector<std::uint8_t> readKeyFile(const std::string& path, const char* what = "key file ",
                                      const char* stdinName = "the key on standard input") {
    Input input(path, what, stdinName);
    std::vector<std::uint8_t> bytes(kKeyFileLimit + 1);
    std::size_t have = 0;
    while (have < bytes.size()) {
        const std::size_t got = input.read(bytes.data() + have, bytes.size() - have);
        if (got == 0) break;
        have += got;
    }
    if (have > kKeyFileLimit) {
        wipe(bytes);
        throw Failure(input.name() + ": a file over 64 KiB is no key or value of one line (only 256 key bytes "
                      "take part)");
    }
    bytes.resize(have);
    return bytes;
}

std::vector<std::uint8_t> prompt(const KeyTerminal& terminal, bool confirm) {
    std::vector<std::uint8_t> first = terminal.readSecretLine("Key: ");
    if (confirm && !first.empty()) {
        std::vector<std::uint8_t> second = terminal.readSecretLine("Key again: ");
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
    std::size_t lead = 0;  // bytes before the key's own in the file
    if (!options.file.empty()) {
        where = options.file == "-" ? "the key on standard input" : "key file " + options.file;
        bytes = readKeyFile(options.file);
        if (options.format != KeyFormat::binary) lead = dropByteOrderMark(bytes);
        if (options.format == KeyFormat::text) takeTextLine(bytes, lead, where);
    } else if (!options.environment.empty()) {
        where = "environment variable " + options.environment;
        if (!environmentKey(options.environment, where, bytes)) throw Failure(where + " is not set");
    } else {
        const KeyTerminal terminal;
        if (!terminal.found()) {
            throw UsageError("no key given, and no terminal to ask for one on: name it with --key-file FILE "
                             "or --key-env NAME");
        }
        where = "the key typed at the prompt";
        bytes = prompt(terminal, options.confirm);
    }

    if (options.format == KeyFormat::hex) decodeHex(bytes, lead, where);
    if (bytes.empty()) throw Failure(where + " is empty; a key needs at least one byte");
    return Key(std::move(bytes));
}

Key readKnownValue(const std::string& path) {
    const std::string where = path == "-" ? "the known value on standard input" : "--known-value file " + path;
    std::vector<std::uint8_t> bytes = readKeyFile(path, "--known-value file ", "the known value on standard input");
    const std::size_t lead = dropByteOrderMark(bytes);
    takeTextLine(bytes, lead, where, "value");
    if (bytes.empty()) throw Failure(where + " is empty; an empty value is never decrypted, so it proves nothing");
    return Key(std::move(bytes));
}

}  // namespace orvikcli
