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
// right: a plain line that holds a quote anywhere is refused, and stops the
// run, since quoted CSV or TSV read as plain text splits in the wrong
// places; so is a row with another field count than the header's or the
// first row's, unless the table is said to be ragged.  What is written must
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
    // While held, what is written is kept back from its destination, so
    // that a run stopped meanwhile has given it nothing.  Memory need not
    // tell.
    virtual void holdBack(bool /*hold*/) {}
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
    // Decrypted text that holds a control character is the likeliest sign
    // of a wrong key.  controlIn() gives the index of the first one in a
    // transformed record, or `length` when there is none or nothing needs
    // to know; notText() is told where one is ("NAME, line 3, field 2"),
    // and throws Failure to stop the run (always while `checkingKey`) or
    // has the run warn at its end.
    virtual std::size_t controlIn(const std::uint8_t* data, std::size_t length) const = 0;
    virtual void notText(const std::string& where, bool checkingKey) = 0;
};

// What --check-key looks at: the first records that are not empty.  Text
// hardly ever holds a control character, but one key gives every record
// the same keystream, so a wrong key changes each by the same bytes, and on
// short values of few kinds of character (numbers) those can give text in
// all of them: bench/wrong_key_odds.py measures how often.
inline constexpr std::size_t kCheckedRecords = 16;

struct TableJob {
    const Options* options = nullptr;
    const std::uint8_t* key = nullptr;
    std::size_t keyLength = 0;
    RecordRules* rules = nullptr;
    std::string inputName;  // for messages
    // --known-value: the clear text some transformed value must equal;
    // null for none.  While `holdUntilKnown`, both sinks are held back
    // until it is found, and the run stops if kCheckedRecords records that
    // decrypted to something have gone by without it.
    const std::uint8_t* knownValue = nullptr;
    std::size_t knownLength = 0;
    bool holdUntilKnown = false;
    std::size_t longest = kLongestRecord;
    // Called now and then with the input bytes read so far; may be empty.
    std::function<void(std::uint64_t)> progress;
};

struct TableOutcome {
    std::uint64_t records = 0;   // read, a header included
    std::uint64_t rejected = 0;  // written to `rejects` instead, under --keep-going
    bool knownFound = false;     // a value transformed to exactly job.knownValue
};

// Reads `input` to its end and writes the transformed table to `output`.
// Under --keep-going a record that cannot be transformed is written to
// `rejects` instead, as a line of its own: its line number, a tab, why, a
// tab, and the record as it was read, its line end included.  Throws
// Failure for the first such record otherwise, and for what no record can
// be read past (a record over the limit, a quote never closed).
//
// Under --check-key both sinks are held back until kCheckedRecords records
// that decrypted to something have been written: up to then, a record that
// is not text (a control character, or a line break or carriage return
// that a plain line cannot hold) stops the run, --keep-going or not, since
// a wrong key would make every record after it one to reject.  A rejected
// record is not one of those checked.
TableOutcome transformTable(const TableJob& job, ByteSource& input, ByteSink& output, ByteSink* rejects);

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_TABLE_H
