// SPDX-License-Identifier: MIT
// A table's records transformed, from bytes read to bytes written, with no
// file, terminal or key prompt in sight: records.cpp gives it those, and
// the fuzz target gives it memory.
//
// Each record (a line, or with --csv a CSV record) or each chosen field of
// it is transformed with a keystream started afresh, exactly as one
// crypto() call on it gives (one cryptoOrvik() call under --bytes).  Every
// other byte of the record, its line end included, is written as it was
// read.  Nothing is transformed from a record that has not been read
// right: a plain field up to the last chosen one that holds a quote, in a
// table whose fields end at anything but a tab, is refused, since quoted
// CSV read as plain text splits in the wrong places.  What is written must
// read back as the same record, or it is refused too.
#ifndef ORVIKCRYPTO_CLI_TABLE_H
#define ORVIKCRYPTO_CLI_TABLE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "options.h"
#include "record_reader.h"

namespace orvikcli {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(const void* data, std::size_t length) = 0;
};

// The rules of the run every transformed record is held to, which depend
// on more than the table: see Session.
class RecordRules {
public:
    virtual ~RecordRules() = default;
    // The index of the first byte of `data` that may not be transformed, or
    // `length`; and why, for a message that says where.
    virtual std::size_t refusedByte(const std::uint8_t* data, std::size_t length) const = 0;
    virtual std::string whyRefused() const = 0;
    // Throws Failure for transformed bytes that may not be written.
    virtual void checkTransformed(const std::uint8_t* data, std::size_t length) const = 0;
};

struct TableJob {
    const Options* options = nullptr;
    const std::uint8_t* key = nullptr;
    std::size_t keyLength = 0;
    const RecordRules* rules = nullptr;
    std::string inputName;  // for messages
    std::size_t longest = kLongestRecord;
    // Called now and then with the input bytes read so far; may be empty.
    std::function<void(std::uint64_t)> progress;
};

struct TableOutcome {
    std::uint64_t records = 0;   // read, a header included
    std::uint64_t rejected = 0;  // written to `rejects` instead, under --keep-going
};

// Reads `input` to its end and writes the transformed table to `output`.
// Under --keep-going a record that cannot be transformed is written to
// `rejects` instead, as a line of its own: its line number, a tab, why, a
// tab, and the record as it was read, its line end included.  Throws
// Failure for the first such record otherwise, and for what no record can
// be read past (a record over the limit, a quote never closed).
TableOutcome transformTable(const TableJob& job, ByteSource& input, ByteSink& output, ByteSink* rejects);

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_TABLE_H
