// SPDX-License-Identifier: MIT
// The two ways a run of the tool fails, told apart by their exit codes.
#ifndef ORVIKCRYPTO_CLI_FAILURE_H
#define ORVIKCRYPTO_CLI_FAILURE_H

#include <stdexcept>
#include <string>

namespace orvikcli {

// The work failed: a file, the key, the data or the terminal.  Exit 1.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The command line asks for something the tool cannot do.  Exit 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "NAME: what", with strerror(errnum) after a colon when errnum is not 0.
Failure systemFailure(const std::string& where, const std::string& what, int errnum);

// "orvikcrypto: what" as a line on standard error: something done on the
// way that the user should know of, or why a run failed.  On a Windows
// console the UTF-8 inside (file names) is shown as the characters it is.
void notice(const std::string& what);

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_FAILURE_H
