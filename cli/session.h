// SPDX-License-Identifier: MIT
// What both kinds of run share: the input, the key and the output, opened
// in the order that leaves nothing behind, and the rules every transformed
// byte is held to before it is written.
#ifndef ORVIKCRYPTO_CLI_SESSION_H
#define ORVIKCRYPTO_CLI_SESSION_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "files.h"
#include "key.h"
#include "options.h"

namespace orvikcli {

class Session {
public:
    // Whatever can be refused without the key is refused before anyone is
    // asked to type it; the output file is only made afterwards, so that a
    // prompt left with Ctrl-C leaves no file behind.
    explicit Session(const Options& options);

    Input& input() { return input_; }
    Output& output() { return output_; }
    const Key& key() const { return key_; }
    // --known-value's clear text; empty when none is given.
    const Key& knownValue() const { return known_; }

    // The index of the first byte of `data` that this run may not
    // transform, or `length` when there is none: a zero byte, in text mode
    // (a text ends at its first zero) and for encrypt --bytes unless the
    // loss is accepted.  `data` may be null when `length` is 0.
    std::size_t refusedByte(const std::uint8_t* data, std::size_t length) const;
    // Why it is refused, for a message that has said where.
    std::string whyRefused() const;

    // Decrypted text that holds a control character (other than tab, LF and
    // CR) is the likeliest sign of a wrong key.  controlIn() gives the index
    // of the first one in `data`, or `length` when there is none or nothing
    // needs to know.  notText() is told where one is found ("NAME, line 3"):
    // bound for a terminal, the output is refused, as the terminal would act
    // on it; while `checkingKey`, the run stops; else finish() warns once.
    // Each message names the key as the first thing to check (kCheckTheKey).
    std::size_t controlIn(const std::uint8_t* data, std::size_t length) const;
    void notText(const std::string& where, bool checkingKey);
    // After the output is in place: the warning, if one is due.
    void finish() const;

    // Whether a progress bar is worth drawing for this input.
    bool showsProgress() const;

private:
    bool checkTerminal(const std::string& name, bool isTerminal);
    [[noreturn]] void refuseTerminal(const std::string& why) const;

    const Options& options_;
    std::string outputName_;  // of a terminal being written to
    bool guardTerminal_ = false;
    bool checkText_;          // decrypting a text: whether controlIn() looks
    std::string notTextAt_;   // where the first control character was, for finish()
    Input input_;
    bool standardOutputChecked_;  // the terminal check, placed between the input and the key
    Key known_;
    Key key_;
    Output output_;
};

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_SESSION_H
