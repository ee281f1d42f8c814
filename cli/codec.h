// SPDX-License-Identifier: MIT
// Streaming hex and base64 codecs for the tool's input and output.
//
// Both directions take their input in pieces of any size and keep what a
// piece leaves unfinished (half a hex byte, part of a base64 group) for the
// next, so a message encodes and decodes the same however it is cut.
#ifndef ORVIKCRYPTO_CLI_CODEC_H
#define ORVIKCRYPTO_CLI_CODEC_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvikcli {

enum class Format { raw, hex, base64 };

// "hex" for messages.
const char* formatName(Format format);

// Bad encoded input: what is wrong, and the offset of the offending
// character in the encoded input, counted from 0.
class DecodeError : public std::runtime_error {
public:
    DecodeError(const std::string& what, std::uint64_t offset)
        : std::runtime_error(what), offset_(offset) {}
    std::uint64_t offset() const { return offset_; }

private:
    std::uint64_t offset_;
};

// Hex takes digits in either case; base64 is the standard alphabet of
// RFC 4648 with its '=' padding, which may be left off at the end.  Both
// skip white space (space, tab, CR, LF) anywhere, so wrapped lines and a
// closing newline decode as if they were not there.
class Decoder {
public:
    explicit Decoder(Format format) : format_(format) {}

    // Appends the bytes that `input` completes to `output`.  Throws
    // DecodeError at the first character that cannot be part of the format.
    void decode(const std::uint8_t* input, std::size_t length, std::vector<std::uint8_t>& output);

    // Ends the input: appends what an unpadded base64 group still holds, or
    // throws DecodeError when the input stops in the middle of a byte, at
    // the character left without its partner.
    void finish(std::vector<std::uint8_t>& output);

private:
    // Padding, bad characters, anything after padding: the rare cases,
    // away from the loop.
    void unusual(std::uint8_t c, std::int8_t value);

    Format format_;
    std::uint64_t offset_ = 0;  // of the character being decoded
    std::uint64_t lastOffset_ = 0;  // of the last character that carried bits,
    std::uint8_t last_ = 0;         // and that character: the lone one, at an end mid-byte
    std::uint32_t bits_ = 0;    // hex: one nibble; base64: up to three sextets
    int held_ = 0;              // how many of them `bits_` holds
    int padding_ = 0;           // base64: '=' seen in the current group
};

// Hex comes out in lower case (unless asked for capitals), 64 digits to a line; base64 with padding,
// 76 characters to a line as in MIME.  A non-empty outcome ends with a
// newline; an empty message encodes to nothing.  Unwrapped, the outcome is
// one line without its end, for a record that shares a line with others.
enum class Wrap { lines, none };

// Hex digits past 9 as lower or capital letters; many hosts store them in
// capitals.
enum class HexCase { lower, upper };

class Encoder {
public:
    explicit Encoder(Format format, Wrap wrap = Wrap::lines, HexCase hexCase = HexCase::lower)
        : format_(format), wrap_(wrap), hexDigits_(hexCase == HexCase::upper ? "0123456789ABCDEF" : "0123456789abcdef") {}

    void encode(const std::uint8_t* input, std::size_t length, std::string& output);
    void finish(std::string& output);

private:
    char* putBase64Group(int bytes, char* out);  // returns the end of what it wrote

    Format format_;
    Wrap wrap_;
    const char* hexDigits_;
    std::uint32_t bits_ = 0;  // base64: up to two bytes waiting for a third
    int held_ = 0;
    int column_ = 0;
};

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_CODEC_H
