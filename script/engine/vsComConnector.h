#pragma once
// The unit "COM": the connector type ComVariant, the constant ComOpt and
// CreateOleObject, declared so that scripts written for automation servers
// compile. There is no COM on this platform: CreateOleObject raises the
// error of an unregistered class, and a ComVariant never holds an object.

#include "script/engine/vsComp.h"

namespace vindral {

class TvsComConnector : public TvsAbstractUnit {
 public:
  TvsComConnector() { FUnitName = "COM"; }

 private:
  TSymbolTable* GetUnitTable(TSymbolTable* ASystemTable, TSymbolTable* UnitSymbols) override;
};

}  // namespace vindral
