// SPDX-License-Identifier: MIT
// Named temporary files that a stop signal must not leave behind: a run
// stopped by Ctrl-C, a closed pipe or a file size limit removes every one
// it is writing before it ends as the signal says.  A run may write
// several at once (the output and the rejects file, and the name an
// unnamed file passes through on its way in), each guarded on its own.
#ifndef ORVIKCRYPTO_CLI_TEMPORARY_GUARD_H
#define ORVIKCRYPTO_CLI_TEMPORARY_GUARD_H

#include <signal.h>

#include <string>

namespace orvikcli {

// Holds the stop signals back for as long as it lives, so that a file can
// come into being and be guarded with no signal in between: one delivered
// there would end the run by its default action and leave the file behind.
// A signal that arrives meanwhile is delivered when it ends, to the
// handler, which then knows the file.
class StopSignalsHeld {
public:
    StopSignalsHeld();
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// Guards the file at `path` until releaseTemporary(): a stop signal the run
// does not ignore removes it, with every other guarded file, and then ends
// the run by the signal's default action.  The handlers are installed with
// the first guard and stay; a signal that the run ignores (nohup) stays
// ignored.  Returns the guard's slot, to be released by its owner alone;
// -1 when the path is longer than the handler's fixed room or more files
// are guarded at once than it has room for, and then only a failure (an
// exception) removes the file.  Hold the stop signals (StopSignalsHeld)
// from before the file comes into being until this returns.
int guardTemporary(const std::string& path);

// The file in `slot` is no longer removed by a signal (it was renamed or
// removed).  -1 releases nothing.
void releaseTemporary(int slot);

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_TEMPORARY_GUARD_H
