#pragma once
// The engine's own way to compile: the program object itself, for the
// engine's runner, its tests and its benchmarks. Hosts use TvsProgram.

#include <memory>
#include <string>

#include "script/engine/vsComp.h"
#include "script/engine/vsExprsProgram.h"

namespace vindral {

std::unique_ptr<TProgram> CompileProgram(TvsScriptComponent& AScript, const std::string& AText);

}  // namespace vindral
