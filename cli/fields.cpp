// SPDX-License-Identifier: MIT
#include "fields.h"

#include <algorithm>
#include <cstring>

#include "failure.h"

namespace orvikcli {

namespace {

// Turns the value of --field into an ordered list of choices, and cuts a plain line into spans.
// parseFieldList sorts and checks a list of numbers at once. A list with any name keeps the order
// typed, its names numbered 0, until numberByHeader has looked them up; only then is it sorted and
// checked. Sorting comes first on both routes because checkOrder compares neighbours only.
bool isNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::size_t fieldNumber(const std::string& item, const std::string& text) {
    if (item.size() > 6 || std::stoul(item) == 0) {
        throw UsageError("--field takes field numbers from 1, names and N-, not '" + text + "'");
    }
    return std::stoul(item);
}

// Numbers in order, none twice, and nothing at or after a "N-" but itself.
void checkOrder(const FieldList& fields, const std::string& text) {
    for (std::size_t n = 1; n < fields.size(); ++n) {
        if (fields[n].number == fields[n - 1].number) {
            throw UsageError("--field '" + text + "' names field " + std::to_string(fields[n].number) + " twice");
        }
        if (fields[n - 1].toEnd) {
            throw UsageError("--field '" + text + "': " + std::to_string(fields[n - 1].number) +
                             "- takes every field after it already");
        }
    }
}

void sortByNumber(FieldList& fields) {
    std::stable_sort(fields.begin(), fields.end(),
                     [](const FieldChoice& a, const FieldChoice& b) { return a.number < b.number; });
}

}  // namespace

FieldList parseFieldList(const std::string& text) {
    FieldList fields;
    std::size_t from = 0;
    for (;;) {
        FieldChoice choice;
        if (from < text.size() && text[from] == '"') {
            // A name in double quotes, as CSV quotes a header field that
            // holds a comma: "last, first", a quote in it written twice.
            std::size_t p = from + 1;
            for (;; ++p) {
                if (p == text.size()) throw UsageError("--field '" + text + "': a quoted name is never closed");
                if (text[p] != '"') {
                    choice.name += text[p];
                } else if (p + 1 < text.size() && text[p + 1] == '"') {
                    choice.name += '"';
                    ++p;
                } else {
                    break;
                }
            }
            if (choice.name.empty()) throw UsageError("--field '" + text + "': a quoted name is empty");
            if (p + 1 < text.size() && text[p + 1] != ',') {
                throw UsageError("--field '" + text + "': a comma or the end must follow a quoted name");
            }
            fields.push_back(choice);
            if (p + 1 == text.size()) break;
            from = p + 2;
            continue;
        }
        const std::size_t comma = text.find(',', from);
        const std::string item = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (isNumber(item)) {
            choice.number = fieldNumber(item, text);
        } else if (item.size() > 1 && item.back() == '-' && isNumber(item.substr(0, item.size() - 1))) {
            choice.number = fieldNumber(item.substr(0, item.size() - 1), text);
            choice.toEnd = true;
        } else if (!item.empty()) {
            choice.name = item;
        } else {
            throw UsageError("--field takes field numbers from 1, names and N-, joined by commas, not '" + text +
                             "'");
        }
        fields.push_back(choice);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (!namesAny(fields)) {
        sortByNumber(fields);
        checkOrder(fields, text);
    }
    return fields;
}

bool namesAny(const FieldList& fields) {
    return std::any_of(fields.begin(), fields.end(), [](const FieldChoice& f) { return !f.name.empty(); });
}

void numberByHeader(FieldList& fields, const std::vector<std::string>& header, const std::string& where) {
    // Rebuilt before the list is sorted, so that checkOrder's message shows the choices in the
    // order given, names included.
    std::string text;
    for (const FieldChoice& choice : fields) {
        if (!text.empty()) text += ',';
        text += choice.name.empty() ? std::to_string(choice.number) + (choice.toEnd ? "-" : "") : choice.name;
    }
    for (FieldChoice& choice : fields) {
        if (choice.name.empty()) continue;
        const auto found = std::find(header.begin(), header.end(), choice.name);
        if (found == header.end()) throw Failure(where + ": the header has no field named '" + choice.name + "'");
        if (std::find(found + 1, header.end(), choice.name) != header.end()) {
            throw Failure(where + ": the header names two fields '" + choice.name + "'");
        }
        choice.number = static_cast<std::size_t>(found - header.begin()) + 1;
    }
    sortByNumber(fields);
    try {
        checkOrder(fields, text);
    } catch (const UsageError& error) {
        // A clash such as id,1 with id as the first field shows only against this header, so it is
        // thrown as failed work, not as a wrong command line.
        throw Failure(where + ": " + error.what());
    }
}

void splitPlain(const std::uint8_t* text, std::size_t length, char delimiter, std::size_t upTo,
                std::vector<FieldSpan>& spans) {
    spans.clear();
    std::size_t start = 0;
    for (;;) {
        // After a trailing delimiter start equals length and memchr searches zero bytes, which
        // adds an empty last field: a,b, gives spans at 0, 2 and 4.
        const void* found = std::memchr(text + start, delimiter, length - start);
        const std::size_t end =
            found == nullptr ? length : static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - text);
        FieldSpan span;
        span.start = start;
        span.length = end - start;
        spans.push_back(span);
        // At least one span is in by now, so an upTo of 0 never matches and the whole line is
        // split.
        if (found == nullptr || spans.size() == upTo) return;
        start = end + 1;
    }
}

}  // namespace orvikcli
