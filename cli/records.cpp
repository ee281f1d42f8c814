// SPDX-License-Identifier: MIT
#include "records.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cipher/schedule_key.h"
#include "cipher/transform_message.h"
#include "failure.h"
#include "session.h"
#include "terminal.h"

namespace orvikcli {

namespace {

// A line is held whole while it is transformed; one longer than this is
// not a record a host keeps but a file that is not made of lines.
constexpr std::size_t kLongestLine = 16 * 1024 * 1024;

struct Line {
    const std::uint8_t* text = nullptr;  // without its end
    std::size_t length = 0;
    const char* end = "";  // "\n", "\r\n", or "" for a last line without one
    std::uint64_t number = 0;  // from 1
};

// Cuts the input into lines in place, in a buffer that grows only for a
// line longer than it.
class LineReader {
public:
    explicit LineReader(Input& input) : input_(input), buffer_(kReadPiece) {}

    // The next line; false after the last.
    bool next(Line& line) {
        for (;;) {
            std::uint8_t* from = buffer_.data() + start_;
            const void* newline = std::memchr(from + scanned_, '\n', end_ - start_ - scanned_);
            if (newline != nullptr) {
                std::size_t length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(newline) - from);
                start_ += length + 1;
                scanned_ = 0;
                line.end = "\n";
                if (length > 0 && from[length - 1] == '\r') {
                    --length;
                    line.end = "\r\n";
                }
                return take(line, from, length);
            }
            scanned_ = end_ - start_;
            if (atEnd_) {
                if (start_ == end_) return false;
                const std::size_t length = end_ - start_;
                start_ = end_;
                scanned_ = 0;
                line.end = "";
                return take(line, from, length);
            }
            refill();
        }
    }

    std::uint64_t consumed() const { return consumed_; }

private:
    bool take(Line& line, const std::uint8_t* text, std::size_t length) {
        line.text = text;
        line.length = length;
        line.number = ++number_;
        return true;
    }

    void refill() {
        if (start_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
        }
        if (end_ == buffer_.size()) {
            if (buffer_.size() >= kLongestLine) {
                throw Failure(input_.name() + ", line " + std::to_string(number_ + 1) +
                              ": a line over 16 MiB is not a record (is the input made of lines?)");
            }
            buffer_.resize(std::min(2 * buffer_.size(), kLongestLine));
        }
        const std::size_t got = input_.read(buffer_.data() + end_, buffer_.size() - end_);
        if (got == 0) atEnd_ = true;
        end_ += got;
        consumed_ += got;
    }

    Input& input_;
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;    // of the unread part
    std::size_t end_ = 0;      // of what was read
    std::size_t scanned_ = 0;  // bytes after start_ known to hold no line end
    bool atEnd_ = false;
    std::uint64_t number_ = 0;
    std::uint64_t consumed_ = 0;
};

// As messages show it: never a control character, which the terminal would act on.
std::string describeDelimiter(char delimiter) {
    if (delimiter == '\t') return "tab";
    const auto code = static_cast<unsigned char>(delimiter);
    if (code < 0x21 || code > 0x7e) {
        const char digits[] = "0123456789abcdef";
        return std::string("0x") + digits[code >> 4] + digits[code & 15];
    }
    return std::string("'") + delimiter + "'";
}

class RecordRun {
public:
    explicit RecordRun(const Options& options) : options_(options) {}

