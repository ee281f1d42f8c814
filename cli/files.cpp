// SPDX-License-Identifier: MIT
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "attributes.h"
#include "failure.h"
#include "temporary_guard.h"

namespace orvikcli {

namespace {

constexpr std::size_t kStandardOutputHold = 1024 * 1024;
constexpr char kTemporaryInfix[] = ".orvikcrypto-tmp-";
// A leftover younger than this may belong to a run that has made the file
// and not yet locked it.
constexpr std::time_t kAbandonedAge = 60;

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// `path` with every symbolic link on its last component followed, so that
// the file written is the one the link names, even one that does not exist
// yet (a dangling link is written through, as the shell's > does).
std::string followLinks(const std::string& name, std::string path) {
    for (int hops = 0;; ++hops) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        if (hops == 40) throw systemFailure(name, "cannot open for writing", ELOOP);
        std::vector<char> link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t got = ::readlink(path.c_str(), link.data(), link.size());
        if (got < 0) throw systemFailure(name, "cannot open for writing", errno);
        if (static_cast<std::size_t>(got) == link.size()) continue;  // it grew: read it again
        std::string next(link.data(), static_cast<std::size_t>(got));
        path = next[0] == '/' ? next : directoryOf(path) + "/" + next;
    }
}

// Removes the temporary files of `target` that runs stopped by SIGKILL or
// a crash left behind: no one holds their lock and they have not been
// written for a while.  A live run's file is locked and stays.
void removeAbandoned(const std::string& target) {
    const std::string directory = directoryOf(target);
    const std::size_t slash = target.rfind('/');
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + kTemporaryInfix;
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) return;  // then mkstemp says what is wrong
    const std::time_t now = std::time(nullptr);
    while (const struct dirent* entry = ::readdir(listing)) {
        const std::string leaf = entry->d_name;
        if (leaf.size() != prefix.size() + 6 || leaf.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string path = directory + "/" + leaf;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && now - info.st_mtime >= kAbandonedAge &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.c_str()) == 0) {
            notice("removed " + path + ", which a stopped run left behind");
        }
        ::close(fd);
    }
    ::closedir(listing);
}

// The new file, in the target's directory so that it can take the target's
// place: without a name where the file system allows (nothing is left of
// it however the run ends), else under a temporary name.
// Sets `temporary` to its name, if it has one, and `guardSlot` to its guard.
int createBeside(const std::string& target, const std::string& name, bool exists, std::string& temporary,
                 int& guardSlot) {
    // Linking an unnamed file in goes through /proc; without it there is
    // no way to give the file a name.
    int fd = ::access("/proc/self/fd", X_OK) == 0
                 ? ::open(directoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)
                 : -1;
    if (fd < 0) {
        // Any failure, the file system's lack of unnamed files above all,
        // leaves it to mkstemp, which says what is wrong if anything is.
        std::vector<char> path(target.begin(), target.end());
        const std::string suffix = std::string(kTemporaryInfix) + "XXXXXX";
        path.insert(path.end(), suffix.begin(), suffix.end());
        path.push_back('\0');
        const StopSignalsHeld held;
        fd = ::mkstemp(path.data());
        if (fd < 0) throw systemFailure(name, exists ? "cannot replace" : "cannot create", errno);
        temporary = path.data();
        guardSlot = guardTemporary(temporary);
    }
    // Where locks are not to be had, leftovers are merely never removed.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

// Gives the unnamed file the target's name: straight onto it when the name
// is free, else under a temporary name renamed over it, as linkat() never
// replaces a file.  The stop signals wait meanwhile, so that none can end
// the run with the temporary name in place.
void linkIn(int fd, const std::string& target, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const StopSignalsHeld held;
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
    if (errno != EEXIST) throw systemFailure(name, "cannot create", errno);
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t seed = static_cast<std::uint64_t>(std::time(nullptr)) ^ (static_cast<std::uint64_t>(::getpid()) << 20);
    std::string temporary;
    for (int tries = 0;; ++tries) {
        temporary = target + kTemporaryInfix;
        for (int n = 0; n < 6; ++n) {
            seed = seed * 6364136223846793005U + 1442695040888963407U;
            temporary += letters[(seed >> 33) % (sizeof letters - 1)];
        }
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
        if (errno != EEXIST || tries == 100) throw systemFailure(name, "cannot replace", errno);
    }
    const int guardSlot = guardTemporary(temporary);
    const int renamed = ::rename(temporary.c_str(), target.c_str());
    const int errnum = errno;
    if (renamed != 0) ::unlink(temporary.c_str());
    releaseTemporary(guardSlot);
    if (renamed != 0) throw systemFailure(name, "cannot replace", errnum);
}

}  // namespace

void notice(const std::string& what) {
    const std::string line = "orvikcrypto: " + what + "\n";
    const ssize_t ignored = ::write(2, line.data(), line.size());
    (void)ignored;
}

Failure systemFailure(const std::string& where, const std::string& what, int errnum) {
    std::string message = where + ": " + what;
    if (errnum != 0) message += std::string(": ") + std::strerror(errnum);
    return Failure(message);  // NOLINT(modernize-return-braced-init-list): the constructor is explicit
}

