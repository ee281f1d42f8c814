// SPDX-License-Identifier: MIT
// Which fields of a record are transformed, as --field names them, and
// where they are in a plain line, whose fields are the bytes between
// delimiters, quotes and all.
#ifndef ORVIKCRYPTO_CLI_FIELDS_H
#define ORVIKCRYPTO_CLI_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "csv.h"

namespace orvikcli {

struct FieldChoice {
    std::size_t number = 0;  // from 1; 0 for a name the header has not given a number yet
    std::string name;        // as the header names it, or empty
    bool toEnd = false;      // "N-": the field and everything after it, delimiters included
};

// In increasing order of number once every name has one, none twice, and
// a "N-" only last.
using FieldList = std::vector<FieldChoice>;

// Reads --field's value: numbers from 1, names, and "N-", joined by commas
// ("3", "3,5", "2-", "password", "id,password").  Throws UsageError.
FieldList parseFieldList(const std::string& text);

bool namesAny(const FieldList& fields);

// Gives each named choice the number of the header field of that name and
// puts the list in order.  Throws Failure, with `where` before the
// message, for a name the header lacks or holds twice.
void numberByHeader(FieldList& fields, const std::vector<std::string>& header, const std::string& where);

// The spans of the first `upTo` fields of a plain line (all of them for
// 0); fewer when the line has fewer.
void splitPlain(const std::uint8_t* text, std::size_t length, char delimiter, std::size_t upTo,
                std::vector<FieldSpan>& spans);

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_FIELDS_H
