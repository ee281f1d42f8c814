// SPDX-License-Identifier: MIT
#include "table.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cipher/schedule_key.h"
#include "cipher/transform_message.h"
#include "codec.h"
#include "csv.h"
#include "describe.h"
#include "failure.h"
#include "fields.h"
#include "wrong_key.h"

namespace orvikcli {

namespace {

std::string describeDelimiter(char delimiter) {
    return delimiter == '\t' ? "tab" : describeByte(static_cast<std::uint8_t>(delimiter));
}

// A record that cannot be transformed: why, and where in it.
struct RecordFault {
    std::string what;
    std::size_t field = 0;  // from 1; 0 when the fault is no one field's
    bool placed = false;    // whether `offset` says where
    std::size_t offset = 0;  // in the record, from 0
    bool notText = false;   // decrypted, the record is no text: likely a wrong key
};

[[noreturn]] void refuse(std::string what, std::size_t field, bool notText = false) {
    RecordFault fault;
    fault.what = std::move(what);
    fault.field = field;
    fault.notText = notText;
    throw fault;
}

[[noreturn]] void refuseAt(std::string what, std::size_t field, std::size_t offset) {
    RecordFault fault;
    fault.what = std::move(what);
    fault.field = field;
    fault.placed = true;
    fault.offset = offset;
    throw fault;
}

// Where byte `valueOffset` of a field's value stands in its record: a
// quoted field's value starts after its quote and reads each doubled quote
// as one.
std::size_t recordOffset(const std::uint8_t* record, const FieldSpan& field, bool csv, std::size_t valueOffset) {
    if (!csv || !field.quoted) return field.start + valueOffset;
    std::size_t offset = field.start + 1;
    for (std::size_t n = 0; n < valueOffset; ++n) offset += record[offset] == '"' ? 2 : 1;
    return offset;
}

class TableRun {
public:
    TableRun(const TableJob& job, ByteSource& input, ByteSink& output, ByteSink* rejects)
        : job_(job),
          options_(*job.options),
          fields_(options_.fields),
          reader_(input, job.inputName, options_.csv, options_.delimiter, job.longest),
          output_(output),
          rejects_(rejects),
          decryptsText_(!options_.encrypt && !options_.bytes),
          checking_(options_.checkKey) {}

    TableOutcome execute() {
        holdBack(checking_);
        TableOutcome outcome;
        Record record;
        while (reader_.next(record)) {
            ++outcome.records;
            if (outcome.records == 1 && options_.header) {
                copyHeader(record);
            } else {
                try {
                    decryptedAny_ = false;
                    transformRecord(record);
                    output_.write(written_.data(), written_.size());
                    if (checking_ && decryptedAny_ && ++checked_ == kCheckedRecords) {
                        checking_ = false;
                        holdBack(false);
                    }
                } catch (const RecordFault& fault) {
                    if (checking_ && fault.notText) {
                        throw Failure(job_.inputName + ", " + place(record, fault) +
                                      ". --check-key stopped the run before it wrote anything");
                    }
                    if (!options_.keepGoing) throw Failure(job_.inputName + ", " + place(record, fault));
                    reject(record, fault);
                    ++outcome.rejected;
                }
            }
            if ((outcome.records & 4095) == 0 && job_.progress) job_.progress(reader_.consumed());
        }
        holdBack(false);
        return outcome;
    }

private:
    void holdBack(bool hold) {
        output_.holdBack(hold);
        if (rejects_ != nullptr) rejects_->holdBack(hold);
    }

    void copyHeader(const Record& record) {
        output_.write(record.text, record.length);
        output_.write(record.end, std::strlen(record.end));
        if (!namesAny(fields_)) return;
        std::vector<std::string> names;
        try {
            for (const FieldSpan& span : locate(record, 0)) {
                if (options_.csv) {
                    fieldValue(record.text, span, value_);
                    names.emplace_back(value_.begin(), value_.end());
                } else {
                    names.emplace_back(reinterpret_cast<const char*>(record.text) + span.start, span.length);
                }
            }
        } catch (const RecordFault& fault) {
            throw Failure(job_.inputName + ", " + place(record, fault) + "; the header names the fields");
        }
        numberByHeader(fields_, names, job_.inputName + ", line " + std::to_string(record.line));
    }

