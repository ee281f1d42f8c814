// SPDX-License-Identifier: MIT
#include "escapes.h"

#include <cstring>

namespace orvikcli {

namespace {

int hexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isOctal(std::uint8_t c) { return c >= '0' && c <= '7'; }

}  // namespace

bool escapedAt(const std::uint8_t* text, std::size_t at) {
    std::size_t backslashes = 0;
    while (backslashes < at && text[at - 1 - backslashes] == '\\') ++backslashes;
    return backslashes % 2 == 1;
}

void splitEscaped(const std::uint8_t* text, std::size_t length, char delimiter, std::size_t upTo,
                  std::vector<FieldSpan>& spans) {
    spans.clear();
    const auto d = static_cast<std::uint8_t>(delimiter);
    std::size_t start = 0;
    std::size_t p = 0;
    for (;;) {
        while (p < length && text[p] != d) {
            p += text[p] == '\\' ? 2 : 1;
        }
        if (p > length) p = length;  // a last backslash, which unescape() refuses
        FieldSpan span;
        span.start = start;
        span.length = p - start;
        spans.push_back(span);
        if (p == length || spans.size() == upTo) return;
        start = ++p;
    }
}

bool unescape(Escapes escapes, const std::uint8_t* field, std::size_t length, std::vector<std::uint8_t>& value,
              std::size_t& errorOffset, std::string& why) {
    for (std::size_t p = 0; p < length;) {
        const void* found = std::memchr(field + p, '\\', length - p);
        const std::size_t backslash =
            found == nullptr ? length : static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - field);
        value.insert(value.end(), field + p, field + backslash);
        if (backslash == length) break;
        if (backslash + 1 == length) {
            errorOffset = backslash;
            why = "a backslash with nothing after it, which escapes nothing";
            return false;
        }
        const std::uint8_t c = field[backslash + 1];
        p = backslash + 2;
        if (escapes == Escapes::postgres) {
            // COPY FROM: C's letters, up to three octal digits, \x and up to
            // two hex digits; any other byte stands for itself.
            switch (c) {
                case 'b': value.push_back('\b'); continue;
                case 'f': value.push_back('\f'); continue;
                case 'n': value.push_back('\n'); continue;
                case 'r': value.push_back('\r'); continue;
                case 't': value.push_back('\t'); continue;
                case 'v': value.push_back('\v'); continue;
                default: break;
            }
            if (isOctal(c)) {
                unsigned octal = c - '0';
                for (int n = 0; n < 2 && p < length && isOctal(field[p]); ++n) octal = octal * 8 + (field[p++] - '0');
                value.push_back(static_cast<std::uint8_t>(octal & 0xff));
                continue;
            }
            if (c == 'x' && p < length && hexValue(field[p]) >= 0) {
                int hex = hexValue(field[p++]);
                if (p < length && hexValue(field[p]) >= 0) hex = hex * 16 + hexValue(field[p++]);
                value.push_back(static_cast<std::uint8_t>(hex));
                continue;
            }
            value.push_back(c);
            continue;
        }
        // LOAD DATA: \0 \b \n \r \t \Z; any other byte stands for itself.
        switch (c) {
            case '0': value.push_back(0); break;
            case 'b': value.push_back('\b'); break;
            case 'n': value.push_back('\n'); break;
            case 'r': value.push_back('\r'); break;
            case 't': value.push_back('\t'); break;
            case 'Z': value.push_back(26); break;
            default: value.push_back(c); break;
        }
    }
    return true;
}

void appendEscaped(Escapes escapes, std::string& out, const char* value, std::size_t length, char delimiter) {
    for (std::size_t n = 0; n < length; ++n) {
        const char c = value[n];
        if (escapes == Escapes::postgres) {
            // COPY TO: the control bytes C names, a backslash and the
            // delimiter; every other byte as it is.
            const char* letter = nullptr;
            switch (c) {
                case '\b': letter = "\\b"; break;
                case '\f': letter = "\\f"; break;
                case '\n': letter = "\\n"; break;
                case '\r': letter = "\\r"; break;
                case '\t': letter = "\\t"; break;
                case '\v': letter = "\\v"; break;
                case '\\': letter = "\\\\"; break;
                default: break;
            }
            if (letter != nullptr) {
                out += letter;
            } else {
                if (c == delimiter) out += '\\';
                out += c;
            }
            continue;
        }
        // INTO OUTFILE: a backslash before itself, the delimiter and the line
        // end, \0 for a zero byte.  A CR is written \r, which LOAD DATA reads
        // as one, so that it cannot join the line end.
        if (c == '\0') {
            out += "\\0";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            if (c == '\\' || c == delimiter || c == '\n') out += '\\';
            out += c;
        }
    }
}

}  // namespace orvikcli
