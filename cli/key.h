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

struct KeyOptions {
    std::string file;         // --key-file
    std::string environment;  // --key-env
    bool hex = false;         // --key-format hex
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

// From the file or the variable named, else from a prompt when standard
// input is a terminal.  Throws Failure for a key that cannot be had or is
// empty, UsageError when no source is named and there is no terminal.
Key obtainKey(const KeyOptions& options);

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_KEY_H
