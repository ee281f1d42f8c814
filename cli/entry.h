// SPDX-License-Identifier: MIT
// The tool as a function, for the entry point of each system to call once
// it has the arguments as UTF-8 and the standard streams ready.
#ifndef ORVIKCRYPTO_CLI_ENTRY_H
#define ORVIKCRYPTO_CLI_ENTRY_H

namespace orvikcli {

// Runs one command line (argv[0] the program) and gives the exit status:
// 0 done, 1 the work failed, 2 the command line is wrong; the reason for
// either failure is one line on standard error.
int runTool(int argc, char** argv);

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_ENTRY_H
