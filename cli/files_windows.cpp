// SPDX-License-Identifier: MIT
// Files and standard streams on Windows.  Names are UTF-8 inside the tool
// and reach the system through the wide calls.  An output file is written
// under a temporary name that is marked for deletion from the moment it
// exists: however the process ends, Ctrl+C, Ctrl+Break, a closed console or
// a kill, the system removes it when the last handle goes.  commit() lifts
// the mark, writes the data through to the disk and puts the file in place
// with ReplaceFileW, which keeps the replaced file's ACL and attributes.
#include "files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "failure.h"
#include "stop_events_windows.h"
#include "text_windows.h"

namespace orvikcli {

namespace {

constexpr std::size_t kStandardOutputHold = 1024 * 1024;
constexpr char kTemporaryInfix[] = ".orvikcrypto-tmp-";
// Files the tool reads, or only looks at, stay open to every other use:
// above all to the rename that puts an output in place over its input.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A leftover younger than this may belong to a run that has made the file
// and not yet marked it; FILETIME counts tenths of a microsecond.
constexpr ULONGLONG kAbandonedAge = 60ull * 10000000ull;

// The system's reasons in the C runtime's words, so that messages read as
// they do on other systems ("No such file or directory").
int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_NAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return EPIPE;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        default: return 0;
    }
}

