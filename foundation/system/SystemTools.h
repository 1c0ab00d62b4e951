#pragma once
// Runs a program of the system (busctl, loginctl, systemctl, shutdown) with
// an argument vector, never through a shell, and collects its standard
// output. The power and shutdown routines go through it; tests put their
// own runner in its place so nothing reaches the real system.

#include <functional>
#include <string>
#include <vector>

namespace vindral {

// The program's exit code, -1 when it could not be started or was killed.
using TSystemToolRunner = std::function<int(const std::vector<std::string>& Argv, std::string& Output)>;

int RunSystemTool(const std::vector<std::string>& Argv, std::string& Output);
// Installs Runner in place of the real one; an empty runner restores it.
void SetSystemToolRunner(TSystemToolRunner Runner);

// Splits a command-line text into arguments as the system's start-up code
// does: blanks separate, double quotes group, a backslash escapes a quote.
std::vector<std::string> SplitCommandLine(const std::string& Text);

}  // namespace vindral
