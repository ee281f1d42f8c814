// SPDX-License-Identifier: MIT
#include "describe.h"

#include <cstdio>

namespace orvikcli {

// Formats one byte for a message; the longest result, such as 0x07 and its null, fits text.
std::string describeByte(std::uint8_t c) {
    char text[8];
    if (c >= 0x21 && c <= 0x7e) {
        std::snprintf(text, sizeof text, "'%c'", c);
    } else {
        std::snprintf(text, sizeof text, "0x%02x", c);
    }
    return text;
}

}  // namespace orvikcli
