#pragma once
// The script unit "Classes": object lists, string lists, integer- and
// string-keyed hash tables, stacks and queues as script classes, each bound
// to a native container. Containers hold script object ids: storing an
// object does not keep it alive and freeing a container frees none of them.

#include "script/engine/vsCompUnits.h"

namespace vindral {

class TvsClassesLib {
 public:
  TvsClassesLib();
  TvsScriptComponent* Script() const { return FUnit.Script(); }
  void SetScript(TvsScriptComponent* AScript) { FUnit.SetScript(AScript); }
  TvsUnit& Unit() { return FUnit; }

 private:
  TvsUnit FUnit{"Classes"};
};

}  // namespace vindral
