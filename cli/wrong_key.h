// SPDX-License-Identifier: MIT
// The words of every message about decrypted data that is not text, in
// whichever mode it was found.
#ifndef ORVIKCRYPTO_CLI_WRONG_KEY_H
#define ORVIKCRYPTO_CLI_WRONG_KEY_H

namespace orvikcli {

// A wrong key is far likelier than text that holds control characters or
// breaks its lines, so the advice of such a message begins with it.
inline constexpr char kCheckTheKey[] =
    "the key is the first thing to check (a wrong key mostly decrypts to bytes that are not text)";

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_WRONG_KEY_H
