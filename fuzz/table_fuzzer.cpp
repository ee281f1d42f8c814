// SPDX-License-Identifier: MIT
// Fuzz target for the tool's table readers (plain lines and fields, RFC 4180
// CSV): whatever the table, reading it neither crashes nor trips a
// sanitizer, and every table that encrypt takes whole comes back from
// decrypt byte for byte.  The transform itself is held to the model by
// orvikcrypto_fuzzer.cpp; this one holds the reading and writing of tables.
//
// Input layout:
//   byte 0   bit 0      --csv
//            bit 1      --header
//            bits 2-3   the delimiter: ',' ';' tab '|'
//            bits 4-5   --field: 1, 2, 1,3, and 2- (plain) or 2,3 (--csv)
//            bit 6      base64 output, else hex (upper case with bit 7)
//            bit 7      --null \N and NULL; hex in capitals
//   byte 1   the size of the pieces the input arrives in, 1 to 256
//   byte 2   the longest record: 16 + 4 * byte for bytes below 128, else
//            the tool's own, so that the limit is met at either size
//   byte 3   bit 0 --keep-going, bit 1 whole lines (--records, no --field),
//            bit 2 --quotes-are-data (without --csv)
//            bit 3 --escapes (without --csv): mysql with bit 4, else postgres
//            bit 5 --ragged
//            bit 6 --ini --field password,db.user (without --csv; before
//            --escapes)
//   the rest the table
//
// An escaped table comes back from decrypt as its dump would write it,
// which need not be byte for byte as it was read (\x41 is written A): there
// the table that came back must come back from a second round unchanged.
// Escaping may make a value written up to twice as long as it was read, so
// past the first encrypt such a round runs with the tool's own limit.
//
// Delimiters are none of hex's or base64's characters: a delimiter that
// output may hold makes CSV quote a value that was not quoted before, which
// then reads back quoted.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "failure.h"
#include "table.h"

namespace {

using orvikcli::ByteSink;
using orvikcli::ByteSource;
using orvikcli::Failure;
using orvikcli::Format;
using orvikcli::Options;

// The table in pieces of one size, as a pipe might give it.
class PieceSource : public ByteSource {
public:
    PieceSource(const std::string& data, std::size_t piece) : data_(data), piece_(piece) {}
    std::size_t read(std::uint8_t* buffer, std::size_t capacity) override {
        const std::size_t n = std::min({capacity, piece_, data_.size() - at_});
        std::memcpy(buffer, data_.data() + at_, n);
        at_ += n;
        return n;
    }

private:
    const std::string& data_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

class StringSink : public ByteSink {
public:
    void write(const void* data, std::size_t length) override {
        text.append(static_cast<const char*>(data), length);
    }
    std::string text;
};

// Text mode: a zero byte is refused, as the tool refuses it.
class TextRules : public orvikcli::RecordRules {
public:
    std::size_t refusedByte(const std::uint8_t* data, std::size_t length) const override {
        const void* zero = std::memchr(data, 0, length);
        return zero == nullptr ? length : static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data);
    }
    std::string whyRefused() const override { return "text mode"; }
    // Control characters are the tool's to warn of; a table holds what it holds.
    std::size_t controlIn(const std::uint8_t*, std::size_t length) const override { return length; }
    void notText(const std::string&, bool) override {}
};

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "orvikcrypto table fuzz: %s\n%s\n", what, detail.c_str());
    std::abort();
}

const std::uint8_t kKey[] = {'a', ' ', 'k', 'e', 'y'};

struct Run {
    bool ok = false;  // no Failure
    orvikcli::TableOutcome outcome;
    std::string output;
    std::string rejects;
    std::string failure;
};

Run transform(const Options& options, const std::string& table, std::size_t piece, std::size_t longest) {
    TextRules rules;
    orvikcli::TableJob job;
    job.options = &options;
    job.key = kKey;
    job.keyLength = sizeof kKey;
    job.rules = &rules;
    job.inputName = "table";
    job.longest = longest;
    PieceSource source(table, piece);
    StringSink output;
    StringSink rejects;
    Run run;
    try {
        run.outcome = orvikcli::transformTable(job, source, output, options.keepGoing ? &rejects : nullptr);
        run.ok = true;
    } catch (const Failure& failure) {
        run.failure = failure.what();
    }
    run.output = std::move(output.text);
    run.rejects = std::move(rejects.text);
    return run;
}

