// SPDX-License-Identifier: MIT
#include "stop_events_windows.h"

#include <windows.h>

#include <atomic>

namespace orvikcli {

namespace {

std::atomic<void (*)()> pendingUndo{nullptr};

BOOL WINAPI onStopEvent(DWORD) {
    if (void (*undo)() = pendingUndo.exchange(nullptr)) undo();
    return FALSE;  // the next handler, in the end the default one, ends the process
}

}  // namespace

StopEventGuard::StopEventGuard(void (*undo)()) {
    pendingUndo.store(undo);
    ::SetConsoleCtrlHandler(onStopEvent, TRUE);
}

StopEventGuard::~StopEventGuard() {
    ::SetConsoleCtrlHandler(onStopEvent, FALSE);
    pendingUndo.store(nullptr);
}

}  // namespace orvikcli