Failure windowsFailure(const std::string& where, const std::string& what, DWORD error) {
    const int errnum = errnoOf(error);
    if (errnum != 0) return systemFailure(where, what, errnum);
    return Failure(where + ": " + what + ": Windows error " + std::to_string(error));
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

bool isDirectory(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Where the folder part of `path` ends, its separator included (either
// kind, after a drive letter too); 0 for a bare name.
std::size_t leafStart(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos) return separator + 1;
    return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

// The full path, with backslashes: ReplaceFileW works out the folder of a
// name by itself, and a relative name or forward slashes confuse some of its
// implementations (Wine's among them).
std::wstring fullPath(const std::wstring& path) {
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
    if (length == 0 || length >= needed) return path;
    full.resize(length);
    return full;
}

// The name the wide file calls get.  Past MAX_PATH the classic calls fail
// unless Windows allows long paths (the manifest asks; the system's setting
// decides), so a long name goes in the \\?\ form, which has no such limit
// but takes neither relative parts nor forward slashes: hence the full path.
// 248 is the shortest limit, CreateDirectoryW's.  Short names stay as typed,
// so that devices (NUL, CON) keep working.
std::wstring systemPath(const std::string& path) {
    constexpr std::size_t kClassicLimit = 248;
    const std::wstring wide = widen(path);
    if (wide.rfind(L"\\\\?\\", 0) == 0) return wide;
    const std::wstring full = fullPath(wide);
    if (full.size() < kClassicLimit) return wide;
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

bool markForDeletion(HANDLE file, bool deleted) {
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Removes the temporary files of `target` that survived their run: only a
// crash of the whole system leaves one, since a live run's file is open
// without sharing (so it cannot be deleted) and marked for deletion.
void removeAbandoned(const std::string& target) {
    const std::string folder = target.substr(0, leafStart(target));
    const std::string prefix = target.substr(folder.size()) + kTemporaryInfix;
    WIN32_FIND_DATAW found;
    const HANDLE listing = ::FindFirstFileW(systemPath(folder + prefix + "*").c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) return;
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    do {
        const std::string leaf = narrow(found.cFileName, std::wcslen(found.cFileName));
        if (leaf.size() != prefix.size() + 6 || leaf.compare(0, prefix.size(), prefix) != 0) continue;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        if (ticks(now) < ticks(found.ftLastWriteTime) + kAbandonedAge) continue;
        const std::string path = folder + leaf;
        if (::DeleteFileW(systemPath(path).c_str())) notice("removed " + path + ", which a stopped run left behind");
    } while (::FindNextFileW(listing, &found));
    ::FindClose(listing);
}

// A security descriptor that lets the user running the tool, and nobody
// else, at a new file: what decrypt makes holds secrets in the clear.  The
// DACL is protected, so the folder's inheritable entries do not widen it.
class OwnerOnly {
public:
    OwnerOnly() {
        HANDLE token;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user_.resize(size);
        const bool known = size != 0 && ::GetTokenInformation(token, TokenUser, user_.data(), size, &size);
        ::CloseHandle(token);
        if (!known) return;
        const PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
        PACL acl = reinterpret_cast<PACL>(acl_.data());
        ready_ = ::InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
                 ::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
                 ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
                 ::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
                 ::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;

    // Null when the descriptor could not be made: then the file is not made either.
    SECURITY_ATTRIBUTES* attributes() { return ready_ ? &attributes_ : nullptr; }

private:
    std::vector<unsigned char> user_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ready_ = false;
};

// Six letters and digits that differ between runs and between tries.
std::string temporarySuffix(unsigned attempt) {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    unsigned long long mix = static_cast<unsigned long long>(counter.QuadPart) ^
                             (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^
                             (attempt * 0x9e3779b97f4a7c15ull);
    std::string suffix;
    for (int n = 0; n < 6; ++n) {
        mix ^= mix >> 29;
        mix *= 0xbf58476d1ce4e5b9ull;
        mix ^= mix >> 32;
        suffix.push_back(kAlphabet[mix % 62]);
    }
    return suffix;
}

// ReplaceFileW keeps the replaced file's ACL, attributes and creation time
// on the replacement; it refuses rather than give the file other ones.
bool replaceKeepingAccess(const std::wstring& replaced, const std::wstring& replacement) {
    return ::ReplaceFileW(replaced.c_str(), replacement.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                          nullptr) != 0;
}

// A stop event during commit(), between the moment the mark is lifted and
// the moment the file is in place, waits for the file to be in place: the
// run then ends with its output complete rather than a temporary file.
std::atomic<bool> committing{false};

void awaitCommit() {
    while (committing.load()) ::Sleep(1);
}

}  // namespace

void notice(const std::string& what) {
    const std::string line = "orvikcrypto: " + what + "\n";
    const HANDLE error = handleOf(2);
    if (isConsole(error)) {
        const std::wstring text = widen("orvikcrypto: " + what + "\r\n");
        DWORD written;
        if (::WriteConsoleW(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) return;
    }
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

Failure systemFailure(const std::string& where, const std::string& what, int errnum) {
    std::string message = where + ": " + what;
    if (errnum != 0) message += std::string(": ") + std::strerror(errnum);
    return Failure(message);
}

namespace {

// The file `path` names, as the volume and the file's index on it; false
// where there is no such file, or it is no file on a disk.
bool identify(const std::string& path, BY_HANDLE_FILE_INFORMATION& identity) {
    const HANDLE file = ::CreateFileW(systemPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &identity) &&
                       (identity.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    ::CloseHandle(file);
    return known;
}

}  // namespace

// As on POSIX: one existing file however it is named (the volume and the
// file index say so, through any spelling, case or 8.3 name), or one full
// path where neither exists yet; Windows compares names without case.
bool namesOneOutput(const std::string& first, const std::string& second) {
    if (first == second) return true;
    if (first == "-" || second == "-") return false;
    BY_HANDLE_FILE_INFORMATION one;
    BY_HANDLE_FILE_INFORMATION other;
    const bool oneExists = identify(first, one);
    const bool otherExists = identify(second, other);
    if (oneExists || otherExists) {
        return oneExists && otherExists && one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
               one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
    }
    const std::wstring oneName = fullPath(widen(first));
    const std::wstring otherName = fullPath(widen(second));
    return ::CompareStringOrdinal(oneName.c_str(), static_cast<int>(oneName.size()), otherName.c_str(),
                                  static_cast<int>(otherName.size()), TRUE) == CSTR_EQUAL;
}

ClosedStreams occupyClosedStreams() {
    ClosedStreams closed;
    for (int fd = 0; fd <= 2; ++fd) {
        // -1: no handle; -2: the C runtime's mark for a stream it was
        // started without (no console, nothing inherited).
        const intptr_t raw = ::_get_osfhandle(fd);
        if (raw != -1 && raw != -2 && raw != 0) continue;
        const int null = ::_wopen(L"NUL", fd == 0 ? _O_RDONLY | _O_BINARY : _O_WRONLY | _O_BINARY);
        if (null < 0) continue;
        if (null != fd) {
            ::_dup2(null, fd);
            ::_close(null);
        }
        if (fd == 0) closed.input = true;
        if (fd == 1) closed.output = true;
    }
    return closed;
}

Input::Input(const std::string& path, const std::string& what, const std::string& stdinName)
    : fd_(0), name_(path == "-" ? stdinName : what + path) {
    if (path != "-") {
        const std::wstring wide = systemPath(path);
        if (isDirectory(wide)) throw systemFailure(name_, "cannot read", EISDIR);
        const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE) throw windowsFailure(name_, "cannot open", ::GetLastError());
        fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
        if (fd_ < 0) {
            ::CloseHandle(file);
            throw systemFailure(name_, "cannot open", errno);
        }
    }
    const HANDLE handle = handleOf(fd_);
    LARGE_INTEGER size;
    if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileSizeEx(handle, &size)) size_ = size.QuadPart;
}

Input::~Input() {
    if (fd_ > 0) ::_close(fd_);
}

std::size_t Input::read(std::uint8_t* buffer, std::size_t capacity) {
    const DWORD asked = capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
    DWORD got = 0;
    if (::ReadFile(handleOf(fd_), buffer, asked, &got, nullptr)) return got;
    const DWORD error = ::GetLastError();
    // The writer of a pipe going away is the end of the input.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    throw windowsFailure(name_, "cannot read", error);
}

Output::Output(const std::string& path, NewFile access)
    : fd_(1), name_(path == "-" ? "standard output" : path), flushAt_(kFilePiece) {
    if (path == "-") {
        flushAt_ = kStandardOutputHold;
        buffer_.reserve(flushAt_);
        return;
    }
    buffer_.reserve(flushAt_);
    target_ = path;
    const std::wstring wide = systemPath(target_);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw systemFailure(name_, "cannot open for writing", EISDIR);
    }
    // Read-only holds even for administrators, and replacing the file
    // would get round it.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throw systemFailure(name_, "cannot open for writing", EACCES);
    }
    // Opened for writing without harm (nothing is truncated), to learn
    // whether its ACL lets this user write it, and what kind of file it is.
    const HANDLE existing = ::CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    const bool exists = existing != INVALID_HANDLE_VALUE;
    if (!exists && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
        throw windowsFailure(name_, "cannot open for writing", ::GetLastError());
    }
    if (exists && ::GetFileType(existing) != FILE_TYPE_DISK) {
        // A device or a pipe (NUL, CON, \\.\pipe\...) is written in place.
        fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(existing), _O_WRONLY | _O_BINARY);
        if (fd_ < 0) {
            ::CloseHandle(existing);
            throw systemFailure(name_, "cannot open for writing", errno);
        }
        return;
    }
    if (exists) ::CloseHandle(existing);
    mode_ = exists ? 1u : 0u;  // here: whether commit() replaces a file or moves into a free name
    removeAbandoned(target_);
    // An existing file keeps its own ACL (ReplaceFileW); a new one that
    // must be its owner's alone is made so from the start.
    OwnerOnly ownerOnly;
    SECURITY_ATTRIBUTES* security = nullptr;
    if (!exists && access == NewFile::ownerOnly) {
        security = ownerOnly.attributes();
        if (security == nullptr) throw windowsFailure(name_, "cannot create it for its owner alone", ::GetLastError());
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    std::string temporary;
    for (unsigned attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = target_ + kTemporaryInfix + temporarySuffix(attempt);
        // No sharing: nobody else opens, renames or deletes it meanwhile.
        file = ::CreateFileW(systemPath(temporary).c_str(), GENERIC_WRITE | DELETE, 0, security, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && (::GetLastError() != ERROR_FILE_EXISTS || attempt == 100)) {
            throw windowsFailure(name_, "cannot create", ::GetLastError());
        }
    }
    // Where the mark cannot be set, only failures the tool sees clean up.
    markForDeletion(file, true);
    fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd_ < 0) {
        ::CloseHandle(file);
        throw systemFailure(name_, "cannot create", errno);
    }
    temporary_ = temporary;
}

Output::~Output() {
    if (!temporary_.empty()) {
        markForDeletion(handleOf(fd_), true);
        ::_close(fd_);
        ::DeleteFileW(systemPath(temporary_).c_str());
    } else if (fd_ > 2) {
        ::_close(fd_);
    }
}

void Output::writeOut(const char* bytes, std::size_t length) {
    const HANDLE handle = handleOf(fd_);
    if (length > 0 && temporary_.empty() && isConsole(handle)) {
        // A console shows characters, not bytes: the text is taken in the
        // hosts' code page.
        if (!writeConsoleText(handle, bytes, length)) throw windowsFailure(name_, "cannot write", ::GetLastError());
        return;
    }
    while (length > 0) {
        const DWORD piece = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
        DWORD put = 0;
        if (!::WriteFile(handle, bytes, piece, &put, nullptr)) {
            throw windowsFailure(name_, "cannot write", ::GetLastError());
        }
        bytes += put;
        length -= put;
    }
}

void Output::commit() {
    flush();
    const HANDLE handle = handleOf(fd_);
    if (temporary_.empty()) {
        if (isConsole(handle) && !flushConsoleText(handle)) {
            throw windowsFailure(name_, "cannot write", ::GetLastError());
        }
        return;
    }
    if (!::FlushFileBuffers(handle)) throw windowsFailure(name_, "cannot write", ::GetLastError());
    committing.store(true);
    const StopEventGuard guard(awaitCommit);
    struct Done {
        ~Done() { committing.store(false); }
    } done;
    const bool unmarked = markForDeletion(handle, false);
    ::_close(fd_);
    fd_ = -1;
    const std::wstring from = fullPath(systemPath(temporary_));
    const std::wstring to = fullPath(systemPath(target_));
    DWORD error = 0;
    if (!unmarked) {
        error = ::GetLastError();
    } else if (mode_ == 0) {
        // A new file: moved into the free name.  Should one have appeared
        // meanwhile, it is replaced like any other.
        if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
            error = ::GetLastError();
            if ((error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) && replaceKeepingAccess(to, from)) {
                error = 0;
            }
        }
    } else if (!replaceKeepingAccess(to, from)) {
        error = ::GetLastError();
    }
    if (error != 0) {
        ::DeleteFileW(from.c_str());
        temporary_.clear();
        throw windowsFailure(name_, "cannot replace", error);
    }
    temporary_.clear();
}

bool Output::isTerminal() const { return isConsole(handleOf(fd_)); }

bool Output::replacedOnCommit() const { return !temporary_.empty(); }

}  // namespace orvikcli
