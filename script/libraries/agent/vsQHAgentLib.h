#pragma once
// The character library: the module that owns the unit QHAgent (the class
// TAgent: one animated desktop character per object) and attaches it to a
// script component through Script. Attaching adds no constants.
//
// Characters come from the host of Agent.h; none is installed on this
// system, so Load gives -1 and every action then gives -1.

#include "script/engine/vsCompUnits.h"

namespace vindral {

class TvsQHAgentLib {
 public:
  TvsQHAgentLib();
  ~TvsQHAgentLib();
  TvsQHAgentLib(const TvsQHAgentLib&) = delete;
  TvsQHAgentLib& operator=(const TvsQHAgentLib&) = delete;

  TvsScriptComponent* Script() const { return FScript; }
  void SetScript(TvsScriptComponent* AScript);

  TvsUnit vsUnitAgent{"QHAgent"};

 private:
  TvsScriptComponent* FScript = nullptr;
};

namespace agentlib {
void DeclareAgent(TvsUnit& U);
}

}  // namespace vindral
