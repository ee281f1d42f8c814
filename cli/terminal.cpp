// SPDX-License-Identifier: MIT
#include "terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cipher/secure_wipe.h"
#include "failure.h"
#include "key.h"
#include "stop_signals.h"

namespace orvikcli {

namespace {

// The terminal a key is asked on and the settings to restore; a signal
// handler can only reach them here.
int keyTerminal = -1;  // 0, or the controlling terminal opened for the key
struct termios savedSettings;
volatile sig_atomic_t echoOff = 0;

void restoreEcho() {
    if (echoOff != 0) {
        ::tcsetattr(keyTerminal, TCSAFLUSH, &savedSettings);
        echoOff = 0;
    }
}

extern "C" void restoreAndRaise(int signal) {
    restoreEcho();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void writeStderr(const char* text) {
    const ssize_t ignored = ::write(2, text, std::strlen(text));
    (void)ignored;
}

// The prompt goes to the terminal the key is read from, so that it shows
// also when standard error is sent elsewhere; a terminal opened for reading
// only leaves standard error.
void writeTerminal(const char* text) {
    if (::write(keyTerminal, text, std::strlen(text)) < 0) writeStderr(text);
}

}  // namespace

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

void useHostCodePage(unsigned /*codepage*/) {}

KeyTerminal::KeyTerminal() {
    if (::isatty(0) == 1) {
        keyTerminal = 0;
    } else {
        keyTerminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    found_ = keyTerminal >= 0;
}

KeyTerminal::~KeyTerminal() {
    if (keyTerminal > 0) ::close(keyTerminal);
    keyTerminal = -1;
}

// A member although it reads no member: a line is read only from the
// terminal that constructing this object opened.
std::vector<std::uint8_t> KeyTerminal::readSecretLine(const char* prompt) const {  // NOLINT(readability-convert-member-functions-to-static)
    if (::tcgetattr(keyTerminal, &savedSettings) != 0) {
        throw systemFailure("the terminal", "cannot set up the terminal", errno);
    }
    struct sigaction action {};
    action.sa_handler = restoreAndRaise;
    struct sigaction previous[kStopSignalCount];
    for (std::size_t n = 0; n < kStopSignalCount; ++n) {
        ::sigaction(kStopSignals[n], &action, &previous[n]);
    }
    struct termios quiet = savedSettings;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
    echoOff = 1;
    ::tcsetattr(keyTerminal, TCSAFLUSH, &quiet);
    writeTerminal(prompt);

    // One byte at a time: anything after the newline belongs to the data.
    // The room is reserved up front because a vector that grows frees its
    // old storage unwiped, and here that storage holds the key typed so far.
    constexpr std::size_t kLongestTypedKey = 4096;
    std::vector<std::uint8_t> line;
    line.reserve(kLongestTypedKey);
    int errnum = 0;
    bool ended = false;
    bool tooLong = false;
    for (;;) {
        std::uint8_t c = 0;
        const ssize_t got = ::read(keyTerminal, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) errnum = errno;
        if (got <= 0) break;
        if (c == '\n') {
            ended = true;
            break;
        }
        if (line.size() == kLongestTypedKey) {
            tooLong = true;
            break;
        }
        line.push_back(c);
    }
    restoreEcho();
    for (std::size_t n = 0; n < kStopSignalCount; ++n) {
        ::sigaction(kStopSignals[n], &previous[n], nullptr);
    }
    writeTerminal("\n");
    if (errnum != 0) throw systemFailure("the terminal", "cannot read the key", errnum);
    if (tooLong) {
        orvik::secureWipe(line.data(), line.size());
        throw Failure("the prompt: a typed key may hold at most 4096 bytes");
    }
    if (!ended && line.empty()) throw Failure("the prompt: no key was entered");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void drawProgressLine(const char* line) { writeStderr(line); }

void clearProgressLine() { writeStderr("\r\033[K"); }

// The environment holds bytes here, which is what the hosts read too.
bool environmentKey(const std::string& name, const std::string& /*where*/, std::vector<std::uint8_t>& bytes) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return false;
    bytes.assign(value, value + std::strlen(value));
    return true;
}

}  // namespace orvikcli
