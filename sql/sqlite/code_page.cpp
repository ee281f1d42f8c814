// SPDX-License-Identifier: MIT
// Windows-1252 and UTF-8 for the SQLite text functions (code_page.h).
#include "sql/sqlite/code_page.h"

namespace orvik::sqlite {

namespace {

// Windows-1252 is Latin-1 but for 0x80..0x9F, where it puts punctuation
// and letters in place of C1 controls and leaves five bytes unassigned (0).
constexpr std::uint16_t kHighControls[32] = {
    0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017d, 0,      0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178,
};

bool isContinuation(std::uint8_t byte) { return (byte & 0xc0) == 0x80; }

}  // namespace

// *codePage is written only on a match. Dropped characters don't count against the buffer, so a
// long run of punctuation around "UTF-8" still folds to "utf8".
bool codePageNamed(const unsigned char* name, std::size_t length, CodePage* codePage) {
    // Letters lower-cased and digits kept, the rest dropped, as PostgreSQL
    // compares encoding names.
    char spelled[16];
    std::size_t kept = 0;
    for (std::size_t at = 0; at < length; ++at) {
        unsigned char c = name[at];
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            // One slot stays free for the terminator. The longest accepted spelling,
            // "windows1252", has 11 characters, so a name with more than 15 letters and digits
            // can't match anyway.
            if (kept == sizeof spelled - 1) return false;
            spelled[kept++] = static_cast<char>(c);
        }
    }
    spelled[kept] = 0;
    // Both strings must end together, so "utf" and "utf80" both fail. The terminator in spelled
    // stops the loop before it reads unwritten bytes.
    const auto is = [&](const char* candidate) {
        std::size_t at = 0;
        while (candidate[at] != 0 && candidate[at] == spelled[at]) ++at;
        return candidate[at] == 0 && spelled[at] == 0;
    };
    if (is("win1252") || is("windows1252")) {
        *codePage = CodePage::windows1252;
        return true;
    }
    if (is("utf8")) {
        *codePage = CodePage::utf8;
        return true;
    }
    return false;
}

// The lead byte gives the length and the top bits; each continuation byte shifts in six more. E2
// 82 AC goes 0x2, 0x82, 0x20AC. The outputs are written only on success, so a caller must not
// advance by *next after false.
bool decodeUtf8(const std::uint8_t* text, std::size_t length, std::size_t at, std::uint32_t* codePoint,
                std::size_t* next) {
    const std::uint8_t lead = text[at];
    std::size_t count = 0;
    std::uint32_t value = 0;
    std::uint32_t least = 0;
    if (lead < 0x80) {
        *codePoint = lead;
        *next = at + 1;
        return true;
    }
    if (lead >= 0xc2 && lead <= 0xdf) {
        count = 1;
        value = lead & 0x1fU;
        least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        count = 2;
        value = lead & 0x0fU;
        least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        count = 3;
        value = lead & 0x07U;
        least = 0x10000;
    } else {
        return false;  // a continuation byte, an overlong lead (C0, C1), or past U+10FFFF
    }
    // Since at is below length, the subtraction can't wrap, and the loop below never reads past
    // the end of a truncated character.
    if (length - at - 1 < count) return false;
    for (std::size_t n = 1; n <= count; ++n) {
        if (!isContinuation(text[at + n])) return false;
        value = (value << 6) | (text[at + n] & 0x3fU);
    }
    // The lead byte alone doesn't rule these out: E0 80 80 decodes to 0, below 0x800; ED A0 80 to
    // the surrogate 0xD800; F4 90 80 80 to 0x110000.
    if (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return false;
    *codePoint = value;
    *next = at + 1 + count;
    return true;
}

bool windows1252Byte(std::uint32_t codePoint, std::uint8_t* byte) {
    if (codePoint < 0x80 || (codePoint >= 0xa0 && codePoint <= 0xff)) {
        *byte = static_cast<std::uint8_t>(codePoint);
        return true;
    }
    // The position in the table gives the byte: U+2019 is entry 18, hence 0x92. U+0080..U+009F
    // reach this search too and match nothing.
    for (std::uint8_t n = 0; n < 32; ++n) {
        if (kHighControls[n] != 0 && kHighControls[n] == codePoint) {
            *byte = static_cast<std::uint8_t>(0x80 + n);
            return true;
        }
    }
    return false;
}

bool windows1252CodePoint(std::uint8_t byte, std::uint32_t* codePoint) {
    if (byte < 0x80 || byte >= 0xa0) {
        *codePoint = byte;
        return true;
    }
    *codePoint = kHighControls[byte - 0x80];
    // Byte 0 has returned above, so a zero here means only an unassigned byte; *codePoint is then
    // left at 0.
    return *codePoint != 0;
}

// The length depends on codePoint alone, which lets orvikDecryptText count with a scratch buffer
// first and then write exactly that many bytes.
std::size_t encodeUtf8(std::uint32_t codePoint, std::uint8_t* out) {
    if (codePoint < 0x80) {
        out[0] = static_cast<std::uint8_t>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<std::uint8_t>(0xc0 | (codePoint >> 6));
        out[1] = static_cast<std::uint8_t>(0x80 | (codePoint & 0x3f));
        return 2;
    }
    // U+2019 becomes E2 80 99. No Windows-1252 character needs more than these three bytes.
    if (codePoint < 0x10000) {
        out[0] = static_cast<std::uint8_t>(0xe0 | (codePoint >> 12));
        out[1] = static_cast<std::uint8_t>(0x80 | ((codePoint >> 6) & 0x3f));
        out[2] = static_cast<std::uint8_t>(0x80 | (codePoint & 0x3f));
        return 3;
    }
    out[0] = static_cast<std::uint8_t>(0xf0 | (codePoint >> 18));
    out[1] = static_cast<std::uint8_t>(0x80 | ((codePoint >> 12) & 0x3f));
    out[2] = static_cast<std::uint8_t>(0x80 | ((codePoint >> 6) & 0x3f));
    out[3] = static_cast<std::uint8_t>(0x80 | (codePoint & 0x3f));
    return 4;
}

}  // namespace orvik::sqlite
