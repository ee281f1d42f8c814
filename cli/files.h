// SPDX-License-Identifier: MIT
// The tool's input and output: a named file or the standard streams.
#ifndef ORVIKCRYPTO_CLI_FILES_H
#define ORVIKCRYPTO_CLI_FILES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvikcli {

// The grain of the tool's input and output: files are read, and written,
// this much at a time, whatever the mode.
inline constexpr std::size_t kFilePiece = 64 * 1024;

// Standard streams that were closed when the tool started, as with
// `orvikcrypto ... <&-`.  Their descriptors are taken by /dev/null at once,
// so that no file the tool opens later (a key file above all) can land on
// descriptor 0 and be read as the data.  Call before anything is opened.
struct ClosedStreams {
    bool input = false;
    bool output = false;
};
ClosedStreams occupyClosedStreams();

// Reads a file, or standard input for "-".
class Input {
public:
    // `what` goes before the path in messages ("key file "); standard input
    // is named `stdinName`.
    explicit Input(const std::string& path, const std::string& what = "",
                   const std::string& stdinName = "standard input");
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Up to `capacity` bytes; 0 only at the end of the input.
    std::size_t read(std::uint8_t* buffer, std::size_t capacity);

    // How it is named in messages: the path, or "standard input".
    const std::string& name() const { return name_; }
    // The size of a regular file; -1 for pipes, terminals and the like.
    std::int64_t size() const { return size_; }

private:
    int fd_ = 0;  // standard input unless a file is named
    std::string name_;
    std::int64_t size_ = -1;
};

// Writes a file, or standard output for "-", through a buffer: output of
// any grain costs a system call per kFilePiece, and standard output is held
// back until 1 MiB is waiting, so that a run over a smaller input that
// fails has written nothing there.
//
// A regular file is written into a new file beside it that has no name
// until commit() links it in, flushed to the disk first, so that a run that
// fails part way or is ended by any signal, SIGKILL included, leaves no
// cut-off file behind, and the output may even replace the input.  Where
// the file system has no unnamed files, the new file is NAME.orvikcrypto-
// tmp-XXXXXX, locked by its writer and removed by a run that fails or is
// ended by a signal it can catch; one that a killed run left (unlocked,
// untouched for a minute) is removed by the next run that writes NAME.
//
// An existing file keeps its permissions, its owner and group, its extended
// attributes and its access control list, and is only replaced if it may be
// written; where one of these cannot be kept, it is refused before any
// work.  A new file gets the permissions `access` says.  A symbolic link is
// followed to the file it names, which is written (or created), and the
// link stays.  Other hard links to a replaced file keep the old contents.
enum class NewFile {
    shared,     // what the umask leaves of read and write for everyone
    ownerOnly,  // read and write for the owner alone, whatever the umask
};

// Whether Outputs for the paths `first` and `second` would write one file,
// so that one would replace what the other wrote: the same path; or, once
// symbolic links on the last component are followed as Output follows
// them, one existing regular file (by device and inode) or, where neither
// exists yet, one name in one directory (the directory by device and
// inode), however the paths spell them (`out`, `./out`, a link to `out`).
// "-" (standard output) is one output with "-" alone.  Devices and pipes,
// written in place, are one output only by the same path.
bool namesOneOutput(const std::string& first, const std::string& second);

class Output {
public:
    explicit Output(const std::string& path, NewFile access = NewFile::shared);
    ~Output();  // without commit(), drops the new file
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(const void* data, std::size_t length);
    // While held, nothing is written out, however much is waiting.
    void holdBack(bool hold) { held_ = hold; }
    // Writes what is buffered and puts a file in place.
    void commit();

    bool isTerminal() const;
    const std::string& name() const { return name_; }
    // Whether nothing reaches the file's name before commit(): false for
    // standard output, devices and pipes, which are written as it goes.
    bool replacedOnCommit() const;

private:
    void discard();
    void flush();
    void writeOut(const char* bytes, std::size_t length);

    int fd_ = 1;  // standard output unless a file is named
    std::string name_;
    std::string target_;     // the file commit() puts in place
    std::string temporary_;  // the new file's name; empty when it has none or fd_ is written in place
    bool unnamed_ = false;   // fd_ is a new file without a name yet
    int guardSlot_ = -1;     // the signal guard of temporary_, -1 for none
    unsigned mode_ = 0;      // the permissions the finished file gets
    std::vector<char> buffer_;
    std::size_t flushAt_;
    bool held_ = false;
};

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_FILES_H
