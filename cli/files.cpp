#include "files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "failure.h"
#include "stop_signals.h"

namespace orvikcli {

namespace {

// The temporary file being written, where a signal handler can reach it: a
// run stopped by Ctrl-C must not leave it behind either.
char pendingTemporary[4096];
volatile sig_atomic_t havePendingTemporary = 0;
struct sigaction previousActions[kStopSignalCount];

extern "C" void removeTemporaryAndRaise(int signal) {
    if (havePendingTemporary) ::unlink(pendingTemporary);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void guardTemporary(const std::string& path) {
    if (path.size() >= sizeof pendingTemporary) return;  // then only failures clean up
    std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
    havePendingTemporary = 1;
    struct sigaction action {};
    action.sa_handler = removeTemporaryAndRaise;
    for (std::size_t n = 0; n < kStopSignalCount; ++n) {
        ::sigaction(kStopSignals[n], &action, &previousActions[n]);
        // A signal the caller ignores (nohup) stays ignored.
        if (previousActions[n].sa_handler == SIG_IGN) ::sigaction(kStopSignals[n], &previousActions[n], nullptr);
    }
}

// Holds the stop signals back while the temporary file comes into being and
// its path reaches the handler: one delivered in between would end the run
// by its default action and leave the file behind.  A signal that arrives
// meanwhile is delivered when the block ends, to the handler.
class StopSignalsHeld {
public:
    StopSignalsHeld() {
        sigset_t stops;
        ::sigemptyset(&stops);
        for (int stop : kStopSignals) ::sigaddset(&stops, stop);
        ::sigprocmask(SIG_BLOCK, &stops, &previous_);
    }
    ~StopSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

void releaseTemporary() {
    if (!havePendingTemporary) return;
    for (std::size_t n = 0; n < kStopSignalCount; ++n) ::sigaction(kStopSignals[n], &previousActions[n], nullptr);
    havePendingTemporary = 0;
}

}  // namespace

Failure systemFailure(const std::string& where, const std::string& what, int errnum) {
    std::string message = where + ": " + what;
    if (errnum != 0) message += std::string(": ") + std::strerror(errnum);
    return Failure(message);
}

Input::Input(const std::string& path) : fd_(0), name_(path == "-" ? "standard input" : path) {
    if (path != "-") {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw systemFailure(name_, "cannot open", errno);
    }
    struct stat info;
    if (::fstat(fd_, &info) == 0) {
        if (S_ISDIR(info.st_mode)) throw systemFailure(name_, "cannot read", EISDIR);
        if (S_ISREG(info.st_mode)) size_ = info.st_size;
    }
}

Input::~Input() {
    if (fd_ > 0) ::close(fd_);
}

std::size_t Input::read(std::uint8_t* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, capacity);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw systemFailure(name_, "cannot read", errno);
    }
}

Output::Output(const std::string& path) : fd_(1), name_(path == "-" ? "standard output" : path) {
    if (path == "-") return;
    struct stat info;
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        // A device or a pipe (-o /dev/null, a fifo) is written in place:
        // renaming over it would replace the device with a file.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) throw systemFailure(name_, "cannot open for writing", errno);
        return;
    }
    target_ = path;
    if (exists) {
        // Renaming onto a symbolic link would replace the link, not the
        // file it names; renaming onto a read-only file would get round its
        // permissions.  Resolve the one, refuse the other.
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) throw systemFailure(name_, "cannot open for writing", errno);
        target_ = real;
        std::free(real);
        if (::access(target_.c_str(), W_OK) != 0) throw systemFailure(name_, "cannot open for writing", errno);
        mode_ = info.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode_ = 0666u & ~static_cast<unsigned>(mask);
    }
    std::vector<char> name(target_.begin(), target_.end());
    const char suffix[] = ".tmp-XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    const StopSignalsHeld held;
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) throw systemFailure(name_, "cannot create", errno);
    temporary_ = name.data();
    guardTemporary(temporary_);
}

Output::~Output() {
    if (!temporary_.empty()) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
        releaseTemporary();
    } else if (fd_ > 2) {
        ::close(fd_);
    }
}

void Output::write(const void* data, std::size_t length) {
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t put = ::write(fd_, bytes, length);
        if (put < 0) {
            if (errno == EINTR) continue;
            throw systemFailure(name_, "cannot write", errno);
        }
        bytes += put;
        length -= static_cast<std::size_t>(put);
    }
}

void Output::commit() {
    if (temporary_.empty()) return;
    if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0 || ::close(fd_) != 0) {
        throw systemFailure(name_, "cannot write", errno);
    }
    fd_ = -1;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int errnum = errno;
        ::unlink(temporary_.c_str());
        releaseTemporary();
        temporary_.clear();
        throw systemFailure(name_, "cannot replace", errnum);
    }
    releaseTemporary();
    temporary_.clear();
}

bool Output::isTerminal() const { return ::isatty(fd_) == 1; }

}  // namespace orvikcli