    void transformRecord(const Record& record) {
        written_.clear();
        if (fields_.empty()) {
            FieldSpan whole;
            whole.length = record.length;
            transformField(record, whole, 0, true);
        } else {
            const std::vector<FieldSpan>& spans = locate(record, fields_.back().number);
            std::size_t copied = 0;  // bytes of the record written so far
            for (const FieldChoice& choice : fields_) {
                FieldSpan span = spans[choice.number - 1];
                if (choice.toEnd) span.length = record.length - span.start;
                written_.append(reinterpret_cast<const char*>(record.text) + copied, span.start - copied);
                transformField(record, span, choice.number, choice.toEnd);
                copied = span.start + span.length;
            }
            written_.append(reinterpret_cast<const char*>(record.text) + copied, record.length - copied);
        }
        if (written_.size() > job_.longest) {
            refuse(std::string(options_.encrypt ? "the encrypted" : "the decrypted") +
                       " line would be over " + describeSize(job_.longest) +
                       ", longer than a record the tool reads back",
                   0);
        }
        written_ += record.end;
    }

    // The spans of the record's fields, all of them or the first `upTo`,
    // refused unless there are at least `upTo`.
    const std::vector<FieldSpan>& locate(const Record& record, std::size_t upTo) {
        const char* unit = "line";
        if (options_.csv) {
            const CsvScanner& csv = reader_.csv();
            if (csv.unclosed()) {
                throw Failure(job_.inputName + ", " + place(record, fault(csv)) +
                              "; no record after it can be read");
            }
            if (!csv.parsed()) throw fault(csv);
            spans_ = csv.fields();
            unit = "record";
        } else {
            splitPlain(record.text, record.length, options_.delimiter, upTo, spans_);
        }
        if (spans_.size() < upTo) {
            refuse("the " + std::string(unit) + " has " + std::to_string(spans_.size()) +
                       (spans_.size() == 1 ? " field" : " fields") + ", not " + std::to_string(upTo) +
                       " (fields end at " + describeDelimiter(options_.delimiter) + ")",
                   upTo);
        }
        if (!options_.csv && options_.delimiter != '\t' && !options_.quotesAreData) refuseQuotes(record, upTo);
        return spans_;
    }

    RecordFault fault(const CsvScanner& csv) const {
        RecordFault fault;
        fault.what = csv.error();
        fault.field = csv.fields().size() + 1;
        fault.placed = true;
        fault.offset = csv.errorOffset();
        return fault;
    }

    // Quoted CSV read as plain fields splits inside quotes and keeps the
    // quotes as data: a quote up to the last field transformed means the
    // fields may not be what they seem.
    void refuseQuotes(const Record& record, std::size_t upTo) const {
        const bool toEnd = !fields_.empty() && fields_.back().toEnd;
        const std::size_t end =
            upTo == 0 || toEnd ? record.length : spans_[upTo - 1].start + spans_[upTo - 1].length;
        const void* quote = std::memchr(record.text, '"', end);
        if (quote == nullptr) return;
        const auto offset = static_cast<std::size_t>(static_cast<const std::uint8_t*>(quote) - record.text);
        std::size_t field = 1;
        while (field < spans_.size() && spans_[field].start <= offset) ++field;
        refuseAt("a '\"' in a field read as plain text: in CSV a quoted field may hold the delimiter, so this "
                 "split may be wrong; use --csv for quoted CSV, or --quotes-are-data if quotes are plain data here",
                 field, offset);
    }

    bool isNull(const void* text, std::size_t length) const {
        for (const std::string& null : options_.nulls) {
            if (null.size() == length && std::memcmp(null.data(), text, length) == 0) return true;
        }
        return false;
    }