// Encrypts `table` and decrypts what that gave into `decrypted`: false when
// encrypt refuses the table; a decrypt that refuses what encrypt wrote, or
// reads another number of records, is a fault.
bool roundTrip(Options& options, Format encoded, bool uppercase, const std::string& table, std::size_t piece,
               std::size_t longest, std::size_t decryptLongest, Run& decrypted) {
    options.encrypt = true;
    options.inFormat = Format::raw;
    options.outFormat = encoded;
    options.uppercase = uppercase;
    const Run encrypted = transform(options, table, piece, longest);
    if (!encrypted.ok || encrypted.outcome.rejected != 0) return false;

    options.encrypt = false;
    options.inFormat = encoded;
    options.outFormat = Format::raw;
    options.uppercase = false;
    decrypted = transform(options, encrypted.output, piece, decryptLongest);
    if (!decrypted.ok || decrypted.outcome.rejected != 0) {
        fail("decrypt refused what encrypt wrote", decrypted.failure + decrypted.rejects);
    }
    if (decrypted.outcome.records != encrypted.outcome.records) fail("the record counts differ", "");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 4) return 0;
    const std::uint8_t mode = bytes[0];
    const std::uint8_t flags = bytes[3];
    Options options;
    options.records = true;
    options.csv = (mode & 1) != 0;
    options.header = (mode & 2) != 0;
    const char delimiters[] = {',', ';', '\t', '|'};
    options.delimiter = delimiters[mode >> 2 & 3];
    const char* const plainFields[] = {"1", "2", "1,3", "2-"};
    const char* const csvFields[] = {"1", "2", "1,3", "2,3"};
    if ((flags & 2) == 0 || options.csv) {
        options.fields = orvikcli::parseFieldList((options.csv ? csvFields : plainFields)[mode >> 4 & 3]);
    }
    const Format encoded = (mode & 64) != 0 ? Format::base64 : Format::hex;
    options.uppercase = (mode & 128) != 0 && encoded == Format::hex;
    if ((mode & 128) != 0) options.nulls = {"\\N", "NULL"};
    options.keepGoing = (flags & 1) != 0;
    options.quotesAreData = !options.csv && (flags & 4) != 0;
    options.ragged = (flags & 32) != 0;
    if (!options.csv && (flags & 64) != 0) {
        options.ini = true;
        options.header = false;
        options.quotesAreData = false;
        options.fields = orvikcli::parseFieldList("password,db.user");
    } else if (!options.csv && (flags & 8) != 0) {
        options.escapes = (flags & 16) != 0 ? orvikcli::Escapes::mysql : orvikcli::Escapes::postgres;
        if ((flags & 2) == 0) options.fields = orvikcli::parseFieldList("2,3");
    }
    const std::size_t piece = std::size_t{bytes[1]} + 1;
    const std::size_t longest = bytes[2] < 128 ? 16 + 4 * std::size_t{bytes[2]} : orvikcli::kLongestRecord;
    const std::string table(reinterpret_cast<const char*>(bytes) + 4, size - 4);

    const bool uppercase = options.uppercase;
    Run decrypted;
    if (options.escapes == orvikcli::Escapes::none) {
        if (!roundTrip(options, encoded, uppercase, table, piece, longest, longest, decrypted)) return 0;
        if (decrypted.output != table) fail("decrypt did not give the table back", decrypted.output);
        return 0;
    }
    const std::size_t roomy = orvikcli::kLongestRecord;
    if (!roundTrip(options, encoded, uppercase, table, piece, longest, roomy, decrypted)) return 0;
    Run again;
    if (!roundTrip(options, encoded, uppercase, decrypted.output, piece, roomy, roomy, again)) {
        fail("encrypt refused the table that decrypt wrote", decrypted.output);
    }
    if (again.output != decrypted.output) fail("an escaped table did not come back from a second round", again.output);
    return 0;
}
