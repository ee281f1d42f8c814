// SPDX-License-Identifier: MIT
// The signals that end a run: whatever the tool set up for the run (a
// temporary output file, a terminal with echo off) is undone when one comes.
#ifndef ORVIKCRYPTO_CLI_STOP_SIGNALS_H
#define ORVIKCRYPTO_CLI_STOP_SIGNALS_H

#include <signal.h>

#include <cstddef>

namespace orvikcli {

inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
inline constexpr std::size_t kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_STOP_SIGNALS_H
