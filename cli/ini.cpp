// SPDX-License-Identifier: MIT
#include "ini.h"

namespace orvikcli {

namespace {

bool isBlank(std::uint8_t c) { return c == ' ' || c == '\t'; }

// Only ASCII A to Z change; bytes above 0x7f pass through untouched, whatever the code page.
std::string lower(const std::uint8_t* text, std::size_t length) {
    std::string out(reinterpret_cast<const char*>(text), length);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

// `text` must come without its line end: '\r' and '\n' are not blanks here, so either would stay
// in the value and hide a closing quote.
IniLine readIniLine(const std::uint8_t* text, std::size_t length) {
    IniLine line;
    std::size_t p = 0;
    while (p < length && isBlank(text[p])) ++p;
    if (p == length || text[p] == ';' || text[p] == '#') return line;
    if (text[p] == '[') {
        // Without a ']' the name runs to the end of the line.
        std::size_t close = p + 1;
        while (close < length && text[close] != ']') ++close;
        std::size_t start = p + 1;
        std::size_t end = close;
        while (start < end && isBlank(text[start])) ++start;
        while (end > start && isBlank(text[end - 1])) --end;
        line.kind = IniLine::Kind::section;
        line.section = lower(text + start, end - start);
        return line;
    }
    // The first '=' splits the pair, so later ones belong to the value.
    std::size_t equals = p;
    while (equals < length && text[equals] != '=') ++equals;
    if (equals == length) return line;
    std::size_t keyEnd = equals;
    while (keyEnd > p && isBlank(text[keyEnd - 1])) --keyEnd;
    std::size_t start = equals + 1;
    std::size_t end = length;
    while (start < end && isBlank(text[start])) ++start;
    while (end > start && isBlank(text[end - 1])) --end;
    line.kind = IniLine::Kind::pair;
    line.key = lower(text + p, keyEnd - p);
    // Blanks went first, so those inside the quotes survive: `Key = " a "` gives valueStart 7 and
    // valueLength 3. The length test keeps a lone quote from counting as both ends.
    if (end - start >= 2 && text[start] == '"' && text[end - 1] == '"') {
        ++start;
        --end;
        line.quoted = true;
    }
    line.valueStart = start;
    line.valueLength = end - start;
    return line;
}

// Only `name` is lowered here; `section` and `key` must already be in lower case, as readIniLine
// leaves them.
bool iniNames(const std::string& name, const std::string& section, const std::string& key) {
    const std::string wanted = lower(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
    // Tried before the split, so a key that itself holds a dot matches whole.
    if (wanted == key) return true;
    const std::size_t dot = wanted.find('.');
    return dot != std::string::npos && wanted.compare(0, dot, section) == 0 && dot == section.size() &&
           wanted.compare(dot + 1, std::string::npos, key) == 0;
}

// Mirrors the trimming and unquoting in readIniLine; a single '"' passes.
bool iniReadsBack(const char* value, std::size_t length) {
    if (length == 0) return true;
    const auto first = static_cast<std::uint8_t>(value[0]);
    const auto last = static_cast<std::uint8_t>(value[length - 1]);
    if (isBlank(first) || isBlank(last)) return false;
    return !(length >= 2 && first == '"' && last == '"');
}

}  // namespace orvikcli
