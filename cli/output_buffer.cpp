// SPDX-License-Identifier: MIT
// Output's buffering, the same on every system; each system's files.cpp
// gives writeOut(), which hands the bytes to the file.
#include <cstddef>

#include "files.h"

namespace orvikcli {

void Output::write(const void* data, std::size_t length) {
    const char* bytes = static_cast<const char*>(data);
    if (held_ || buffer_.size() + length < flushAt_) {
        buffer_.insert(buffer_.end(), bytes, bytes + length);
        return;
    }
    // What is held goes first, then what comes: a large piece is written
    // from where it lies, a small one waits for more.
    flush();
    if (length >= flushAt_) {
        writeOut(bytes, length);
    } else {
        buffer_.insert(buffer_.end(), bytes, bytes + length);
    }
}

void Output::flush() {
    writeOut(buffer_.data(), buffer_.size());
    buffer_.clear();
}

}  // namespace orvikcli
