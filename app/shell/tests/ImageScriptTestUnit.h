#pragma once
// A unit "VinTest" that declares the functions of the image script unit
// with their parameter lists, the records they take and Vin_BatchRun, and
// binds them to the main window's handler table, with Note(S) to report.

#include <string>
#include <vector>

#include "script/engine/vsCompUnits.h"

namespace vindral::testing {

class TImageScriptTestUnit : public TvsUnit {
 public:
  explicit TImageScriptTestUnit(std::vector<std::string>* Notes);
  // Every function the unit declares.
  const std::vector<std::string>& Declared() const { return FDeclared; }

 private:
  std::vector<std::string> FDeclared;
};

}  // namespace vindral::testing
