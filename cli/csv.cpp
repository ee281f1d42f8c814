// SPDX-License-Identifier: MIT
#include "csv.h"

#include <cstring>

#include "describe.h"

namespace orvikcli {

CsvScanner::CsvScanner(char delimiter) : delimiter_(static_cast<std::uint8_t>(delimiter)) {
    special_[delimiter_] = true;
    special_[std::uint8_t{'"'}] = true;
    special_[std::uint8_t{'\n'}] = true;
    special_[std::uint8_t{'\r'}] = true;
}

// Clears everything that belongs to one record and keeps the delimiter and its table. It has to
// run before the next record: scan() resumes from scanned_ and state_, and both survive the end of
// a record.
void CsvScanner::reset() {
    state_ = State::fieldStart;
    scanned_ = 0;
    fieldStart_ = 0;
    fieldQuoted_ = false;
    length_ = 0;
    lineEnd_ = "";
    fields_.clear();
    errorOffset_ = 0;
    error_.clear();
    unclosed_ = false;
    quotes_ = false;
}

// The span is in offsets from the start of the record, and a quoted field keeps its quotes: in
// a,"b" the second field has start 2 and length 3.
void CsvScanner::endField(std::size_t end) {
    FieldSpan field;
    field.start = fieldStart_;
    field.length = end - fieldStart_;
    field.quoted = fieldQuoted_;
    fields_.push_back(field);
    fieldQuoted_ = false;  // the next field's, should the input end before it has a byte
}

void CsvScanner::fault(std::size_t offset, const std::string& what) {
    // The first fault of a record is the one kept.
    if (error_.empty()) {
        errorOffset_ = offset;
        error_ = what;
    }
    state_ = State::bad;
}

// Leaves the line end out of both the last field and length_. For a,b CR LF, newline is 4, so end
// drops to 3 and the last field is the one byte at offset 2.
bool CsvScanner::endRecord(const std::uint8_t* record, std::size_t newline) {
    std::size_t end = newline;
    lineEnd_ = "\n";
    // A CR before the LF is part of the line end.
    const bool crMayEnd = state_ == State::unquotedCr || state_ == State::afterQuoteCr || state_ == State::bad;
    if (crMayEnd && end > 0 && record[end - 1] == '\r') {
        --end;
        lineEnd_ = "\r\n";
    }
    // After a fault the broken field gets no span, so fields_ holds just those that ended before
    // it.
    if (state_ != State::bad) endField(end);
    length_ = end;
    return true;
}

// The count in available runs from the start of the record, not from the last call. Returns true
// at the line feed that ends the record, or false when more bytes are needed, with state_ carrying
// the unfinished field over.
bool CsvScanner::scan(const std::uint8_t* record, std::size_t available) {
    std::size_t p = scanned_;
    while (p < available) {
        const std::uint8_t c = record[p];
        switch (state_) {
            case State::fieldStart:
                fieldQuoted_ = c == '"';
                if (fieldQuoted_) {
                    // Stays set for the rest of the record, where fieldQuoted_ changes with each
                    // field.
                    quotes_ = true;
                    state_ = State::quoted;
                    ++p;
                    continue;
                }
                // The byte is not consumed: it may itself be a delimiter or a line feed, which is
                // how an empty field ends.
                state_ = State::unquoted;
                continue;
            case State::unquoted: {
                // The hot loop of a table: most bytes are plain data.
                while (p < available && !special_[record[p]]) ++p;
                if (p == available) break;
                const std::uint8_t at = record[p];
                if (at == '\n') return endRecord(record, p);
                if (at == '\r') {
                    state_ = State::unquotedCr;
                    ++p;
                    continue;
                }
                if (at == '"') {
                    fault(p, "a '\"' inside a field that does not begin with one; a quoted field is quoted whole");
                    ++p;
                    continue;
                }
                // Only the delimiter is left of the special bytes.
                endField(p);
                fieldStart_ = ++p;
                state_ = State::fieldStart;
                continue;
            }
            case State::unquotedCr:
                if (c == '\n') return endRecord(record, p);
                // RFC 4180 quotes a field that holds one, and a value read
                // back must be written the way it was read.
                fault(p - 1, "a carriage return inside a field that is not quoted");
                continue;
            // Delimiters and line ends in here are data, so a record can span several lines.
            case State::quoted: {
                const void* quote = std::memchr(record + p, '"', available - p);
                if (quote == nullptr) {
                    p = available;
                    break;
                }
                p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(quote) - record) + 1;
                state_ = State::quoteInQuoted;
                continue;
            }
            // Whether the quote closed the field or began a doubled pair depends on the next byte,
            // which may come with a later call.
            case State::quoteInQuoted:
                if (c == '"') {  // a doubled quote: one quote of the value
                    state_ = State::quoted;
                    ++p;
                    continue;
                }
                state_ = State::afterQuote;
                continue;
            case State::afterQuote:
                if (c == delimiter_) {
                    endField(p);
                    fieldStart_ = ++p;
                    state_ = State::fieldStart;
                    continue;
                }
                if (c == '\n') return endRecord(record, p);
                if (c == '\r') {
                    state_ = State::afterQuoteCr;
                    ++p;
                    continue;
                }
                fault(p, describeByte(c) + " after the closing quote of a field");
                ++p;
                continue;
            case State::afterQuoteCr:
                if (c == '\n') return endRecord(record, p);
                fault(p - 1, "a carriage return after the closing quote of a field, not at the line end");
                continue;
            // Quotes no longer count here: the next line feed ends the record, even one that a
            // quoted field would have held.
            case State::bad: {
                const void* newline = std::memchr(record + p, '\n', available - p);
                if (newline == nullptr) {
                    p = available;
                    break;
                }
                return endRecord(record, static_cast<std::size_t>(static_cast<const std::uint8_t*>(newline) - record));
            }
        }
    }
    scanned_ = available;
    return false;
}

