#pragma once
// A unit "VinTest" beside the program's own unit "Vindral": Note(S) lets a
// script report to the test. The image script functions themselves come
// from the real unit, which the main window hands its handler table.

#include <string>
#include <vector>

#include "script/engine/vsCompUnits.h"

namespace vindral::testing {

class TImageScriptTestUnit : public TvsUnit {
 public:
  explicit TImageScriptTestUnit(std::vector<std::string>* Notes);
};

}  // namespace vindral::testing
