// SPDX-License-Identifier: MIT
// Bytes as messages show them.
#ifndef ORVIKCRYPTO_CLI_DESCRIBE_H
#define ORVIKCRYPTO_CLI_DESCRIBE_H

#include <cstdint>
#include <string>

namespace orvikcli {

// A printable character in quotes ('g'), any other byte, space included, in
// hex (0x07, 0x20), so that a message never puts a control character on the
// user's terminal.
std::string describeByte(std::uint8_t c);

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_DESCRIBE_H
