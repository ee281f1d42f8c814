// SPDX-License-Identifier: MIT
// The console events that end a run on Windows, as the stop signals do on
// POSIX: Ctrl+C, Ctrl+Break, the console window closed, logoff, shutdown.
// Windows delivers them on a thread of their own and, once the handlers
// have run, ends the process.
#ifndef ORVIKCRYPTO_CLI_STOP_EVENTS_WINDOWS_H
#define ORVIKCRYPTO_CLI_STOP_EVENTS_WINDOWS_H

namespace orvikcli {

// While one lives, a stop event first runs `undo` (on the event's thread,
// while the rest of the tool may still be running) and then ends the run as
// it would have anyway.  `undo` must be safe to run at any moment of the
// work it guards.  At most one guard at a time.
class StopEventGuard {
public:
    explicit StopEventGuard(void (*undo)());
    ~StopEventGuard();
    StopEventGuard(const StopEventGuard&) = delete;
    StopEventGuard& operator=(const StopEventGuard&) = delete;
};

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_STOP_EVENTS_WINDOWS_H
