// SPDX-License-Identifier: MIT
// CSV as RFC 4180 writes it, for tables that spreadsheets and databases
// export: a field in double quotes may hold the delimiter, line breaks and
// quotes, a quote inside written twice.  Anything else that holds a quote
// does not parse and is refused, never guessed at: a quote inside a field
// that does not start with one, anything but the delimiter or the line end
// after a closing quote, and a carriage return in an unquoted field other
// than that of a CRLF line end.
#ifndef ORVIKCRYPTO_CLI_CSV_H
#define ORVIKCRYPTO_CLI_CSV_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvikcli {

// A field as it stands in its record: offsets from the record's first byte,
// the quotes of a quoted field included.
struct FieldSpan {
    std::size_t start = 0;
    std::size_t length = 0;
    bool quoted = false;
};

// Finds where a CSV record ends and where its fields are, in one pass that
// may be cut anywhere: scan() takes the record's bytes as far as they have
// been read and is called again, on the same record grown longer, until it
// finds the end.  The record may move in memory between calls.
class CsvScanner {
public:
    explicit CsvScanner(char delimiter);

    // Starts a new record.
    void reset();

    // Scans record[0, available); true when a line end outside quotes is
    // there, which ends the record: length() is then the record without
    // it, and lineEnd() is "\n" or "\r\n".
    bool scan(const std::uint8_t* record, std::size_t available);
    // Ends a record at the end of the input, with no line end.
    void finish(std::size_t available);

    std::size_t length() const { return length_; }
    const char* lineEnd() const { return lineEnd_; }
    const std::vector<FieldSpan>& fields() const { return fields_; }

    // Whether the record parsed; if not, the offset of the first byte that
    // does not fit and why.  A record that does not parse ends at the first
    // line end after the fault, quoted or not, so that the next record is
    // read afresh.
    bool parsed() const { return error_.empty(); }
    std::size_t errorOffset() const { return errorOffset_; }
    const std::string& error() const { return error_; }

    // Inside a quoted field where the scan stopped (for a message about a
    // record that never ends), and where that field starts.
    bool insideQuotes() const { return state_ == State::quoted || unclosed_; }
    std::size_t fieldStart() const { return fieldStart_; }
    // Whether the input ended inside a quoted field: every line after its
    // opening quote belongs to it, and nothing after can be read right.
    bool unclosed() const { return unclosed_; }
    // Whether the record holds a quoted field, and so perhaps line breaks.
    bool quotes() const { return quotes_; }

private:
    enum class State { fieldStart, unquoted, unquotedCr, quoted, quoteInQuoted, afterQuote, afterQuoteCr, bad };

    void endField(std::size_t end);
    void fault(std::size_t offset, const std::string& what);
    bool endRecord(const std::uint8_t* record, std::size_t newline);

    std::uint8_t delimiter_;
    bool special_[256] = {};  // the bytes that end a run of plain data in an unquoted field
    State state_ = State::fieldStart;
    std::size_t scanned_ = 0;
    std::size_t fieldStart_ = 0;
    bool fieldQuoted_ = false;
    std::size_t length_ = 0;
    const char* lineEnd_ = "";
    std::vector<FieldSpan> fields_;
    std::size_t errorOffset_ = 0;
    std::string error_;
    bool unclosed_ = false;
    bool quotes_ = false;
};

// The value of a field: a quoted field without its quotes and with each
// doubled quote read as one; an unquoted field as it stands.
void fieldValue(const std::uint8_t* record, const FieldSpan& field, std::vector<std::uint8_t>& value);

// Whether a value must be quoted to read back as itself.
bool needsQuotes(const char* value, std::size_t length, char delimiter);

// Appends `value` as a field: as it stands, or quoted with its quotes
// doubled.  A value that needsQuotes() must be quoted.
void appendField(std::string& out, const char* value, std::size_t length, bool quoted);

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_CSV_H
