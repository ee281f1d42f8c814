// SPDX-License-Identifier: MIT
// Records: every input line is a message of its own, as hosts keep what
// their crypto() calls give them, one value to a line of an export or a
// column of a table.  Each line (or one field of it) is transformed with a
// keystream started afresh, exactly as one crypto() call on it gives (one
// cryptoOrvik() call under --bytes), and written as one line; the rest of
// the line, its end included, is written as it was read.
//
// Lines end with "\n" or "\r\n"; the last may have no end.  Memory stays
// that of the longest line, whatever the number of records.
#ifndef ORVIKCRYPTO_CLI_RECORDS_H
#define ORVIKCRYPTO_CLI_RECORDS_H

#include "options.h"

namespace orvikcli {

void transformRecords(const Options& options);

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_RECORDS_H
