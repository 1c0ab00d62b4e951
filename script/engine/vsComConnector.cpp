/*
 * Provides the symbol table of the unit "COM", in which automation code compiles but can't run.
 * During compilation the connector type accepts member names as they come and gives ComVariant as
 * their type; at run time the call and member objects it handed out raise a cast error.
 * CreateOleObject raises its own error before such an object could come into being.
 */
#include "script/engine/vsComConnector.h"

#include "script/engine/vsCells.h"
#include "script/engine/vsFunctions.h"
#include "script/engine/vsSymbols.h"

namespace vindral {

namespace {

// Any member of a ComVariant compiles; using it needs an automation object,
// which a ComVariant here never holds.
[[noreturn]] void NoDispatch(const Variant& ABase) {
  // The error names the kind of value found, for instance an unassigned one, and the wanted type.
  RaiseVariantCastError(ABase.Kind(), "Dispatch");
}

class TComConnectorCall : public IConnectorCall {
 public:
  void Call(const Variant& ABase, TConnectorArgs&, TData&) override { NoDispatch(ABase); }
};

class TComConnectorMember : public IConnectorMember {
 public:
  void Read(const Variant& ABase, TData&) override { NoDispatch(ABase); }
  void Write(const Variant& ABase, const TData&) override { NoDispatch(ABase); }
};

class TComConnectorType : public IConnectorType {
 public:
  explicit TComConnectorType(TSymbolTable* ATable) : FTable(ATable) {}
  std::string GetCaption() override { return "COM Connector 1.0"; }
  std::shared_ptr<IConnectorCall> FindMethod(const std::string&, const TConnectorParams& AParams,
                                             TSymbol*& ATypSym) override {
    // Automation passes single values only: records and static arrays are refused.
    for (const TConnectorParam& P : AParams)
      if (P.TypSym && P.TypSym->Size > 1) return nullptr;
    // The result is again a ComVariant, so a chain such as A.B.C compiles step by step.
    ATypSym = FTable->FindLocal("ComVariant");
    return std::make_shared<TComConnectorCall>();
  }
  std::shared_ptr<IConnectorMember> FindMember(const std::string&, TSymbol*& ATypSym) override {
    ATypSym = FTable->FindLocal("ComVariant");
    return std::make_shared<TComConnectorMember>();
  }

 private:
  // Plain pointer back to the table that holds the connector's own symbol; the type does not own
  // it.
  TSymbolTable* FTable;
};

class TCreateOleObjectFunc : public TInternalFunction {
 public:
  // Raises without looking at ClassName, so the outcome is the same for every class.
  void Execute() override { throw EHostError("EOleSysError", "Ungültige Klassenzeichenfolge"); }
};

}  // namespace

TSymbolTable* TvsComConnector::GetUnitTable(TSymbolTable* ASystemTable, TSymbolTable*) {
  // Held by a unique_ptr until the end, so the table is freed if adding a symbol raises.
  auto ATable = std::make_unique<TSymbolTable>(ASystemTable);
  ATable->AddSymbol(new TConnectorSymbol("ComVariant", std::make_shared<TComConnectorType>(ATable.get())));
  // Stands for a left-out optional argument; without automation, unassigned.
  ATable->AddSymbol(new TConstSymbol("ComOpt", ASystemTable->FindSymbol("Variant"), Variant()));
  TInternalFunction::Create<TCreateOleObjectFunc>(ATable.get(), "CreateOleObject", {"ClassName", "String"},
                                                  "ComVariant");
  return ATable.release();
}

}  // namespace vindral
