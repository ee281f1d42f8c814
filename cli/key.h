// SPDX-License-Identifier: MIT
// Where the tool's key comes from.  Never the command line: arguments show
// in process lists and shell history.
#ifndef ORVIKCRYPTO_CLI_KEY_H
#define ORVIKCRYPTO_CLI_KEY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvikcli {

// How stored key bytes are read.  A text key file holds the key as a line:
// the one line end that `echo secret > key` or an editor adds is not part
// of it, so the file gives the key typed at the prompt.
enum class KeyFormat { text, binary, hex };

struct KeyOptions {
    std::string file;         // --key-file, empty when not given
    std::string environment;  // --key-env, empty when not given
    KeyFormat format = KeyFormat::text;
    bool confirm = false;     // a prompt asks twice, so a typo cannot lock data away
};

// Key bytes, wiped when they go.
class Key {
public:
    explicit Key(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    ~Key();
    Key(Key&&) = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

// From the file or the variable named, else from a prompt on the terminal.
// A key file in text form is one line: it loses a UTF-8 byte-order mark at
// its head and one final "\n" or "\r\n", and any other control character
// in it is refused (it is a binary key); a hex key file loses the mark too;
// binary takes every byte.  An environment variable is taken as it stands
// in text and binary form.  Throws Failure for a key that cannot be had or
// is empty, UsageError when no source is named and there is no terminal.
// Messages name where a bad byte is, never the byte.
Key obtainKey(const KeyOptions& options);

// The clear text of one value of the table (--known-value): read as a text
// key file is, and held and wiped as a key is, as it may be a password.
Key readKnownValue(const std::string& path);

// The bytes of environment variable `name`, as the hosts' programs read it,
// into `bytes`; false when it is not set.  On Windows those are the bytes
// GetEnvironmentVariableA gives, and a value that the ANSI code page cannot
// hold exactly (that the system gave as a look-alike or '?') is refused
// with Failure, `where` naming it; elsewhere the bytes as they stand.
bool environmentKey(const std::string& name, const std::string& where, std::vector<std::uint8_t>& bytes);

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_KEY_H
