/*
 * Completes the three type declarations that vsCompUnits.h only names, as items for the
 * collections of TvsUnit.
 */
#pragma once
// The type declarations of a declarative unit, for the few units that
// declare records, arrays or forward classes (TvsUnit::AddRecord, AddArray,
// AddForward).

#include <string>

#include "script/engine/vsCompUnits.h"

namespace vindral {

class TvsMember : public TvsVariable {
 public:
  using TvsVariable::TvsVariable;
  std::string ClassName() const override { return "TvsMember"; }
};

// Members keep the order in which they were added.
class TvsRecord : public TvsSymbol {
 public:
  explicit TvsRecord(TvsUnit* AUnit) : TvsSymbol(AUnit), Members(AUnit) {}
  std::string ClassName() const override { return "TvsRecord"; }
  std::string DisplayName() const override { return "Record " + Name; }
  TvsRecord& AddMember(const std::string& AName, const std::string& ADataType);
  TvsCollection<TvsMember> Members;
};

class TvsArray : public TvsSymbol {
 public:
  using TvsSymbol::TvsSymbol;
  std::string ClassName() const override { return "TvsArray"; }
  std::string DisplayName() const override;
  // Bounds 0 and -1 are reserved for this, so an empty static array can't be expressed with them.
  // A new item has bounds 0 and 0, which makes it a static array of one element until the bounds
  // are set.
  bool IsDynamic() const { return LowBound == 0 && HighBound == -1; }
  std::string DataType;
  int LowBound = 0;
  int HighBound = 0;
};

// Carries only a name; the class itself is a separate TvsClass.
class TvsForward : public TvsSymbol {
 public:
  using TvsSymbol::TvsSymbol;
  std::string ClassName() const override { return "TvsForward"; }
  std::string DisplayName() const override { return "type " + Name + " = class;"; }
};

}  // namespace vindral
