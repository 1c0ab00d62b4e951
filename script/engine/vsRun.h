#pragma once
// The script runner as a function, so that runners with further units share
// it. Exit codes: 0 success, 1 compile messages, 2 run-time errors, 64
// usage, 66 unreadable script file.

#include <functional>

namespace vindral {

class TvsScriptComponent;
using TvsRunAttach = std::function<void(TvsScriptComponent& AScript)>;

// vsrun [--func NAME] [--optimize] [--timeout SECONDS] [--include-path DIR]...
//       SCRIPT [PARAMETER]...
// Scripts see "Strings", "Classes" and "COM" and what AAttach adds.
int vsRunMain(int argc, char** argv, const TvsRunAttach& AAttach = {});

}  // namespace vindral
