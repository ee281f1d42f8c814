#include "codec.h"

#include <cstdio>

namespace orvikcli {

namespace {

const char kHexDigits[] = "0123456789abcdef";
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kHexLine = 64;
constexpr int kBase64Line = 76;

bool isSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int hexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int base64Value(std::uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// 'g' for a printable character, 0x07 for any other, so that a message
// never puts a control character on the user's terminal.
std::string describe(std::uint8_t c) {
    char text[8];
    if (c >= 0x21 && c <= 0x7e) {
        std::snprintf(text, sizeof text, "'%c'", c);
    } else {
        std::snprintf(text, sizeof text, "0x%02x", c);
    }
    return text;
}

}  // namespace

void Decoder::decode(const std::uint8_t* input, std::size_t length, std::vector<std::uint8_t>& output) {
    if (format_ == Format::raw) {
        output.insert(output.end(), input, input + length);
        offset_ += length;
        return;
    }
    for (std::size_t p = 0; p < length; ++p, ++offset_) {
        if (isSpace(input[p])) continue;
        if (format_ == Format::hex) {
            decodeHex(input[p], output);
        } else {
            decodeBase64(input[p], output);
        }
    }
}

void Decoder::decodeHex(std::uint8_t c, std::vector<std::uint8_t>& output) {
    const int value = hexValue(c);
    if (value < 0) throw DecodeError(describe(c) + " is not a hex digit", offset_);
    bits_ = (bits_ << 4) | static_cast<std::uint32_t>(value);
    if (++held_ == 2) {
        output.push_back(static_cast<std::uint8_t>(bits_));
        bits_ = 0;
        held_ = 0;
    }
}

void Decoder::decodeBase64(std::uint8_t c, std::vector<std::uint8_t>& output) {
    if (c == '=') {
        // Two sextets carry one byte and three carry two; '=' stands for
        // the rest of the group of four, and nothing may come before two.
        if (held_ + padding_ < 2 || held_ + padding_ == 4) {
            throw DecodeError("'=' where no padding can be", offset_);
        }
        ++padding_;
        return;
    }
    const int value = base64Value(c);
    if (value < 0) throw DecodeError(describe(c) + " is not a base64 character", offset_);
    if (padding_ != 0) throw DecodeError(describe(c) + " after the closing '='", offset_);
    bits_ = (bits_ << 6) | static_cast<std::uint32_t>(value);
    if (++held_ == 4) {
        output.push_back(static_cast<std::uint8_t>(bits_ >> 16));
        output.push_back(static_cast<std::uint8_t>(bits_ >> 8));
        output.push_back(static_cast<std::uint8_t>(bits_));
        bits_ = 0;
        held_ = 0;
    }
}

void Decoder::finish(std::vector<std::uint8_t>& output) {
    if (format_ == Format::hex && held_ != 0) {
        throw DecodeError("the hex digits end with half a byte", offset_);
    }
    if (format_ != Format::base64) return;
    if (held_ == 1) throw DecodeError("the base64 text ends inside a group", offset_);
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

void Encoder::put(char c, std::string& output) {
    output += c;
    const int line = format_ == Format::hex ? kHexLine : kBase64Line;
    if (++column_ == line) {
        output += '\n';
        column_ = 0;
    }
}

void Encoder::putBase64Group(int bytes, std::string& output) {
    // `bits_` holds `bytes` bytes, the first on top, padded to 24 bits.
    const std::uint32_t group = bits_ << (8 * (3 - bytes));
    for (int n = 0; n < 4; ++n) {
        put(n <= bytes ? kBase64Alphabet[(group >> (18 - 6 * n)) & 63] : '=', output);
    }
    bits_ = 0;
    held_ = 0;
}

void Encoder::encode(const std::uint8_t* input, std::size_t length, std::string& output) {
    if (format_ == Format::raw) {
        output.append(reinterpret_cast<const char*>(input), length);
        return;
    }
    for (std::size_t p = 0; p < length; ++p) {
        if (format_ == Format::hex) {
            put(kHexDigits[input[p] >> 4], output);
            put(kHexDigits[input[p] & 15], output);
        } else {
            bits_ = (bits_ << 8) | input[p];
            if (++held_ == 3) putBase64Group(3, output);
        }
    }
}

void Encoder::finish(std::string& output) {
    if (format_ == Format::raw) return;
    if (held_ != 0) putBase64Group(held_, output);
    if (column_ != 0) {
        output += '\n';
        column_ = 0;
    }
}

}  // namespace orvikcli
