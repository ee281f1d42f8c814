// SPDX-License-Identifier: MIT
// The lines of an INI file as Windows' GetPrivateProfileString reads them:
// [sections], key=value pairs with the spaces around key and value left
// out and one pair of double quotes around the value taken off, and every
// other line (comments, blank lines) left alone.
#ifndef ORVIKCRYPTO_CLI_INI_H
#define ORVIKCRYPTO_CLI_INI_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvikcli {

struct IniLine {
    enum class Kind { other, section, pair };
    Kind kind = Kind::other;
    std::string section;  // a section line's name, in lower case
    std::string key;      // a pair's key, in lower case
    // A pair's value, as GetPrivateProfileString returns it, in the line.
    std::size_t valueStart = 0;
    std::size_t valueLength = 0;
    bool quoted = false;  // the value stands between double quotes, which are the line's
};

IniLine readIniLine(const std::uint8_t* text, std::size_t length);

// Whether --field's `name` (any case) names `key` of `section`: "password"
// names it in every section, "Database.password" in that one.
bool iniNames(const std::string& name, const std::string& section, const std::string& key);

// Whether a value would be read back by GetPrivateProfileString as itself
// when written unquoted: no spaces at either end, no quotes around it.
bool iniReadsBack(const char* value, std::size_t length);

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_INI_H
