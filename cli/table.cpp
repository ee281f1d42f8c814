// SPDX-License-Identifier: MIT
#include "table.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cipher/batch.h"
#include "cipher/schedule_key.h"
#include "codec.h"
#include "csv.h"
#include "describe.h"
#include "escapes.h"
#include "failure.h"
#include "fields.h"
#include "ini.h"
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
    bool fatal = false;     // no record after it can be trusted to be read right: it stops the run
};

[[noreturn]] void refuse(std::string what, std::size_t field, bool notText = false) {
    RecordFault fault;
    fault.what = std::move(what);
    fault.field = field;
    fault.notText = notText;
    throw std::move(fault);
}

[[noreturn]] void refuseAt(std::string what, std::size_t field, std::size_t offset) {
    RecordFault fault;
    fault.what = std::move(what);
    fault.field = field;
    fault.placed = true;
    fault.offset = offset;
    throw std::move(fault);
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
          checking_(options_.checkKey),
          seekingKnown_(job.knownValue != nullptr),
          holdingForKnown_(seekingKnown_ && job.holdUntilKnown),
          key_(*orvik::ScheduleKey::of(job.key, job.keyLength)),
          countsFields_(!fields_.empty() && !options_.ragged && !options_.ini && !fields_.back().toEnd) {
        reader_.setEscaped(options_.escapes != Escapes::none);
    }

    TableOutcome execute() {
        holdBack(checking_ || holdingForKnown_);
        TableOutcome outcome;
        Record record;
        for (;;) {
            bool more = false;
            try {
                more = reader_.next(record);
            } catch (const Failure&) {
                flush(outcome);  // what came before is written first, as it was read
                throw;
            }
            if (!markWritten_ && reader_.byteOrderMark()) {  // a table of a mark alone included
                output_.write(kByteOrderMark, 3);
                markWritten_ = true;
            }
            if (!more) break;
            ++outcome.records;
            if (outcome.records == 1 && options_.header) {
                copyHeader(record);
            } else if (record.length == 0 && !fields_.empty() && !options_.ini) {
                // Blank lines at the end of a table are kept as they stand;
                // one that more records follow is read as a record.
                blanks_.push_back({record.line, record.end});
            } else {
                try {
                    for (const Blank& blank : blanks_) {
                        Record empty;
                        empty.text = kNothing;
                        empty.line = blank.line;
                        empty.end = blank.end;
                        readRecord(empty);
                    }
                    blanks_.clear();
                    readRecord(record);
                } catch (const Failure&) {
                    flush(outcome);
                    throw;
                }
                if (pending_.size() >= kBatchRecords || decoded_.size() >= kBatchBytes) flush(outcome);
            }
            if ((outcome.records & 4095) == 0 && job_.progress) job_.progress(reader_.consumed());
        }
        for (const Blank& blank : blanks_) {
            Pending pending;
            pending.line = blank.line;
            pending.end = blank.end;
            pending.rawOffset = raw_.size();
            pending.firstPiece = pieces_.size();
            pending_.push_back(pending);
        }
        flush(outcome);
        outcome.knownFound = found_;
        // Not found, nothing held may go out: the caller refuses the run.
        if (!holdingForKnown_) holdBack(false);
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
        if (fields_.empty() || options_.ini) return;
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
        if (namesAny(fields_)) numberByHeader(fields_, names, job_.inputName + ", line " + std::to_string(record.line));
    }

    // Records are read into a batch, their fields decoded, then every
    // field of the batch is transformed by the batch path in one go
    // (cipher/batch.h), which draws the key's keystream once, and then the
    // records are written in order.  What reading a record refuses is
    // written out (or thrown) in its place among the others, so that the
    // output, the rejects and the first failure are those of a record by
    // record run.
    static constexpr std::size_t kBatchRecords = 4096;
    static constexpr std::size_t kBatchBytes = 1 << 20;

    // One piece of a record's output: bytes of the record copied as they
    // were read, or a field's decoded value, transformed with the batch.
    struct Piece {
        bool transformed = false;
        std::size_t offset = 0;  // in raw_ when copied, in decoded_ when transformed
        std::size_t length = 0;
        std::size_t number = 0;  // the field's, 0 for the whole record
        bool toEnd = false;
        bool endsRecord = false;
        bool quoted = false;
    };

    struct Pending {
        std::uint64_t line = 0;
        std::size_t rawOffset = 0;  // the record as read, in raw_, without its end
        std::size_t rawLength = 0;
        const char* end = "";
        std::size_t firstPiece = 0;
        std::size_t pieceCount = 0;
        bool faulted = false;  // reading it found `fault`, placed in `where`
        RecordFault fault;
        std::string where;
    };

    void readRecord(const Record& record) {
        Pending pending;
        pending.line = record.line;
        pending.rawOffset = raw_.size();
        pending.rawLength = record.length;
        pending.end = record.end;
        pending.firstPiece = pieces_.size();
        raw_.append(reinterpret_cast<const char*>(record.text), record.length);
        const std::size_t decodedBefore = decoded_.size();
        try {
            if (options_.ini) {
                readIniLine(record, pending);
            } else if (fields_.empty()) {
                FieldSpan whole;
                whole.length = record.length;
                readField(record, pending, whole, 0, true);
            } else {
                const std::vector<FieldSpan>& spans = locate(record, fields_.back().number);
                std::size_t copied = 0;  // bytes of the record taken so far
                for (const FieldChoice& choice : fields_) {
                    FieldSpan span = spans[choice.number - 1];
                    if (choice.toEnd) span.length = record.length - span.start;
                    copyPiece(pending, copied, span.start - copied);
                    readField(record, pending, span, choice.number, choice.toEnd);
                    copied = span.start + span.length;
                }
                copyPiece(pending, copied, record.length - copied);
            }
        } catch (const RecordFault& fault) {
            pieces_.resize(pending.firstPiece);
            decoded_.resize(decodedBefore);
            pending.faulted = true;
            pending.fault = fault;
            pending.where = place(record, fault);
        }
        pending.pieceCount = pieces_.size() - pending.firstPiece;
        pending_.push_back(std::move(pending));
    }

    // A key named by --field gets its value transformed, as
    // GetPrivateProfileString would return it; every other line is copied.
    void readIniLine(const Record& record, Pending& pending) {
        const IniLine line = orvikcli::readIniLine(record.text, record.length);
        if (line.kind == IniLine::Kind::section) section_ = line.section;
        const bool named = line.kind == IniLine::Kind::pair &&
                           std::any_of(fields_.begin(), fields_.end(), [&](const FieldChoice& choice) {
                               return iniNames(choice.name, section_, line.key);
                           });
        if (!named) {
            copyPiece(pending, 0, record.length);
            return;
        }
        FieldSpan value;
        value.start = line.valueStart;
        value.length = line.valueLength;
        value.quoted = line.quoted;
        copyPiece(pending, 0, value.start);
        readField(record, pending, value, 0, false);
        copyPiece(pending, value.start + value.length, record.length - value.start - value.length);
    }

    void copyPiece(const Pending& pending, std::size_t from, std::size_t length) {
        if (length == 0) return;
        Piece piece;
        piece.offset = pending.rawOffset + from;
        piece.length = length;
        pieces_.push_back(piece);
    }

    // Transforms the batch's fields, then writes its records in order.
    void flush(TableOutcome& outcome) {
        messages_.clear();
        for (const Piece& piece : pieces_) {
            if (!piece.transformed) continue;
            std::uint8_t* value = decoded_.data() + piece.offset;
            messages_.push_back({value, value, piece.length, key_});
        }
        orvik::transformBatch([this](std::size_t n) { return messages_[n]; }, messages_.size(), true);
        for (const Pending& pending : pending_) {
            Record record;
            record.text = reinterpret_cast<const std::uint8_t*>(raw_.data()) + pending.rawOffset;
            record.length = pending.rawLength;
            record.end = pending.end;
            record.line = pending.line;
            try {
                if (pending.faulted) {
                    if (pending.fault.fatal && options_.keepGoing) {
                        throw Failure(job_.inputName + ", " + pending.where +
                                      "; this stops the run, --keep-going or not, since the lines after it may be "
                                      "misread too");
                    }
                    if (!options_.keepGoing) throw Failure(job_.inputName + ", " + pending.where);
                    reject(record, pending.where);
                    ++outcome.rejected;
                    continue;
                }
                decryptedAny_ = false;
                writeRecord(pending);
                output_.write(written_.data(), written_.size());
                if (checking_ && decryptedAny_ && ++checked_ == kCheckedRecords) {
                    checking_ = false;
                    if (!holdingForKnown_) holdBack(false);
                }
                if (holdingForKnown_) awaitKnown(record);
            } catch (const RecordFault& fault) {
                if (checking_ && fault.notText) {
                    throw Failure(job_.inputName + ", " + place(record, fault) +
                                  ". --check-key stopped the run before it wrote anything");
                }
                if (!options_.keepGoing) throw Failure(job_.inputName + ", " + place(record, fault));
                reject(record, place(record, fault));
                ++outcome.rejected;
            }
        }
        pending_.clear();
        pieces_.clear();
        raw_.clear();
        decoded_.clear();
    }

    // Output held back for --known-value goes once the value is found; past
    // the bound without it, held output would grow without end, so the run
    // stops and asks for a file, which is only committed once it is found.
    void awaitKnown(const Record& record) {
        if (found_) {
            holdingForKnown_ = false;
            if (!checking_) holdBack(false);
            return;
        }
        if (decryptedAny_ && ++sought_ == kCheckedRecords) {
            throw Failure(job_.inputName + ", line " + std::to_string(record.line) + ": none of the first " +
                          std::to_string(kCheckedRecords) + " records decrypted to the --known-value, so the key is "
                          "wrong or the value is further on; output here is held back no further: give -o FILE, "
                          "which is written only if the value is found");
        }
    }

    void writeRecord(const Pending& pending) {
        written_.clear();
        for (std::size_t n = pending.firstPiece; n < pending.firstPiece + pending.pieceCount; ++n) {
            const Piece& piece = pieces_[n];
            if (piece.transformed) {
                writeField(pending, piece);
            } else {
                written_.append(raw_, piece.offset, piece.length);
            }
        }
        if (written_.size() > job_.longest) {
            refuse(std::string(options_.encrypt ? "the encrypted" : "the decrypted") +
                       " line would be over " + describeSize(job_.longest) +
                       ", longer than a record the tool reads back",
                   0);
        }
        written_ += pending.end;
    }

    // The spans of the record's fields, all of them or the first `upTo`,
    // refused unless there are at least `upTo`.
    const std::vector<FieldSpan>& locate(const Record& record, std::size_t upTo) {
        const char* unit = "line";
        if (options_.csv && record.length == 0) {
            // A blank line read again after the records behind it, whose
            // scan the reader holds now: one empty field.
            spans_.assign(1, FieldSpan());
            unit = "record";
        } else if (options_.csv) {
            const CsvScanner& csv = reader_.csv();
            if (csv.unclosed()) {
                throw Failure(job_.inputName + ", " + place(record, fault(csv)) +
                              "; no record after it can be read");
            }
            if (!csv.parsed()) throw fault(csv);
            spans_ = csv.fields();
            unit = "record";
        } else {
            if (options_.escapes == Escapes::none && !options_.quotesAreData) refuseQuotes(record);
            // The whole line is split where its field count is checked.
            const std::size_t split = countsFields_ ? 0 : upTo;
            if (options_.escapes != Escapes::none) {
                splitEscaped(record.text, record.length, options_.delimiter, split, spans_);
            } else {
                splitPlain(record.text, record.length, options_.delimiter, split, spans_);
            }
        }
        if (countsFields_) {
            if (expectedFields_ == 0) {
                expectedFields_ = spans_.size();
            } else if (spans_.size() != expectedFields_) {
                refuse("the " + std::string(unit) + " has " + std::to_string(spans_.size()) +
                           (spans_.size() == 1 ? " field" : " fields") + " where " +
                           (options_.header ? "the header has " : "the first " + std::string(unit) + " has ") +
                           std::to_string(expectedFields_) +
                           " (fields end at " + describeDelimiter(options_.delimiter) +
                           "), so it may be split wrong; --ragged if the table's rows may differ",
                       0);
            }
        }
        if (spans_.size() < upTo) {
            refuse("the " + std::string(unit) + " has " + std::to_string(spans_.size()) +
                       (spans_.size() == 1 ? " field" : " fields") + ", not " + std::to_string(upTo) +
                       " (fields end at " + describeDelimiter(options_.delimiter) + ")",
                   upTo);
        }
        return spans_;
    }

    static RecordFault fault(const CsvScanner& csv) {
        RecordFault fault;
        fault.what = csv.error();
        fault.field = csv.fields().size() + 1;
        fault.placed = true;
        fault.offset = csv.errorOffset();
        return fault;
    }

    // Quoted CSV (or TSV) read as plain fields splits inside quotes and
    // keeps the quotes as data, and a quoted line break makes the next line
    // a piece of this one: a quote anywhere in the line means that neither
    // it nor the lines after it may be what they seem.
    void refuseQuotes(const Record& record) {
        const void* quote = std::memchr(record.text, '"', record.length);
        if (quote == nullptr) return;
        const auto offset = static_cast<std::size_t>(static_cast<const std::uint8_t*>(quote) - record.text);
        splitPlain(record.text, record.length, options_.delimiter, 0, spans_);
        std::size_t field = 1;
        while (field < spans_.size() && spans_[field].start <= offset) ++field;
        RecordFault fault;
        fault.field = field;
        fault.placed = true;
        fault.offset = offset;
        fault.fatal = true;
        fault.what = "a '\"' in a field read as plain text: in CSV a quoted field may hold the delimiter, so this "
                     "split may be wrong; use --csv for quoted CSV, or --quotes-are-data if quotes are plain data here";
        throw std::move(fault);
    }

    bool isNull(const void* text, std::size_t length) const {
        return std::any_of(options_.nulls.begin(), options_.nulls.end(), [&](const std::string& null) {
            return null.size() == length && std::memcmp(null.data(), text, length) == 0;
        });
    }

    // Takes field `number` (0: the whole record) into the batch: a --null
    // marker as it was read, anything else decoded, to be transformed.
    void readField(const Record& record, Pending& pending, const FieldSpan& span, std::size_t number, bool toEnd) {
        const std::uint8_t* raw = record.text + span.start;
        if (isNull(raw, span.length) || (options_.escapes != Escapes::none && span.length == 2 &&
                                         std::memcmp(raw, kEscapedNull, 2) == 0)) {
            copyPiece(pending, span.start, span.length);
            return;
        }
        const std::uint8_t* value = raw;
        std::size_t length = span.length;
        if (options_.csv && span.quoted) {
            fieldValue(record.text, span, value_);
            value = value_.data();
            length = value_.size();
        } else if (options_.escapes != Escapes::none) {
            value_.clear();
            std::size_t errorOffset = 0;
            std::string why;
            if (!unescape(options_.escapes, raw, span.length, value_, errorOffset, why)) {
                refuseAt(why, number, span.start + errorOffset);
            }
            value = value_.data();
            length = value_.size();
        }
        const std::size_t start = decoded_.size();
        decode(record, span, number, value, length);
        const std::size_t decodedLength = decoded_.size() - start;
        // An empty record has no bytes to refuse, and perhaps no buffer
        // for the rules' memchr to be handed.
        const std::size_t refused =
            decodedLength == 0 ? 0 : job_.rules->refusedByte(decoded_.data() + start, decodedLength);
        if (refused != decodedLength) {
            if (options_.inFormat == Format::raw) {
                refuseAt("a zero byte; " + job_.rules->whyRefused(), number,
                         recordOffset(record.text, span, options_.csv, refused));
            }
            refuse("a zero byte at offset " + std::to_string(refused) + " of the decoded record; " +
                       job_.rules->whyRefused(),
                   number);
        }
        Piece piece;
        piece.transformed = true;
        piece.offset = start;
        piece.length = decodedLength;
        piece.number = number;
        piece.toEnd = toEnd;
        piece.endsRecord = span.start + span.length == record.length;
        piece.quoted = span.quoted;
        pieces_.push_back(piece);
    }

    // Appends a transformed field, encoded, as the table writes it.
    void writeField(const Pending& pending, const Piece& piece) {
        const std::uint8_t* transformed = decoded_.data() + piece.offset;
        if (piece.length != 0) {
            if (job_.rules->controlIn(transformed, piece.length) != piece.length) {
                job_.rules->notText(job_.inputName + ", line " + std::to_string(pending.line) +
                                        (piece.number == 0 ? "" : ", field " + std::to_string(piece.number)),
                                    checking_);
            }
            decryptedAny_ = true;
            if (seekingKnown_ && !found_ && piece.length == job_.knownLength &&
                std::memcmp(transformed, job_.knownValue, piece.length) == 0) {
                found_ = true;
            }
        }
        encode(transformed, piece.length);
        if (options_.csv) {
            const bool quoted = piece.quoted || needsQuotes(encoded_.data(), encoded_.size(), options_.delimiter);
            if (!quoted && isNull(encoded_.data(), encoded_.size())) refuseNull(piece.number);
            appendField(written_, encoded_.data(), encoded_.size(), quoted);
            return;
        }
        if (options_.escapes != Escapes::none) {
            // Escaped, no value can split its field or line, nor read back
            // as NULL.
            escaped_.clear();
            appendEscaped(options_.escapes, escaped_, encoded_.data(), encoded_.size(), options_.delimiter);
            if (isNull(escaped_.data(), escaped_.size())) refuseNull(piece.number);
            written_ += escaped_;
            return;
        }
        if (options_.ini) {
            checkIni(pending.end, piece);
            written_ += encoded_;
            return;
        }
        checkPlain(pending.end, piece.number, piece.toEnd, piece.endsRecord);
        written_ += encoded_;
    }

    // Appends the field's value, decoded, to decoded_.
    void decode(const Record& record, const FieldSpan& span, std::size_t number, const std::uint8_t* value,
                std::size_t length) {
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

    void encode(const std::uint8_t* bytes, std::size_t length) {
        encoded_.clear();
        if (options_.outFormat == Format::raw) {
            encoded_.assign(reinterpret_cast<const char*>(bytes), length);
            return;
        }
        Encoder encoder(options_.outFormat, Wrap::none, options_.uppercase ? HexCase::upper : HexCase::lower);
        encoder.encode(bytes, length, encoded_);
        encoder.finish(encoded_);
    }

    // A plain field must read back as the same field: no line break in
    // it, no carriage return just before an LF line end, no delimiter unless it
    // runs to the end, and no quote where quotes are refused.
    void checkPlain(const char* recordEnd, std::size_t number, bool toEnd, bool endsRecord) const {
        const char* advice = options_.outFormat == Format::raw ? "; write it as hex or base64 (--out-format)" : "";
        // Made into a string only on the way to a refusal: this runs for
        // every field.
        const char* what = options_.encrypt ? "the encrypted record" : "the decrypted record";
        const char* text = encoded_.data();
        const std::size_t length = encoded_.size();
        refuseLineBreak(what, advice, number);
        if (!fields_.empty() && !toEnd && std::memchr(text, options_.delimiter, length) != nullptr) {
            refuse(std::string(what) + " holds the delimiter " + describeDelimiter(options_.delimiter) +
                       ", which would split the field" + advice + (advice[0] == '\0' ? "" : ", or use --csv"),
                   number);
        }
        refuseCarriageReturnAtEnd(what, advice, recordEnd, number, endsRecord);
        if (!fields_.empty() && !options_.quotesAreData && std::memchr(text, '"', length) != nullptr) {
            refuse(std::string(what) + " holds a '\"', which a table read without --csv refuses; use --csv, or "
                          "--quotes-are-data if quotes are plain data here",
                   number);
        }
        if (isNull(text, length)) refuseNull(number);
    }

    // The encoded field at hand stays within its line: no line break in it,
    // and no carriage return at the record's end before an LF line end
    // (before a CRLF it stays the record's, since a line end takes one CR
    // only).
    void refuseLineBreak(const char* what, const char* advice, std::size_t number) const {
        if (std::memchr(encoded_.data(), '\n', encoded_.size()) != nullptr) {
            refuse(std::string(what) + " holds a line break, which would split the line" + notTextAdvice(advice),
                   number, decryptsText_);
        }
    }
    void refuseCarriageReturnAtEnd(const char* what, const char* advice, const char* recordEnd, std::size_t number,
                                   bool endsRecord) const {
        const std::size_t length = encoded_.size();
        if (endsRecord && std::strcmp(recordEnd, "\n") == 0 && length > 0 && encoded_[length - 1] == '\r') {
            refuse(std::string(what) + " ends with a carriage return, which would read back as part of the line end" +
                       notTextAdvice(advice),
                   number, decryptsText_);
        }
    }

    // A value must read back from its line as GetPrivateProfileString
    // reads it: within its line, and unquoted, without spaces at its ends
    // or quotes around it, which would be taken off.
    void checkIni(const char* recordEnd, const Piece& piece) const {
        const std::size_t number = piece.number;
        const char* advice = options_.outFormat == Format::raw ? "; write it as hex or base64 (--out-format)" : "";
        const char* what = options_.encrypt ? "the encrypted value" : "the decrypted value";
        const char* text = encoded_.data();
        const std::size_t length = encoded_.size();
        refuseLineBreak(what, advice, number);
        refuseCarriageReturnAtEnd(what, advice, recordEnd, number, piece.endsRecord);
        if (!piece.quoted && !iniReadsBack(text, length)) {
            refuse(std::string(what) + " begins or ends with a space or a tab, or stands in double quotes, which "
                                       "an INI reader would take off" + std::string(advice),
                   number);
        }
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
    static std::string place(const Record& record, const RecordFault& fault) {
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

    // `where` is place(record, fault).
    void reject(const Record& record, const std::string& where) {
        std::string entry = std::to_string(record.line) + "\t" + where + "\t";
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
    std::string encoded_;
    std::string written_;
    // The batch: its records, their pieces, their bytes as read and their
    // fields' values decoded (and, once flushed, transformed).
    std::vector<Pending> pending_;
    std::vector<Piece> pieces_;
    std::string raw_;
    std::vector<std::uint8_t> decoded_;
    std::vector<orvik::BatchMessage> messages_;
    const bool decryptsText_;  // decrypt, and not --bytes
    bool checking_;            // --check-key, until kCheckedRecords records are checked
    std::size_t checked_ = 0;
    bool decryptedAny_ = false;  // in the record at hand: a value that was not empty
    const bool seekingKnown_;    // --known-value
    bool holdingForKnown_;       // output held back until it is found
    bool found_ = false;
    std::size_t sought_ = 0;     // records that decrypted to something while held for it
    orvik::ScheduleKey key_;
    // Rows are held to the field count of the header, or of the first row.
    const bool countsFields_;
    std::size_t expectedFields_ = 0;
    // Blank lines not yet followed by a record.
    struct Blank {
        std::uint64_t line;
        const char* end;
    };
    std::vector<Blank> blanks_;
    bool markWritten_ = false;
    std::string section_;  // --ini: the section the line read is in, in lower case
    std::string escaped_;
    static constexpr char kByteOrderMark[] = "\xef\xbb\xbf";
    static constexpr std::uint8_t kNothing[1] = {0};
};

}  // namespace

TableOutcome transformTable(const TableJob& job, ByteSource& input, ByteSink& output, ByteSink* rejects) {
    // An empty key defines no keystream; the tool's key reading refuses one
    // before it gets here.
    if (!orvik::ScheduleKey::of(job.key, job.keyLength)) throw Failure(job.inputName + ": the key is empty");
    return TableRun(job, input, output, rejects).execute();
}

}  // namespace orvikcli
