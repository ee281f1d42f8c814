// SPDX-License-Identifier: MIT
// The extended attributes a replaced file keeps.
#ifndef ORVIKCRYPTO_CLI_ATTRIBUTES_H
#define ORVIKCRYPTO_CLI_ATTRIBUTES_H

#include <string>

namespace orvikcli {

// Copies every extended attribute of the file at `old` onto the new file
// `fd`, its access control list (system.posix_acl_access) among them.  A
// file system without extended attributes has none to copy.  One that
// cannot be read or set throws a Failure naming `name` and the attribute,
// unless the new file holds it already with the same value (a security
// label given by the directory, say).
void keepAttributes(const std::string& old, int fd, const std::string& name);

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_ATTRIBUTES_H