    // Appends field `number` (0: the whole record) transformed.
    void transformField(const Record& record, const FieldSpan& span, std::size_t number, bool toEnd) {
        const std::uint8_t* raw = record.text + span.start;
        if (isNull(raw, span.length)) {
            written_.append(reinterpret_cast<const char*>(raw), span.length);
            return;
        }
        const std::uint8_t* value = raw;
        std::size_t length = span.length;
        if (options_.csv && span.quoted) {
            fieldValue(record.text, span, value_);
            value = value_.data();
            length = value_.size();
        }
        decode(record, span, number, value, length);
        // An empty record has no bytes to refuse, and perhaps no buffer
        // for the rules' memchr to be handed.
        const std::size_t refused =
            decoded_.empty() ? 0 : job_.rules->refusedByte(decoded_.data(), decoded_.size());
        if (refused != decoded_.size()) {
            if (options_.inFormat == Format::raw) {
                refuseAt("a zero byte; " + job_.rules->whyRefused(), number,
                         recordOffset(record.text, span, options_.csv, refused));
            }
            refuse("a zero byte at offset " + std::to_string(refused) + " of the decoded record; " +
                       job_.rules->whyRefused(),
                   number);
        }
        // A fresh generator per record: the keystream of every record
        // starts where crypto()'s does.  The session has refused an empty
        // key already.
        orvik::transformMessage(decoded_.data(), decoded_.size(), *orvik::ScheduleKey::of(job_.key, job_.keyLength),
                                decoded_.data());
        if (!decoded_.empty()) {
            if (job_.rules->controlIn(decoded_.data(), decoded_.size()) != decoded_.size()) {
                job_.rules->notText(job_.inputName + ", line " + std::to_string(record.line) +
                                        (number == 0 ? "" : ", field " + std::to_string(number)),
                                    checking_);
            }
            decryptedAny_ = true;
        }
        encode();
        if (options_.csv) {
            const bool quoted = span.quoted || needsQuotes(encoded_.data(), encoded_.size(), options_.delimiter);
            if (!quoted && isNull(encoded_.data(), encoded_.size())) refuseNull(number);
            appendField(written_, encoded_.data(), encoded_.size(), quoted);
            return;
        }
        checkPlain(record, number, toEnd, span.start + span.length == record.length);
        written_ += encoded_;
    }

    void decode(const Record& record, const FieldSpan& span, std::size_t number, const std::uint8_t* value,
                std::size_t length) {
        decoded_.clear();
        if (options_.inFormat == Format::raw) {
            decoded_.insert(decoded_.end(), value, value + length);
            return;
        }
        try {
            Decoder decoder(options_.inFormat);
            decoder.decode(value, length, decoded_);
            decoder.finish(decoded_);
        } catch (const DecodeError& error) {
            refuseAt(error.what() + std::string(" (records are read as ") + formatName(options_.inFormat) + ")",
                     number, recordOffset(record.text, span, options_.csv, static_cast<std::size_t>(error.offset())));
        }
    }

    void encode() {
        encoded_.clear();
        if (options_.outFormat == Format::raw) {
            encoded_.assign(reinterpret_cast<const char*>(decoded_.data()), decoded_.size());
            return;
        }
        Encoder encoder(options_.outFormat, Wrap::none, options_.uppercase ? HexCase::upper : HexCase::lower);
        encoder.encode(decoded_.data(), decoded_.size(), encoded_);
        encoder.finish(encoded_);
    }

