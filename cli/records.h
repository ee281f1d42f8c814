// SPDX-License-Identifier: MIT
// Records: every input line, or with --csv every CSV record, is a message
// of its own, as hosts keep what their crypto() calls give them, one value
// to a line of an export or a column of a table.  table.h says how a table
// is read and written; this runs it between the session's files.
//
// Under --keep-going the records that cannot be transformed go to the
// --rejects file, every other record to the output, and the run fails at
// the end if any was rejected.
#ifndef ORVIKCRYPTO_CLI_RECORDS_H
#define ORVIKCRYPTO_CLI_RECORDS_H

#include "options.h"

namespace orvikcli {

void transformRecords(const Options& options);

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_RECORDS_H
