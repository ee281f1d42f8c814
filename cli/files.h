// The tool's input and output: a named file or the standard streams.
#ifndef ORVIKCRYPTO_CLI_FILES_H
#define ORVIKCRYPTO_CLI_FILES_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvikcli {

// Reads a file, or standard input for "-".
class Input {
public:
    explicit Input(const std::string& path);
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
    int fd_;
    std::string name_;
    std::int64_t size_ = -1;
};

// Writes a file, or standard output for "-".  A regular file is written
// under a temporary name beside it and renamed into place by commit(), so
// a run that fails part way, or is stopped by SIGINT, SIGTERM, SIGHUP or
// SIGQUIT, leaves no cut-off file behind, and the output may even replace
// the input.  An existing file is replaced where it really lives (a symbolic
// link keeps pointing at it), and only if it may be written.
class Output {
public:
    explicit Output(const std::string& path);
    ~Output();  // without commit(), removes the temporary file
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(const void* data, std::size_t length);
    void commit();

    bool isTerminal() const;
    const std::string& name() const { return name_; }

private:
    int fd_;
    std::string name_;
    std::string target_;     // the file commit() renames onto
    std::string temporary_;  // empty when writing straight to fd_
    unsigned mode_ = 0;      // the permissions the finished file gets
};

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_FILES_H