    void execute() {
        Session session(options_);
        Input& input = session.input();
        Progress progress(static_cast<std::uint64_t>(std::max<std::int64_t>(input.size(), 0)),
                          session.showsProgress());
        LineReader lines(input);
        Line line;
        while (lines.next(line)) {
            const std::uint8_t* field = line.text;
            std::size_t fieldLength = line.length;
            if (options_.field != 0) findField(session, line, field, fieldLength);
            const std::size_t column = static_cast<std::size_t>(field - line.text) + 1;

            decode(session, line, field, fieldLength, column);
            const std::size_t refused = session.refusedByte(decoded_.data(), decoded_.size());
            if (refused != decoded_.size()) {
                if (options_.inFormat == Format::raw) {
                    fail(session, line, "a zero byte; " + session.whyRefused(), column + refused);
                }
                fail(session, line, "a zero byte at offset " + std::to_string(refused) + " of the decoded record; " +
                                        session.whyRefused());
            }
            // A fresh generator per record: the keystream of every record
            // starts where crypto()'s does.  obtainKey has refused an empty
            // key already.
            orvik::transformMessage(decoded_.data(), decoded_.size(),
                                    *orvik::ScheduleKey::of(session.key().data(), session.key().size()),
                                    decoded_.data());
            session.checkForTerminal(decoded_.data(), decoded_.size());

            written_.assign(reinterpret_cast<const char*>(line.text), column - 1);
            encode();
            checkLineFormat(session, line, column - 1, field + fieldLength == line.text + line.length);
            written_.append(reinterpret_cast<const char*>(field + fieldLength),
                            static_cast<std::size_t>(line.text + line.length - (field + fieldLength)));
            written_.append(line.end);
            session.output().write(written_.data(), written_.size());
            if ((line.number & 4095) == 0) progress.update(lines.consumed());
        }
        session.output().commit();
    }

private:
    void findField(Session& session, const Line& line, const std::uint8_t*& field, std::size_t& length) const {
        const std::uint8_t* end = line.text + line.length;
        for (std::size_t n = 1; n < options_.field; ++n) {
            const void* delimiter = std::memchr(field, options_.delimiter, static_cast<std::size_t>(end - field));
            if (delimiter == nullptr) {
                fail(session, line, "the line has " + std::to_string(n) + (n == 1 ? " field" : " fields") +
                                        ", not " + std::to_string(options_.field) + " (fields end at " +
                                        describeDelimiter(options_.delimiter) + ")");
            }
            field = static_cast<const std::uint8_t*>(delimiter) + 1;
        }
        const void* delimiter = std::memchr(field, options_.delimiter, static_cast<std::size_t>(end - field));
        length = static_cast<std::size_t>((delimiter == nullptr ? end : static_cast<const std::uint8_t*>(delimiter)) -
                                          field);
    }

    void decode(Session& session, const Line& line, const std::uint8_t* field, std::size_t length,
                std::size_t column) {
        decoded_.clear();
        if (options_.inFormat == Format::raw) {
            decoded_.insert(decoded_.end(), field, field + length);
            return;
        }
        try {
            Decoder decoder(options_.inFormat);
            decoder.decode(field, length, decoded_);
            decoder.finish(decoded_);
        } catch (const DecodeError& error) {
            fail(session, line, error.what() + std::string(" (records are read as ") +
                                    formatName(options_.inFormat) + ")",
                 column + static_cast<std::size_t>(error.offset()));
        }
    }

    void encode() {
        if (options_.outFormat == Format::raw) {
            written_.append(reinterpret_cast<const char*>(decoded_.data()), decoded_.size());
            return;
        }
        Encoder encoder(options_.outFormat, Wrap::none);
        encoder.encode(decoded_.data(), decoded_.size(), written_);
        encoder.finish(written_);
    }

    // The record just written from `from` on must read back as the same
    // record: no line break in it, no carriage return where the line ends,
    // and under --field no delimiter.
    void checkLineFormat(Session& session, const Line& line, std::size_t from, bool endsLine) const {
        const char* record = written_.data() + from;
        const std::size_t length = written_.size() - from;
        const char* what = options_.encrypt ? "the encrypted record" : "the decrypted record";
        const char* advice = options_.outFormat == Format::raw ? "; write it as hex or base64 (--out-format)" : "";
        if (std::memchr(record, '\n', length) != nullptr) {
            fail(session, line, std::string(what) + " holds a line break, which would split the line" + advice);
        }
        if (options_.field != 0 && std::memchr(record, options_.delimiter, length) != nullptr) {
            fail(session, line, std::string(what) + " holds the delimiter " + describeDelimiter(options_.delimiter) +
                                    ", which would split the field" + advice);
        }
        if (endsLine && *line.end != '\0' && length > 0 && record[length - 1] == '\r') {
            fail(session, line, std::string(what) + " ends with a carriage return, which would read back as "
                                    "part of the line end" + advice);
        }
    }

    // "NAME, line 5, field 2, column 9: what"; columns count bytes from 1.
    [[noreturn]] void fail(Session& session, const Line& line, const std::string& what,
                           std::size_t column = 0) const {
        std::string place = session.input().name() + ", line " + std::to_string(line.number);
        if (options_.field != 0) place += ", field " + std::to_string(options_.field);
        if (column != 0) place += ", column " + std::to_string(column);
        throw Failure(place + ": " + what);
    }

    const Options& options_;
    std::vector<std::uint8_t> decoded_;
    std::string written_;
};

}  // namespace

void transformRecords(const Options& options) { RecordRun(options).execute(); }

}  // namespace orvikcli