// Ends a last record that has no line feed. After a trailing delimiter this adds the empty field
// that follows it, so "a," gives two fields.
void CsvScanner::finish(std::size_t available) {
    if (state_ == State::quoted) {
        fault(fieldStart_, "the quoted field that begins here is never closed: the input ends inside it");
        unclosed_ = true;
    } else if (state_ == State::afterQuoteCr || state_ == State::unquotedCr) {
        fault(available - 1, "a carriage return at the end of the input, with no line feed after it");
    }
    if (state_ != State::bad) endField(available);
    length_ = available;
    lineEnd_ = "";
}

void fieldValue(const std::uint8_t* record, const FieldSpan& field, std::vector<std::uint8_t>& value) {
    value.clear();
    const std::uint8_t* p = record + field.start;
    if (!field.quoted) {
        value.assign(p, p + field.length);
        return;
    }
    const std::uint8_t* end = p + field.length - 1;  // the closing quote
    // Traced on "a""b", six bytes with its quotes: a is copied, then one quote with its twin
    // skipped, then b, giving a"b.
    for (++p; p < end; ++p) {
        value.push_back(*p);
        if (*p == '"') ++p;  // the second of a doubled pair
    }
}

// These are the bytes scan() would not take as data in an unquoted field. An empty value needs no
// quotes.
bool needsQuotes(const char* value, std::size_t length, char delimiter) {
    for (std::size_t n = 0; n < length; ++n) {
        const char c = value[n];
        if (c == delimiter || c == '"' || c == '\r' || c == '\n') return true;
    }
    return false;
}

// Unquoted, the value goes out unchecked, so the caller must know that needsQuotes() is false for
// it. Quoted, an empty value becomes two quotes.
void appendField(std::string& out, const char* value, std::size_t length, bool quoted) {
    if (!quoted) {
        out.append(value, length);
        return;
    }
    out += '"';
    const char* end = value + length;
    while (value < end) {
        const void* quote = std::memchr(value, '"', static_cast<std::size_t>(end - value));
        // Each run is copied up to and including its quote, and the second quote is added after
        // it.
        const char* upTo = quote == nullptr ? end : static_cast<const char*>(quote) + 1;
        out.append(value, static_cast<std::size_t>(upTo - value));
        if (quote != nullptr) out += '"';  // the quote, doubled
        value = upTo;
    }
    out += '"';
}

}  // namespace orvikcli
