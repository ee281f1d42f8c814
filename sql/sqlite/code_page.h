// SPDX-License-Identifier: MIT
// Texts between SQLite's UTF-8 and the code pages hosts keep them in, for
// the text functions of orvikcrypto_sqlite.cpp.  SQLite has no conversions
// of its own, so the two that hosts use are here: Windows-1252 and UTF-8.
//
// Nothing here allocates or fails loudly: each function reports how far it
// got, and the caller words the error.
#ifndef ORVIKCRYPTO_SQL_SQLITE_CODE_PAGE_H
#define ORVIKCRYPTO_SQL_SQLITE_CODE_PAGE_H

#include <cstddef>
#include <cstdint>

namespace orvik::sqlite {

enum class CodePage { windows1252, utf8 };

// The code page a name stands for, spelled as PostgreSQL spells encodings
// (case and punctuation aside): "WIN1252", "windows-1252", "UTF8", "UTF-8".
// False for any other.
bool codePageNamed(const unsigned char* name, std::size_t length, CodePage* codePage);

// The Unicode code point of the UTF-8 character at text[at], which must be
// before length; *next is the offset after it.  False where no well-formed
// character starts there (a stray or missing continuation byte, an
// overlong form, a surrogate, beyond U+10FFFF).
bool decodeUtf8(const std::uint8_t* text, std::size_t length, std::size_t at, std::uint32_t* codePoint,
                std::size_t* next);

// The Windows-1252 byte for a code point; false where the code page has
// none.  No byte is 0 for a code point other than U+0000.
bool windows1252Byte(std::uint32_t codePoint, std::uint8_t* byte);

// The code point of a Windows-1252 byte; false for the five bytes that the
// code page leaves without a character (0x81, 0x8D, 0x8F, 0x90, 0x9D).
bool windows1252CodePoint(std::uint8_t byte, std::uint32_t* codePoint);

// The UTF-8 form of a code point (at most U+10FFFF, no surrogate) into
// out[0 .. 4); returns its length.
std::size_t encodeUtf8(std::uint32_t codePoint, std::uint8_t* out);

}  // namespace orvik::sqlite

#endif  // ORVIKCRYPTO_SQL_SQLITE_CODE_PAGE_H
