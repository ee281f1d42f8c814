// SPDX-License-Identifier: MIT
// The records of a table, read in place from a stream of bytes: plain
// lines, or CSV records, which may span lines where a quoted field holds a
// line break.  Memory stays that of the longest record, whatever their
// number.
#ifndef ORVIKCRYPTO_CLI_RECORD_READER_H
#define ORVIKCRYPTO_CLI_RECORD_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "csv.h"

namespace orvikcli {

// Where the bytes come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `capacity` bytes; 0 only at the end.
    virtual std::size_t read(std::uint8_t* buffer, std::size_t capacity) = 0;
};

// A record is held whole while it is transformed; one longer than this,
// its line end left out, is not a value a host keeps but a file that is not
// made of lines.  Records written are held to the same limit, so that
// whatever one run writes, another reads back.
inline constexpr std::size_t kLongestRecord = 16 * 1024 * 1024;

// "16 MiB", for messages.
std::string describeSize(std::size_t bytes);

struct Record {
    const std::uint8_t* text = nullptr;  // without its line end
    std::size_t length = 0;
    const char* end = "";  // "\n", "\r\n", or "" for a last record without one
    std::uint64_t line = 0;  // the number of its first line, from 1
};

class RecordReader {
public:
    // `name` is the input's in messages.  With `csv`, records are read as
    // RFC 4180 writes them, fields ending at `delimiter`, and csv() tells
    // where each record's fields are.
    RecordReader(ByteSource& source, std::string name, bool csv, char delimiter,
                 std::size_t longest = kLongestRecord);

    // The next record; false after the last.  Throws Failure for a record
    // over the limit.
    bool next(Record& record);

    // Backslash-escaped lines (escapes.h): an LF after a backslash is data.
    void setEscaped(bool escaped) { escaped_ = escaped; }
    // Whether the input began with UTF-8's byte-order mark, which is then
    // no part of the first record.
    bool byteOrderMark() const { return byteOrderMark_; }

    // What the last record's CSV reading found.
    const CsvScanner& csv() const { return csv_; }
    // Input bytes read so far.
    std::uint64_t consumed() const { return consumed_; }

private:
    bool findEnd(Record& record);
    void take(Record& record, std::size_t length, std::size_t endLength, const char* end);
    void refill();
    [[noreturn]] void refuseLong() const;
    void readHead();

    ByteSource& source_;
    std::string name_;
    bool csvMode_;
    CsvScanner csv_;
    std::size_t longest_;
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;    // of the record being read
    std::size_t end_ = 0;      // of what was read
    std::size_t scanned_ = 0;  // plain lines: bytes after start_ known to hold no line end
    bool atEnd_ = false;
    bool escaped_ = false;
    bool headRead_ = false;
    bool byteOrderMark_ = false;
    std::uint64_t line_ = 1;  // of the record being read
    std::uint64_t consumed_ = 0;
};

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_RECORD_READER_H
