#!/bin/sh
# Runs the on-screen form test of the test program $1 under Xvfb, so that the
# form is a real X window; 77 (skipped) where Xvfb is missing.
command -v Xvfb >/dev/null 2>&1 || exit 77
exec "$(dirname "$0")/../../../../cmake/own-display.sh" -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb "$1" \
  --gtest_filter=FormsUnit.AClickOnTheShownFormEndsTheEventLoop
