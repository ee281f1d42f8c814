// SPDX-License-Identifier: MIT
#include "temporary_guard.h"

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#include "stop_signals.h"

namespace orvikcli {

namespace {

// What the handler reads: fixed buffers and flags, nothing it would have
// to allocate or lock.  A slot's path is written while its flag is 0 and
// the stop signals are held, so the handler never sees half of one.
// Two files at once is what a run writes (the output and the rejects),
// and the name an unnamed file takes on its way in makes three.
constexpr int kSlots = 8;
constexpr std::size_t kLongestPath = 4096;
char guardedPaths[kSlots][kLongestPath];
volatile sig_atomic_t slotInUse[kSlots];
bool handlersInstalled = false;

extern "C" void removeTemporariesAndRaise(int signal) {
    for (int slot = 0; slot < kSlots; ++slot) {
        if (slotInUse[slot] != 0) ::unlink(guardedPaths[slot]);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void installHandlers() {
    if (handlersInstalled) return;
    handlersInstalled = true;
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndRaise;
    for (const int stop : kStopSignals) {
        struct sigaction previous {};
        ::sigaction(stop, &action, &previous);
        // A signal the caller ignores (nohup) stays ignored.
        if (previous.sa_handler == SIG_IGN) ::sigaction(stop, &previous, nullptr);
    }
}

}  // namespace

StopSignalsHeld::StopSignalsHeld() {
    sigset_t stops;
    ::sigemptyset(&stops);
    for (const int stop : kStopSignals) ::sigaddset(&stops, stop);
    ::sigprocmask(SIG_BLOCK, &stops, &previous_);
}

StopSignalsHeld::~StopSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

int guardTemporary(const std::string& path) {
    if (path.size() >= kLongestPath) return -1;
    const StopSignalsHeld held;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (slotInUse[slot] != 0) continue;
        std::memcpy(guardedPaths[slot], path.c_str(), path.size() + 1);
        // The path is whole before the handler may read it.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slotInUse[slot] = 1;
        installHandlers();
        return slot;
    }
    return -1;
}

void releaseTemporary(int slot) {
    if (slot >= 0 && slot < kSlots) slotInUse[slot] = 0;
}

}  // namespace orvikcli
