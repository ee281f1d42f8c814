// SPDX-License-Identifier: MIT
// JavaScript strings (UTF-16 code units) to and from the hosts' code pages,
// on the SQL functions' tables (sql/sqlite/code_page.h), so that a string
// encrypted from JavaScript holds the bytes a database function would give.
// Shared by the native addon and the WebAssembly build.
#ifndef ORVIKCRYPTO_NODE_TEXT_H
#define ORVIKCRYPTO_NODE_TEXT_H

#include <cstddef>
#include <cstdint>

#include "sql/sqlite/code_page.h"

namespace orvik::node {

using sqlite::CodePage;

// What stopped a conversion.
enum class TextFault : std::int32_t { none = 0, notInCodePage = 1, zero = 2 };

struct TextOutcome {
    TextFault fault;
    std::size_t at;       // where it stopped: a code unit of the string, or a byte
    std::size_t written;  // bytes or code units written before that
};

// The most bytes encodeUnits writes for `count` code units.
constexpr std::size_t encodedRoom(CodePage codePage, std::size_t count) {
    return codePage == CodePage::utf8 ? 3 * count : count;
}

// units[0 .. count) into out, in codePage.  A lone surrogate, or a
// character the code page has no byte for, stops it; so does U+0000 when
// refuseZero (a text cannot hold one: crypto() would end it there).
inline TextOutcome encodeUnits(CodePage codePage, const char16_t* units, std::size_t count, bool refuseZero,
                               std::uint8_t* out) {
    std::size_t written = 0;
    for (std::size_t at = 0; at < count;) {
        std::uint32_t codePoint = units[at];
        std::size_t next = at + 1;
        if (codePoint >= 0xd800 && codePoint <= 0xdfff) {
            const bool paired = codePoint <= 0xdbff && next < count && units[next] >= 0xdc00 && units[next] <= 0xdfff;
            if (!paired) return {TextFault::notInCodePage, at, written};
            codePoint = 0x10000 + ((codePoint - 0xd800) << 10) + (units[next] - 0xdc00u);
            ++next;
        }
        if (codePoint == 0 && refuseZero) return {TextFault::zero, at, written};
        if (codePage == CodePage::utf8) {
            written += sqlite::encodeUtf8(codePoint, out + written);
        } else if (!sqlite::windows1252Byte(codePoint, out + written)) {
            return {TextFault::notInCodePage, at, written};
        } else {
            ++written;
        }
        at = next;
    }
    return {TextFault::none, count, written};
}

// bytes[0 .. count) read in codePage into out, which has room for count
// code units (no character takes more units than bytes).  A byte that
// starts no character stops it.
inline TextOutcome decodeBytes(CodePage codePage, const std::uint8_t* bytes, std::size_t count, char16_t* out) {
    std::size_t written = 0;
    for (std::size_t at = 0; at < count;) {
        std::uint32_t codePoint;
        std::size_t next = at + 1;
        const bool known = codePage == CodePage::utf8 ? sqlite::decodeUtf8(bytes, count, at, &codePoint, &next)
                                                      : sqlite::windows1252CodePoint(bytes[at], &codePoint);
        if (!known) return {TextFault::notInCodePage, at, written};
        if (codePoint >= 0x10000) {
            out[written++] = static_cast<char16_t>(0xd800 + ((codePoint - 0x10000) >> 10));
            out[written++] = static_cast<char16_t>(0xdc00 + ((codePoint - 0x10000) & 0x3ff));
        } else {
            out[written++] = static_cast<char16_t>(codePoint);
        }
        at = next;
    }
    return {TextFault::none, count, written};
}

}  // namespace orvik::node

#endif  // ORVIKCRYPTO_NODE_TEXT_H
