// SPDX-License-Identifier: MIT
#include "session.h"

#include <algorithm>
#include <cstring>

#include "failure.h"
#include "terminal.h"

namespace orvikcli {

namespace {

// What a terminal shows as text.  A control character (an escape above
// all) can reprogram the terminal, so output holding one is binary.
bool isControl(std::uint8_t c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f; }

}  // namespace

Session::Session(const Options& options)
    : options_(options),
      input_(options.input),
      standardOutputChecked_(options.output == "-" && checkTerminal("standard output", isTerminal(1))),
      key_(obtainKey(options.key)),
      // Decrypted data is a secret until shown otherwise.
      output_(options.output, options.encrypt ? NewFile::shared : NewFile::ownerOnly) {
    if (options.output != "-") checkTerminal(output_.name(), output_.isTerminal());  // -o /dev/tty
}

std::size_t Session::refusedByte(const std::uint8_t* data, std::size_t length) const {
    if (options_.bytes && (!options_.encrypt || options_.allowZeroLoss)) return length;
    const void* zero = std::memchr(data, 0, length);
    return zero == nullptr ? length : static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data);
}

std::string Session::whyRefused() const {
    if (!options_.bytes) {
        return "a text ends at its first zero byte, so text mode refuses one (--bytes transforms every byte, "
               "but see its help for what happens to zeros)";
    }
    // Transformed, a zero becomes its keystream byte k, and k transformed
    // stays k: nothing can tell the two apart again.
    return "encrypt --bytes turns a zero byte into its keystream byte, and decrypting gives that byte back, "
           "never the zero; --allow-zero-loss writes it anyway, as cryptoOrvik() does";
}

bool Session::showsProgress() const {
    // Below this a run takes too short a time for a bar to tell anything.
    constexpr std::int64_t kProgressThreshold = 16 * 1024 * 1024;
    return !options_.noProgress && isTerminal(2) && input_.size() >= kProgressThreshold;
}

void Session::checkForTerminal(const std::uint8_t* data, std::size_t length) const {
    if (guardTerminal_ && std::any_of(data, data + length, isControl)) {
        refuseTerminal("the output is not text (is the key right?)");
    }
}

bool Session::checkTerminal(const std::string& name, bool isTerminal) {
    if (!isTerminal || options_.outFormat != Format::raw || options_.force) return true;
    outputName_ = name;
    // Encrypted bytes, or anything under --bytes, are binary by nature;
    // text that decrypt recovers is checked as it goes.
    if (options_.encrypt || options_.bytes) refuseTerminal("the output is binary");
    guardTerminal_ = true;
    return true;
}

void Session::refuseTerminal(const std::string& why) const {
    throw Failure(outputName_ + ": " + why + " and is not written to a terminal; use -o FILE, "
                  "--out-format hex or base64, or --force");
}

}  // namespace orvikcli
