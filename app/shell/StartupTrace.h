#pragma once
// Where start-up spends its time: with VINDRAL_STARTUP_TRACE set, each step
// writes its milliseconds since the process began to standard error
// ("vindral start-up: 12.3 ms main window built"). Without the variable a
// step costs one branch.

namespace vindral {

void StartupStep(const char* What);

}  // namespace vindral
