// SPDX-License-Identifier: MIT
// The whole input as one message: the transform one cryptoOrvik() call over
// all of it would give (or crypto() for a text), streamed in pieces.
#ifndef ORVIKCRYPTO_CLI_MESSAGE_H
#define ORVIKCRYPTO_CLI_MESSAGE_H

#include "options.h"

namespace orvikcli {

// A whole run of the tool in this mode, from opening the input to putting
// the output in place.
void transformStream(const Options& options);

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_MESSAGE_H
