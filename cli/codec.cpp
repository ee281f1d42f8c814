// SPDX-License-Identifier: MIT
#include "codec.h"

#include <array>

#include "describe.h"

namespace orvikcli {

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kHexLine = 64;
constexpr int kBase64Line = 76;

// What each input character means to a decoder: its value, or one of these.
constexpr std::int8_t kSpace = -1;
constexpr std::int8_t kPadding = -2;
constexpr std::int8_t kInvalid = -3;

using Table = std::array<std::int8_t, 256>;

constexpr Table makeTable(Format format) {
    Table table{};
    for (int c = 0; c < 256; ++c) {
        std::int8_t value = kInvalid;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') value = kSpace;
        if (format == Format::hex) {
            if (c >= '0' && c <= '9') value = static_cast<std::int8_t>(c - '0');
            if (c >= 'a' && c <= 'f') value = static_cast<std::int8_t>(c - 'a' + 10);
            if (c >= 'A' && c <= 'F') value = static_cast<std::int8_t>(c - 'A' + 10);
        } else {
            if (c >= 'A' && c <= 'Z') value = static_cast<std::int8_t>(c - 'A');
            if (c >= 'a' && c <= 'z') value = static_cast<std::int8_t>(c - 'a' + 26);
            if (c >= '0' && c <= '9') value = static_cast<std::int8_t>(c - '0' + 52);
            if (c == '+') value = 62;
            if (c == '/') value = 63;
            if (c == '=') value = kPadding;
        }
        table[static_cast<std::size_t>(c)] = value;
    }
    return table;
}

constexpr Table kHexTable = makeTable(Format::hex);
constexpr Table kBase64Table = makeTable(Format::base64);

}  // namespace

const char* formatName(Format format) {
    switch (format) {
        case Format::hex: return "hex";
        case Format::base64: return "base64";
        case Format::raw: break;
    }
    return "raw";
}

void Decoder::decode(const std::uint8_t* input, std::size_t length, std::vector<std::uint8_t>& output) {
    if (format_ == Format::raw) {
        output.insert(output.end(), input, input + length);
        offset_ += length;
        return;
    }
    // Room for the most either format can yield, written through a pointer
    // and trimmed at the end: this loop is the tool's hot path for encoded
    // input.  A group begun in an earlier piece may end in this one, so a
    // single base64 character can complete three bytes.
    const std::size_t start = output.size();
    output.resize(start + length + 2);
    std::uint8_t* out = output.data() + start;
    const Table& table = format_ == Format::hex ? kHexTable : kBase64Table;
    const int bitsPerCharacter = format_ == Format::hex ? 4 : 6;
    const int perGroup = format_ == Format::hex ? 2 : 4;
    try {
        for (std::size_t p = 0; p < length; ++p, ++offset_) {
            const std::int8_t value = table[input[p]];
            if (value == kSpace) continue;
            if (value < 0 || padding_ != 0) {
                unusual(input[p], value);
                continue;
            }
            lastOffset_ = offset_;
            last_ = input[p];
            bits_ = (bits_ << bitsPerCharacter) | static_cast<std::uint32_t>(value);
            if (++held_ == perGroup) {
                if (perGroup == 4) {
                    *out++ = static_cast<std::uint8_t>(bits_ >> 16);
                    *out++ = static_cast<std::uint8_t>(bits_ >> 8);
                }
                *out++ = static_cast<std::uint8_t>(bits_);
                bits_ = 0;
                held_ = 0;
            }
        }
    } catch (...) {
        output.resize(static_cast<std::size_t>(out - output.data()));
        throw;
    }
    output.resize(static_cast<std::size_t>(out - output.data()));
}

void Decoder::unusual(std::uint8_t c, std::int8_t value) {
    if (value == kPadding) {
        // Two sextets carry one byte and three carry two; '=' stands for
        // the rest of the group of four, and nothing may come before two.
        if (held_ + padding_ < 2 || held_ + padding_ == 4) {
            throw DecodeError("'=' where no padding can be", offset_);
        }
        ++padding_;
        return;
    }
    if (value == kInvalid) {
        throw DecodeError(describeByte(c) + (format_ == Format::hex ? " is not a hex digit" : " is not a base64 character"),
                          offset_);
    }
    throw DecodeError(describeByte(c) + " after the closing '='", offset_);
}

void Decoder::finish(std::vector<std::uint8_t>& output) {
    // Whatever carried bits last is the character left alone: anything
    // after it would have completed its byte.
    if (format_ == Format::hex && held_ != 0) {
        throw DecodeError("an odd number of hex digits: the last, " + describeByte(last_) + ", is half a byte",
                          lastOffset_);
    }
    if (format_ != Format::base64) return;
    if (held_ == 1) {
        throw DecodeError("the base64 text ends inside a group: " + describeByte(last_) + " carries no whole byte",
                          lastOffset_);
    }
    if (padding_ != 0 && held_ + padding_ != 4) {
        throw DecodeError("the base64 padding is incomplete", offset_);
    }
    // The low bits of a short group are filler; the whole bytes sit on top.
    if (held_ == 2) output.push_back(static_cast<std::uint8_t>(bits_ >> 4));
    if (held_ == 3) {
        output.push_back(static_cast<std::uint8_t>(bits_ >> 10));
        output.push_back(static_cast<std::uint8_t>(bits_ >> 2));
    }
    bits_ = 0;
    held_ = 0;
    padding_ = 0;
}

void Encoder::encode(const std::uint8_t* input, std::size_t length, std::string& output) {
    if (format_ == Format::raw) {
        output.append(reinterpret_cast<const char*>(input), length);
        return;
    }
    // Room for the most this piece can give, written through a pointer and
    // trimmed at the end.
    const std::size_t start = output.size();
    output.resize(start + 2 * length + length / 16 + 8);
    char* out = &output[start];
    const int line = format_ == Format::hex ? kHexLine : kBase64Line;
    for (std::size_t p = 0; p < length; ++p) {
        if (format_ == Format::hex) {
            *out++ = hexDigits_[input[p] >> 4];
            *out++ = hexDigits_[input[p] & 15];
            column_ += 2;
        } else {
            bits_ = (bits_ << 8) | input[p];
            if (++held_ < 3) continue;
            out = putBase64Group(3, out);
        }
        // Both line lengths hold whole groups (two digits, four
        // characters), so a line can only end after a group.
        if (column_ == line) {
            if (wrap_ == Wrap::lines) *out++ = '\n';
            column_ = 0;
        }
    }
    output.resize(static_cast<std::size_t>(out - output.data()));
}

char* Encoder::putBase64Group(int bytes, char* out) {
    // `bits_` holds `bytes` bytes, the first on top, padded to 24 bits.
    const std::uint32_t group = bits_ << (8 * (3 - bytes));
    for (int n = 0; n < 4; ++n) {
        *out++ = n <= bytes ? kBase64Alphabet[(group >> (18 - 6 * n)) & 63] : '=';
    }
    column_ += 4;
    bits_ = 0;
    held_ = 0;
    return out;
}

void Encoder::finish(std::string& output) {
    if (format_ == Format::raw) return;
    if (held_ != 0) {
        char group[4];
        putBase64Group(held_, group);
        output.append(group, sizeof group);
    }
    if (column_ != 0 && wrap_ == Wrap::lines) output += '\n';
    column_ = 0;
}

}  // namespace orvikcli
