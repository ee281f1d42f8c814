// SPDX-License-Identifier: MIT
#include "session.h"

#include <cstring>

#include "failure.h"
#include "terminal.h"
#include "wrong_key.h"

namespace orvikcli {

namespace {

// What a terminal shows as text.  A control character (an escape above
// all) can reprogram the terminal, so output holding one is binary.
bool isControl(std::uint8_t c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f; }

// Eight bytes at a time, exactly and with no carry from byte to byte: the
// high bit of each byte of the outcome is set where that byte of `word` is
// below n (n up to 0x80), or equal to c.
constexpr std::uint64_t kOnes = 0x0101010101010101U;
constexpr std::uint64_t kLows = 0x7f7f7f7f7f7f7f7fU;
constexpr std::uint64_t kHighs = 0x8080808080808080U;
constexpr std::uint64_t bytesBelow(std::uint64_t word, std::uint64_t n) {
    return ~(((word & kLows) + (0x80 - n) * kOnes) | word) & kHighs;
}
constexpr std::uint64_t bytesEqual(std::uint64_t word, std::uint64_t c) {
    return bytesBelow(word ^ (c * kOnes), 1);
}

// The first control character in `data`, or `length`.  Every byte of a
// decrypted text passes here, and text has a line end every few dozen
// bytes, so a word is judged whole, line ends and tabs told apart from the
// rest without a branch; only a word that holds a control character is
// looked at byte by byte, for its place.
std::size_t firstControl(const std::uint8_t* data, std::size_t length) {
    std::size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + at, sizeof word);
        const std::uint64_t allowed = bytesEqual(word, '\t') | bytesEqual(word, '\n') | bytesEqual(word, '\r');
        if (((bytesBelow(word, 0x20) & ~allowed) | bytesEqual(word, 0x7f)) != 0) break;
    }
    for (; at < length; ++at) {
        if (isControl(data[at])) return at;
    }
    return length;
}

}  // namespace

Session::Session(const Options& options)
    : options_(options),
      checkText_(!options.encrypt && !options.bytes),
      input_(options.input),
      standardOutputChecked_(options.output == "-" && checkTerminal("standard output", isTerminal(1))),
      // Before the key: a missing file is said before anyone types one.
      known_(options.knownValue.empty() ? Key(std::vector<std::uint8_t>()) : readKnownValue(options.knownValue)),
      key_(obtainKey(options.key)),
      // Decrypted data is a secret until shown otherwise.
      output_(options.output, options.encrypt ? NewFile::shared : NewFile::ownerOnly) {
    if (options.output != "-") checkTerminal(output_.name(), output_.isTerminal());  // -o /dev/tty
}

std::size_t Session::refusedByte(const std::uint8_t* data, std::size_t length) const {
    if (options_.bytes && (!options_.encrypt || options_.allowZeroLoss)) return length;
    // An empty piece (an empty input, a lone hex digit) may come in a buffer
    // never allocated, and memchr may not be handed a null pointer even to
    // look at nothing.
    if (length == 0) return 0;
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

std::size_t Session::controlIn(const std::uint8_t* data, std::size_t length) const {
    if (!checkText_) return length;
    return firstControl(data, length);
}

void Session::notText(const std::string& where, bool checkingKey) {
    const std::string what = where + ": the decrypted text holds a control character, which text does not; ";
    if (guardTerminal_) {
        throw Failure(what + kCheckTheKey + ". It is not written to a terminal (" + outputName_ +
                      "); if the key is right, use -o FILE, --out-format hex or base64, or --force");
    }
    if (checkingKey) throw Failure(what + kCheckTheKey + ". --check-key stopped the run before it wrote anything");
    // One warning is enough, and after it nothing more needs looking at.
    // --check-key looks at the first records alone, and a wrong key can
    // give text there: the warning promises no more than that.
    notTextAt_ = what + kCheckTheKey + " (--check-key stops a run before it writes only if " +
                 (options_.records ? "the first 16 records show this; --known-value FILE makes sure of the key)"
                                   : "the first 4 KiB show this)");
    checkText_ = false;
}

void Session::finish() const {
    if (!notTextAt_.empty()) notice("warning: " + notTextAt_);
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
