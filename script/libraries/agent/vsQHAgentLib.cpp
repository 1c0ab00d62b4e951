/*
 * Fills the unit with the class TAgent on construction and, on destruction, detaches it from the
 * script component while the unit still exists.
 */
#include "script/libraries/agent/vsQHAgentLib.h"

namespace vindral {

TvsQHAgentLib::TvsQHAgentLib() {
  vsUnitAgent.Name = "vsUnitAgent";
  vsUnitAgent.SetDependencies({"Internal", "Classes", "QHBasic"});
  agentlib::DeclareAgent(vsUnitAgent);
}

TvsQHAgentLib::~TvsQHAgentLib() {
  SetScript(nullptr);
}

void TvsQHAgentLib::SetScript(TvsScriptComponent* AScript) {
  FScript = AScript;
  vsUnitAgent.SetScript(AScript);
}

}  // namespace vindral
