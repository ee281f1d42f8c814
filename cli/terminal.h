// SPDX-License-Identifier: MIT
// What the tool does with a terminal: ask for a key without echo, and show
// progress.
#ifndef ORVIKCRYPTO_CLI_TERMINAL_H
#define ORVIKCRYPTO_CLI_TERMINAL_H

#include <chrono>
#include <cstdint>
#include <vector>

namespace orvikcli {

bool isTerminal(int fd);

// The code page the hosts' texts are in, for the one place where text
// changes form: a Windows console, which shows and reads UTF-16.  Decrypted
// text written there is converted from it, and a key typed at the console's
// prompt is converted to it; 0 is the system's ANSI code page.  Throws
// UsageError for a code page the system does not have.  Terminals elsewhere
// take and give bytes as they are, and there it only records the choice.
void useHostCodePage(unsigned codepage);

// The terminal a key is typed on: standard input when it is one, else the
// controlling terminal, so that data can come down a pipe while the key is
// asked for, as other encryption tools do.  At most one at a time.
class KeyTerminal {
public:
    KeyTerminal();  // looks for one; found() says whether there is one
    ~KeyTerminal();
    KeyTerminal(const KeyTerminal&) = delete;
    KeyTerminal& operator=(const KeyTerminal&) = delete;

    bool found() const { return found_; }

    // Writes `prompt` to the terminal and reads one line from it with echo
    // off; the line ending is not part of the outcome.  Echo comes back also
    // when the read is cut short by a signal.  Reads nothing past the line,
    // so data may follow on standard input.
    std::vector<std::uint8_t> readSecretLine(const char* prompt) const;

private:
    bool found_ = false;
};

// A bar on standard error for inputs of known size, redrawn at most ten
// times a second; the line is cleared again when the bar goes.
// The progress bar's one line on standard error: drawn over itself from
// its start ("\r..."), and cleared, each as the system's terminal or
// console takes it.
void drawProgressLine(const char* line);
void clearProgressLine();

class Progress {
public:
    // Draws nothing unless `enabled`.
    Progress(std::uint64_t total, bool enabled) : total_(total), enabled_(enabled) {}
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(std::uint64_t done);

private:
    std::uint64_t total_;
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_TERMINAL_H
