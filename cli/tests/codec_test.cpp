// SPDX-License-Identifier: MIT
// The tool's hex and base64 codecs: the RFC 4648 test vectors (section 10)
// through every split of their input, line wrapping, and the errors with the
// offsets they name.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec.h"

namespace {

using orvikcli::DecodeError;
using orvikcli::Decoder;
using orvikcli::Encoder;
using orvikcli::Format;
using Bytes = std::vector<std::uint8_t>;

// Drives an Encoder and a Decoder from outside, as a caller that streams its input would: the
// split helpers feed each input in two pieces to one object and then finish it, so state held
// between calls must survive the cut. Known vectors fix the exact output, a longer message checks
// line widths and the round trip, and a table of malformed texts checks the error and its offset.
// The encoder and decoder append to the caller's string or byte vector, and finish() comes last.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Encodes `message` given in two pieces, cut at `cut`.
std::string encodeSplit(Format format, const Bytes& message, std::size_t cut) {
    // One encoder takes both pieces, so a group begun in the first is completed by the second.
    // `cut` must not exceed the message size, or the subtraction below wraps; at 0 or the full
    // size one piece is empty.
    Encoder encoder(format);
    std::string out;
    encoder.encode(message.data(), cut, out);
    encoder.encode(message.data() + cut, message.size() - cut, out);
    encoder.finish(out);
    return out;
}

// Decodes `text` in two pieces cut at `cut`, which must not exceed its size. A DecodeError from
// either decode() or from finish() passes through to the caller, and the bytes decoded so far are
// lost with `out`.
Bytes decodeSplit(Format format, const std::string& text, std::size_t cut) {
    const Bytes in = bytesOf(text);
    Decoder decoder(format);
    Bytes out;
    decoder.decode(in.data(), cut, out);
    decoder.decode(in.data() + cut, in.size() - cut, out);
    decoder.finish(out);
    return out;
}

// One row of expected results. Both encodings are stored without the line end, which line() adds
// where a wrapped outcome is compared.
struct Vector {
    const char* message;
    const char* base16;
    const char* base64;
};

// RFC 4648, section 10.  The encoders write a newline after a non-empty
// outcome; base16 comes out in lower case.
const Vector kRfc4648[] = {
    {"", "", ""},
    {"f", "66", "Zg=="},
    {"fo", "666f", "Zm8="},
    {"foo", "666f6f", "Zm9v"},
    {"foob", "666f6f62", "Zm9vYg=="},
    {"fooba", "666f6f6261", "Zm9vYmE="},
    {"foobar", "666f6f626172", "Zm9vYmFy"},
};

// Turns a table entry into wrapped output: "66" becomes "66\n", while "" stays empty because
// nothing encoded means no newline.
std::string line(const char* encoded) { return *encoded ? std::string(encoded) + "\n" : ""; }

TEST(Codec, EncodesTheRfc4648VectorsHoweverTheMessageIsCut) {
    for (const Vector& row : kRfc4648) {
        const Bytes message = bytesOf(row.message);
        // Both ends are included, so an empty first or second piece is tried too; the empty
        // message gets one pass, with cut 0.
        for (std::size_t cut = 0; cut <= message.size(); ++cut) {
            EXPECT_EQ(encodeSplit(Format::hex, message, cut), line(row.base16)) << row.message << " cut " << cut;
            EXPECT_EQ(encodeSplit(Format::base64, message, cut), line(row.base64)) << row.message << " cut " << cut;
        }
    }
}

TEST(Codec, DecodesTheRfc4648VectorsHoweverTheTextIsCut) {
    for (const Vector& row : kRfc4648) {
        const Bytes message = bytesOf(row.message);
        for (const auto& [format, text] : {std::pair{Format::hex, line(row.base16)},
                                           std::pair{Format::base64, line(row.base64)}}) {
            // The text carries its newline, so the last two cuts fall just before and just after
            // it.
            for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                EXPECT_EQ(decodeSplit(format, text, cut), message) << text << " cut " << cut;
            }
        }
    }
}

TEST(Codec, DecodesUpperCaseHexWhiteSpaceAndUnpaddedBase64) {
    EXPECT_EQ(decodeSplit(Format::hex, " 66 6F\r\n6f\t", 3), bytesOf("foo"));
    // The cut falls inside the first group, and the newline does not count towards one; the
    // closing "Yg" alone yields the single byte 'b'.
    EXPECT_EQ(decodeSplit(Format::base64, "Zm9v\nYg", 2), bytesOf("foob"));
    EXPECT_EQ(decodeSplit(Format::base64, "Zm9vYmE", 7), bytesOf("fooba"));
}