bool namesOneOutput(const std::string& first, const std::string& second) {
    if (first == second) return true;
    if (first == "-" || second == "-") return false;
    std::string one;
    std::string other;
    try {
        one = followLinks(first, first);
        other = followLinks(second, second);
    } catch (const Failure&) {
        return false;  // a loop of links: opening the output says so
    }
    struct stat oneInfo;
    struct stat otherInfo;
    const bool oneExists = ::stat(one.c_str(), &oneInfo) == 0;
    const bool otherExists = ::stat(other.c_str(), &otherInfo) == 0;
    if (oneExists || otherExists) {
        // Devices and pipes are written in place, where two writers are the
        // caller's choice; only a file that is replaced can lose one of them.
        return oneExists && otherExists && S_ISREG(oneInfo.st_mode) && oneInfo.st_dev == otherInfo.st_dev &&
               oneInfo.st_ino == otherInfo.st_ino;
    }
    // Neither is there yet: one name in one directory, however it is spelt.
    const auto leafOf = [](const std::string& path) {
        const std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    };
    if (leafOf(one) != leafOf(other)) return false;
    return ::stat(directoryOf(one).c_str(), &oneInfo) == 0 && ::stat(directoryOf(other).c_str(), &otherInfo) == 0 &&
           oneInfo.st_dev == otherInfo.st_dev && oneInfo.st_ino == otherInfo.st_ino;
}

ClosedStreams occupyClosedStreams() {
    ClosedStreams closed;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() takes the lowest free descriptor, which is this one.
        if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) continue;
        if (fd == 0) closed.input = true;
        if (fd == 1) closed.output = true;
    }
    return closed;
}

Input::Input(const std::string& path, const std::string& what, const std::string& stdinName)
    : name_(path == "-" ? stdinName : what + path) {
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

Output::Output(const std::string& path, NewFile access)
    : name_(path == "-" ? "standard output" : path), flushAt_(kFilePiece) {
    if (path == "-") {
        flushAt_ = kStandardOutputHold;
        buffer_.reserve(flushAt_);
        return;
    }
    buffer_.reserve(flushAt_);
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        // A device or a pipe (-o /dev/null, a fifo, /dev/stdout) is written
        // in place: renaming over it would replace the device with a file.
        // Opened by the name given, as links such as /dev/stdout lead to
        // no path that could be opened in their stead.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) throw systemFailure(name_, "cannot open for writing", errno);
        return;
    }
    target_ = followLinks(name_, path);
    const bool exists = ::stat(target_.c_str(), &info) == 0;
    if (exists) {
        // Renaming onto a read-only file would get round its permissions.
        if (::access(target_.c_str(), W_OK) != 0) throw systemFailure(name_, "cannot open for writing", errno);
        mode_ = info.st_mode & 07777;
    } else if (access == NewFile::ownerOnly) {
        mode_ = 0600;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode_ = 0666U & ~static_cast<unsigned>(mask);
    }
    removeAbandoned(target_);
    fd_ = createBeside(target_, name_, exists, temporary_, guardSlot_);
    unnamed_ = temporary_.empty();
    try {
        // The replacement belongs to whoever the file belonged to: root
        // rewriting a service's file must not take it over.  Someone who may
        // not give a file away is refused here, before any work, rather than
        // made the file's new owner.
        struct stat made;
        if (exists && ::fstat(fd_, &made) == 0 && (made.st_uid != info.st_uid || made.st_gid != info.st_gid) &&
            ::fchown(fd_, info.st_uid, info.st_gid) != 0) {
            const int errnum = errno;
            throw systemFailure(name_, "cannot replace it with a file of the same owner (user " +
                                           std::to_string(info.st_uid) + ", group " + std::to_string(info.st_gid) +
                                           ")", errnum);
        }
        // After the owner: a change of owner drops some attributes (file
        // capabilities) that were just copied.
        if (exists) keepAttributes(target_, fd_, name_);
    } catch (...) {
        discard();
        throw;
    }
}

Output::~Output() {
    if (!target_.empty() && (unnamed_ || !temporary_.empty())) {
        discard();
    } else if (fd_ > 2) {
        ::close(fd_);
    }
}

void Output::discard() {
    ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        releaseTemporary(guardSlot_);
        guardSlot_ = -1;
        temporary_.clear();
    }
    unnamed_ = false;
}

void Output::writeOut(const char* bytes, std::size_t length) {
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
    flush();
    if (!unnamed_ && temporary_.empty()) return;
    // On the disk before it takes the old file's place: a crash just after
    // the rename must find the new contents there, not an empty file.
    if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0 || ::fsync(fd_) != 0) {
        throw systemFailure(name_, "cannot write", errno);
    }
    if (unnamed_) {
        linkIn(fd_, target_, name_);
        unnamed_ = false;
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) throw systemFailure(name_, "cannot write", errno);
    } else {
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) throw systemFailure(name_, "cannot write", errno);
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw systemFailure(name_, "cannot replace", errno);
        releaseTemporary(guardSlot_);
        guardSlot_ = -1;
        temporary_.clear();
    }
    // And the directory, which holds the new name.  A file system that
    // cannot sync a directory says EINVAL, and has nothing to sync.
    const int directory = ::open(directoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        const int synced = ::fsync(directory);
        const int errnum = errno;
        ::close(directory);
        if (synced != 0 && errnum != EINVAL) throw systemFailure(name_, "cannot write its directory", errnum);
    }
}

bool Output::isTerminal() const { return ::isatty(fd_) == 1; }

bool Output::replacedOnCommit() const { return unnamed_ || !temporary_.empty(); }

}  // namespace orvikcli
