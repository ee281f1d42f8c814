// SPDX-License-Identifier: MIT
// The signals that end a run and can be caught: whatever the tool set up for
// the run (a temporary output file, a terminal with echo off) is undone when
// one comes.  Besides the ones a user sends, a reader that goes away
// (SIGPIPE), a file size limit (SIGXFSZ), a timer (SIGALRM) and the user
// signals, whose default is to end the process too.
#ifndef ORVIKCRYPTO_CLI_STOP_SIGNALS_H
#define ORVIKCRYPTO_CLI_STOP_SIGNALS_H

#include <signal.h>

#include <cstddef>

namespace orvikcli {

inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2};
inline constexpr std::size_t kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_STOP_SIGNALS_H
