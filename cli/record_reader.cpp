// SPDX-License-Identifier: MIT
#include "record_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "escapes.h"
#include "failure.h"
#include "files.h"

namespace orvikcli {

// Cuts a byte stream into records inside one buffer that grows as needed. next() has findEnd()
// look for a line end in the unread bytes, calls refill() while there is none, and take() hands
// the record out and steps past it. A record's text points into that buffer, so it holds only
// until the following next(), which may move or reallocate the bytes.
std::string describeSize(std::size_t bytes) {
    constexpr std::size_t kMiB = 1024 * 1024;
    return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB" : std::to_string(bytes) + " bytes";
}

RecordReader::RecordReader(ByteSource& source, std::string name, bool csv, char delimiter, std::size_t longest)
    : source_(source),
      name_(std::move(name)),
      csvMode_(csv),
      csv_(delimiter),
      longest_(longest),
      // Room for the longest record and a CRLF after it: a record of
      // exactly the limit is not over it.
      buffer_(std::min(kFilePiece, longest + 2)) {}

// Editors and spreadsheets mark UTF-8 with a byte-order mark that is no
// part of any field; a UTF-16 table cannot be read byte by byte at all.
void RecordReader::readHead() {
    headRead_ = true;
    while (end_ < 3 && !atEnd_) refill();
    // Fewer than three bytes are here only if the input ended sooner, so each test checks end_
    // before it looks at a byte.
    const std::uint8_t* head = buffer_.data();
    if (end_ >= 2 && ((head[0] == 0xff && head[1] == 0xfe) || (head[0] == 0xfe && head[1] == 0xff))) {
        throw Failure(name_ + ": the input is UTF-16 (it begins with UTF-16's byte-order mark), which the tool does "
                      "not read; save it as UTF-8 or in the hosts' code page (in PowerShell, Out-File -Encoding utf8 "
                      "or ascii)");
    }
    if (end_ >= 3 && head[0] == 0xef && head[1] == 0xbb && head[2] == 0xbf) {
        byteOrderMark_ = true;
        start_ = 3;
    }
}

bool RecordReader::next(Record& record) {
    if (!headRead_) readHead();
    if (csvMode_) csv_.reset();
    for (;;) {
        if (findEnd(record)) return true;
        if (atEnd_) {
            // Input "a\n" ends here with no further record, while "a\nb" still gives "b", with an
            // empty line end.
            if (start_ == end_) return false;
            const std::size_t length = end_ - start_;
            if (csvMode_) csv_.finish(length);
            if (length > longest_) refuseLong();
            take(record, length, 0, "");
            return true;
        }
        refill();
    }
}

// Looks for the end of the record at start_ in what has been read.
bool RecordReader::findEnd(Record& record) {
    const std::uint8_t* from = buffer_.data() + start_;
    const std::size_t available = end_ - start_;
    if (csvMode_) {
        if (!csv_.scan(from, available)) return false;
        const std::size_t length = csv_.length();
        const std::size_t endLength = csv_.lineEnd()[1] == '\n' ? 2 : 1;
        if (length > longest_) refuseLong();
        take(record, length, endLength, csv_.lineEnd());
        return true;
    }
    // scanned_ counts from start_, so it stays right when refill() moves the bytes, and a long
    // line is not searched again from its beginning.
    const void* newline = std::memchr(from + scanned_, '\n', available - scanned_);
    while (newline != nullptr && escaped_ &&
           escapedAt(from, static_cast<std::size_t>(static_cast<const std::uint8_t*>(newline) - from))) {
        const std::size_t after = static_cast<std::size_t>(static_cast<const std::uint8_t*>(newline) - from) + 1;
        newline = std::memchr(from + after, '\n', available - after);
    }
    if (newline == nullptr) {
        scanned_ = available;
        return false;
    }
    auto length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(newline) - from);
    const char* end = "\n";
    // For "ab\r\n" the LF is at 3; the length drops to 2 and take() steps over 4 bytes.
    if (length > 0 && from[length - 1] == '\r') {
        --length;
        end = "\r\n";
    }
    // The buffer has two bytes more than the limit: with a limit of 10, ten bytes and CRLF pass,
    // but eleven and a lone LF are refused here.
    if (length > longest_) refuseLong();
    take(record, length, end[1] == '\n' ? 2 : 1, end);
    return true;
}

void RecordReader::take(Record& record, std::size_t length, std::size_t endLength, const char* end) {
    record.text = buffer_.data() + start_;
    record.length = length;
    record.end = end;
    record.line = line_;
    line_ += *end != '\0' ? 1 : 0;
    // A CSV record's quoted fields may hold line breaks of their own.
    if ((csvMode_ && csv_.quotes()) || escaped_) {
        line_ += static_cast<std::uint64_t>(std::count(record.text, record.text + length, '\n'));
    }
    start_ += length + endLength;
    scanned_ = 0;
}

void RecordReader::refill() {
    if (start_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    // With the record already moved to the front, a full buffer is all one record. It must grow
    // before the read, since a read with no room would give 0 and pass for the end of input.
    if (end_ == buffer_.size()) {
        if (buffer_.size() >= longest_ + 2) refuseLong();
        buffer_.resize(std::min(2 * buffer_.size(), longest_ + 2));
    }
    const std::size_t got = source_.read(buffer_.data() + end_, buffer_.size() - end_);
    if (got == 0) atEnd_ = true;
    end_ += got;
    consumed_ += got;
}

// Called before take() moves line_ on, so the message names the line where the long record begins.
void RecordReader::refuseLong() const {
    const std::string limit = describeSize(longest_);
    std::string what = name_ + ", line " + std::to_string(line_) + ": ";
    if (csvMode_ && csv_.insideQuotes()) {
        what += "a record over " + limit + ", inside a quoted field (is a quote left open?)";
    } else {
        what += "a line over " + limit + " is not a record (is the input made of lines?)";
    }
    throw Failure(what);
}

}  // namespace orvikcli
