#pragma once
// Start-up timing for the benchmarks: when VINDRAL_FIRST_PAINT_FD names an
// open file descriptor, the program writes one line there the first time
// the main window is painted ("window") and the first time a loaded image
// is painted ("image"). Without the variable nothing happens.

#include <functional>

class QWidget;

namespace vindral {

// Reports What once, after the next paint of Widget has finished.
void WatchFirstPaint(QWidget* Widget, const char* What);
// Reports What once, now: for a paint that knows what it has drawn.
void ReportPaint(const char* What);
// Runs Call once, from the event loop, after the next paint of Widget has
// finished and its reports are written: work that need not delay the first
// frame.
void CallAfterFirstPaint(QWidget* Widget, std::function<void()> Call);

}  // namespace vindral