TEST(Codec, WrapsLinesAndRoundTripsEveryByteValue) {
    Bytes message(1000);
    // 37 is odd, so p * 37 modulo 256 takes every byte value once in any 256 consecutive
    // positions, and 1000 positions cover them all.
    for (std::size_t p = 0; p < message.size(); ++p) message[p] = static_cast<std::uint8_t>(p * 37);
    for (const auto& [format, width] : {std::pair{Format::hex, std::size_t{64}}, std::pair{Format::base64, std::size_t{76}}}) {
        const std::string text = encodeSplit(format, message, 333);
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            // This check has to be the fatal one: with npos, end + 1 wraps to 0 and the loop would
            // start over without end.
            ASSERT_NE(end, std::string::npos) << "the last line ends with a newline too";
            const std::size_t length = end - start;
            // Only the last line may be short. The 2000 hex digits make 31 lines of 64 and one of
            // 16; the 1336 base64 characters make 17 of 76 and one of 44.
            if (end + 1 < text.size()) {
                EXPECT_EQ(length, width);
            } else {
                EXPECT_LE(length, width);
            }
            start = end + 1;
        }
        // Counting out the newlines, 500 characters hold 493 hex digits or 494 base64 characters,
        // so the cut lands inside a byte and inside a group.
        EXPECT_EQ(decodeSplit(format, text, 500), message);
    }
}

struct BadInput {
    const char* what;
    Format format;
    const char* text;
    // Counted from 0 over the whole text, white space included: in "66 6" the lone digit is at 3.
    std::uint64_t offset;
    const char* message;  // a part of what the error says
};

const BadInput kBadInputs[] = {
    {"a letter past f", Format::hex, "6g", 1, "'g' is not a hex digit"},
    {"a control character is shown by its code", Format::hex, "66\x1b", 2, "0x1b is not a hex digit"},
    // The lone digit is named where it stands, not where the input ends.
    {"half a byte at the end", Format::hex, "666", 2, "the last, '6', is half a byte"},
    {"half a byte before white space", Format::hex, "66 6\n\n  ", 3, "the last, '6', is half a byte"},
    {"a character outside the alphabet", Format::base64, "Zm9v!", 4, "'!' is not a base64 character"},
    {"'-' of the URL alphabet", Format::base64, "Zm-v", 2, "'-' is not a base64 character"},
    {"padding after one character", Format::base64, "Z===", 1, "'=' where no padding can be"},
    {"padding past the group", Format::base64, "Zg===", 4, "'=' where no padding can be"},
    {"data after the padding", Format::base64, "Zg==Zm9v", 4, "after the closing '='"},
    {"one character of a group", Format::base64, "Zm9vY\n", 4, "ends inside a group: 'Y'"},
    {"a single '=' where two are due", Format::base64, "Zg=", 3, "padding is incomplete"},
};

TEST(Codec, NamesWhatIsWrongAndWhere) {
    for (const BadInput& row : kBadInputs) {
        SCOPED_TRACE(row.what);
        try {
            // Cutting after the first character puts the faults in the second piece or at the end,
            // so the offsets come out right only if they run on across calls.
            decodeSplit(row.format, row.text, 1);
            ADD_FAILURE() << "decoded without an error";
        } catch (const DecodeError& error) {
            EXPECT_EQ(error.offset(), row.offset);
            EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.what();
        }
    }
}

// A record shares its line with other fields: one run of characters, no
// line end, and an encoder made per record starts its groups afresh.
TEST(Codec, UnwrappedEncodingIsOneLineWithoutItsEnd) {
    Bytes message(500);
    for (std::size_t p = 0; p < message.size(); ++p) message[p] = static_cast<std::uint8_t>(p * 91 + 7);
    for (const Format format : {Format::hex, Format::base64}) {
        const std::string wrapped = encodeSplit(format, message, 123);
        std::string unwrapped;
        Encoder encoder(format, orvikcli::Wrap::none);
        encoder.encode(message.data(), 123, unwrapped);
        encoder.encode(message.data() + 123, message.size() - 123, unwrapped);
        encoder.finish(unwrapped);
        std::string joined;
        for (const char c : wrapped) {
            if (c != '\n') joined += c;
        }
        // The wrapped output with its newlines taken out serves as the expected text, so wrapping
        // may change nothing else.
        EXPECT_EQ(unwrapped, joined);
    }
    for (const Vector& row : kRfc4648) {
        const Bytes vectorMessage = bytesOf(row.message);
        std::string out;
        Encoder encoder(Format::base64, orvikcli::Wrap::none);
        encoder.encode(vectorMessage.data(), vectorMessage.size(), out);
        encoder.finish(out);
        // Compared without line(): no newline follows, but the padding stays, as in "Zg==" for
        // "f".
        EXPECT_EQ(out, row.base64);
    }
}

TEST(Codec, RawPassesBytesThrough) {
    // Holds a zero, a byte above 0x7f, and the newline and '=' that the base64 decoder treats
    // specially; raw must leave them all alone.
    const Bytes message = {0, 1, 0xff, '\n', '='};
    EXPECT_EQ(decodeSplit(Format::raw, std::string(message.begin(), message.end()), 2), message);
    EXPECT_EQ(encodeSplit(Format::raw, message, 3), std::string(message.begin(), message.end()));
}

}  // namespace