    // A plain field must read back as the same field: no line break in
    // it, no carriage return just before an LF line end, no delimiter unless it
    // runs to the end, and no quote where quotes are refused.
    void checkPlain(const Record& record, std::size_t number, bool toEnd, bool endsRecord) const {
        const char* advice = options_.outFormat == Format::raw ? "; write it as hex or base64 (--out-format)" : "";
        // Made into a string only on the way to a refusal: this runs for
        // every field.
        const char* what = options_.encrypt ? "the encrypted record" : "the decrypted record";
        const char* text = encoded_.data();
        const std::size_t length = encoded_.size();
        if (std::memchr(text, '\n', length) != nullptr) {
            refuse(std::string(what) + " holds a line break, which would split the line" + notTextAdvice(advice),
                   number, decryptsText_);
        }
        if (!fields_.empty() && !toEnd && std::memchr(text, options_.delimiter, length) != nullptr) {
            refuse(std::string(what) + " holds the delimiter " + describeDelimiter(options_.delimiter) +
                       ", which would split the field" + advice + (advice[0] == '\0' ? "" : ", or use --csv"),
                   number);
        }
        // Before an LF, a CR would join the line end; before a CRLF it
        // stays the record's, since a line end takes one CR only.
        if (endsRecord && std::strcmp(record.end, "\n") == 0 && length > 0 && text[length - 1] == '\r') {
            refuse(std::string(what) + " ends with a carriage return, which would read back as part of the line end" +
                       notTextAdvice(advice),
                   number, decryptsText_);
        }
        if (!fields_.empty() && options_.delimiter != '\t' && !options_.quotesAreData &&
            std::memchr(text, '"', length) != nullptr) {
            refuse(std::string(what) + " holds a '\"', which a table read without --csv refuses; use --csv, or "
                          "--quotes-are-data if quotes are plain data here",
                   number);
        }
        if (isNull(text, length)) refuseNull(number);
    }

    // Decrypted, a record that breaks its line is no text: a wrong key is
    // likelier than data that holds line breaks.
    std::string notTextAdvice(const char* advice) const {
        if (!decryptsText_) return advice;
        return std::string("; ") + kCheckTheKey + "; if it is right, write the records as hex or base64 (--out-format)";
    }

    [[noreturn]] void refuseNull(std::size_t number) const {
        refuse(std::string(options_.encrypt ? "the encrypted" : "the decrypted") +
                   " record equals a --null marker, and would read back as a missing value",
               number);
    }

    // "line 5, field 2, column 9"; a column counts bytes from 1 in its
    // line, which in a CSV record may be one after the record's first.
    std::string place(const Record& record, const RecordFault& fault) const {
        std::uint64_t line = record.line;
        std::size_t lineStart = 0;
        if (fault.placed) {
            for (std::size_t n = 0; n < fault.offset && n < record.length; ++n) {
                if (record.text[n] == '\n') {
                    ++line;
                    lineStart = n + 1;
                }
            }
        }
        std::string where = "line " + std::to_string(line);
        if (fault.field != 0) where += ", field " + std::to_string(fault.field);
        if (fault.placed) where += ", column " + std::to_string(fault.offset - lineStart + 1);
        return where + ": " + fault.what;
    }

    void reject(const Record& record, const RecordFault& fault) {
        std::string entry = std::to_string(record.line) + "\t" + place(record, fault) + "\t";
        entry.append(reinterpret_cast<const char*>(record.text), record.length);
        entry += record.end;
        rejects_->write(entry.data(), entry.size());
        // The last record may have no line end; the next entry still
        // starts a line of its own.
        if (*record.end == '\0') rejects_->write("\n", 1);
    }

    const TableJob& job_;
    const Options& options_;
    FieldList fields_;
    RecordReader reader_;
    ByteSink& output_;
    ByteSink* rejects_;
    std::vector<FieldSpan> spans_;
    std::vector<std::uint8_t> value_;
    std::vector<std::uint8_t> decoded_;
    std::string encoded_;
    std::string written_;
    const bool decryptsText_;  // decrypt, and not --bytes
    bool checking_;            // --check-key, until kCheckedRecords records are checked
    std::size_t checked_ = 0;
    bool decryptedAny_ = false;  // in the record at hand: a value that was not empty
};

}  // namespace

TableOutcome transformTable(const TableJob& job, ByteSource& input, ByteSink& output, ByteSink* rejects) {
    return TableRun(job, input, output, rejects).execute();
}

}  // namespace orvikcli
