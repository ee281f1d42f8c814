// SPDX-License-Identifier: MIT
// The progress bar, the same on every system; terminal.h's drawProgressLine
// and clearProgressLine put it on the screen.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "terminal.h"

namespace orvikcli {

// Clears the line only if one was drawn, also when an exception ends the run.
Progress::~Progress() {
    if (drawn_) clearProgressLine();
}

void Progress::update(std::uint64_t done) {
    // A total of 0 is skipped, which also keeps the division below from dividing by zero.
    if (!enabled_ || total_ == 0) return;
    const auto now = std::chrono::steady_clock::now();
    // The first call draws at once; later ones are dropped until 100 ms have passed.
    if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    drawn_ = true;
    constexpr int kWidth = 30;
    // Capped at 1.0, so bar[] never overfills; half done fills 15 of 30 places.
    const double fraction = done >= total_ ? 1.0 : static_cast<double>(done) / static_cast<double>(total_);
    const int filled = static_cast<int>(fraction * kWidth);
    char bar[kWidth + 1];
    for (int n = 0; n < kWidth; ++n) bar[n] = n < filled ? '#' : '.';
    bar[kWidth] = '\0';
    char line[128];
    std::snprintf(line, sizeof line, "\rorvikcrypto [%s] %3d%%  %.1f of %.1f MiB", bar,
                  static_cast<int>(fraction * 100), static_cast<double>(done) / 1048576.0,
                  static_cast<double>(total_) / 1048576.0);
    drawProgressLine(line);
}

}  // namespace orvikcli
