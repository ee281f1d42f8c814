// SPDX-License-Identifier: MIT
// Backslash-escaped text tables, as databases dump them: PostgreSQL's
// COPY ... TO in its text format and MySQL's SELECT ... INTO OUTFILE (and
// mysqldump --tab).  A field is read as COPY ... FROM or LOAD DATA reads it
// and written as the dump writes it, so that the database reads the result
// back.  A backslash escapes the byte after it, a delimiter or a line end
// included, so neither splits there.
#ifndef ORVIKCRYPTO_CLI_ESCAPES_H
#define ORVIKCRYPTO_CLI_ESCAPES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "csv.h"

namespace orvikcli {

enum class Escapes { none, postgres, mysql };

// Both dumps write a NULL as this, and read it as NULL only as a whole field.
inline constexpr char kEscapedNull[] = "\\N";

// Whether the LF at text[at] is escaped: an odd run of backslashes before it.
bool escapedAt(const std::uint8_t* text, std::size_t at);

// The spans of the first `upTo` fields of an escaped line (all for 0),
// a delimiter after a backslash being data.
void splitEscaped(const std::uint8_t* text, std::size_t length, char delimiter, std::size_t upTo,
                  std::vector<FieldSpan>& spans);

// Appends the value of an escaped field to `value`.  False, with the
// offset of the byte in the field and why, for a field the database would
// not read (a backslash with nothing after it).
bool unescape(Escapes escapes, const std::uint8_t* field, std::size_t length, std::vector<std::uint8_t>& value,
              std::size_t& errorOffset, std::string& why);

// Appends `value` escaped as the dump writes it, with `delimiter` between
// fields and LF after a record.
void appendEscaped(Escapes escapes, std::string& out, const char* value, std::size_t length, char delimiter);

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_ESCAPES_H
