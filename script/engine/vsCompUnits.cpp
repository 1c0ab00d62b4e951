/*
 * Turns the host's declarations of a script unit into a symbol table and leads script calls back
 * to the host's handlers. The builders fill the unit's collections; GetUnitTable then generates
 * them collection by collection, and a type that a declaration names before its turn is generated
 * on the spot. The IsGenerated flag and the table together tell a finished item from one still in
 * progress, which is how circular references are found. Function and method symbols run
 * executables that point back at the declarations, so the unit has to outlive their use. Global
 * variables work through small read and write functions, backed by host events, an object made on
 * first read, or storage of their own.
 */
#include "script/engine/vsCompUnits.h"
#include "script/engine/vsCompUnitsTypes.h"
#include "script/engine/vsHostCall.h"
#include "script/engine/vsHostObjects.h"
#include "script/engine/vsProgramInfoAccess.h"

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsCompiler.h"
#include "script/engine/vsFunctions.h"

namespace vindral {

// What the declarations reach of their unit, and how each kind of
// declaration becomes symbols and answers calls of its generated symbol.
struct TvsUnitAccess {
  // The unit's side: its declarations become a table, each type generated
  // when a declaration names it first (while the table is built).
  static void AddUnitSymbols(TvsUnit* U, TSymbolTable* ATable);
  static void ClearGenerated(TvsUnit* U);
  template <class C>
  static void AddCollectionSymbols(TvsUnit* U, C& Collection, TSymbolTable* ATable);
  static void CheckName(TvsUnit* U, TSymbolTable* ATable, const std::string& AName);
  static TSymbol* GetDataType(TvsUnit* U, const std::string& AName);
  static TSymbol* GetTypeSymbol(TvsUnit* U, const std::string& AName);
  // Generates one item, wrapping its errors with the item's name.
  static TSymbol* Generate(TvsUnit* U, TvsSymbol* Item, TSymbolTable* ATable, TSymbol* ParentSym);
  // The kinds are a closed set: every declaration class is one of these.
  static TSymbol* DoGenerate(TvsSymbol& Item, TSymbolTable* ATable, TSymbol* ParentSym);
  // The overloads differ in who enters the symbol. Forwards, arrays, classes, records, functions,
  // globals and constants add it to ATable themselves; members, fields, methods, properties and
  // parameters just return it, and the owner passed as ParentSym takes it in.
  static TSymbol* DoGenerate(TvsForward& Self, TSymbolTable* ATable, TSymbol*);
  static TSymbol* DoGenerate(TvsArray& Self, TSymbolTable* ATable, TSymbol*);
  static TSymbol* DoGenerate(TvsClass& Self, TSymbolTable* ATable, TSymbol*);
  static TSymbol* DoGenerate(TvsRecord& Self, TSymbolTable* ATable, TSymbol*);
  static TSymbol* DoGenerate(TvsMember& Self, TSymbolTable*, TSymbol* ParentSym);
  static TSymbol* DoGenerate(TvsField& Self, TSymbolTable*, TSymbol* ParentSym);
  static TSymbol* DoGenerate(TvsParameter& Self, TSymbolTable*, TSymbol*);
  static TSymbol* DoGenerate(TvsConstant& Self, TSymbolTable* ATable, TSymbol*);
  static TSymbol* DoGenerate(TvsFunction& Self, TSymbolTable* ATable, TSymbol*);
  static TSymbol* DoGenerate(TvsMethod& Self, TSymbolTable* ATable, TSymbol* ParentSym);
  static TSymbol* DoGenerate(TvsProperty& Self, TSymbolTable*, TSymbol* ParentSym);
  static TSymbol* DoGenerate(TvsGlobal& Self, TSymbolTable* ATable, TSymbol*);
  static void CallFunction(TvsFunction& Self, TProgram* ACaller, TFuncSymbol* AFuncSym);
  static void Call(TvsMethod& Self, TProgram* ACaller, TFuncSymbol* AFuncSym);
  static void CallWithObject(TvsMethod& Self, TProgram* ACaller, TMethodSymbol* AMeth, TScriptObj* AObj);
};

// A method is also a TvsFunction, so testing for the function first would generate it as a plain
// function of the unit, without its class. A new kind of declaration needs a line here, or it ends
// in the exception.
TSymbol* TvsUnitAccess::DoGenerate(TvsSymbol& Item, TSymbolTable* ATable, TSymbol* ParentSym) {
  // Derived kinds before their bases.
  if (auto* M = dynamic_cast<TvsMethod*>(&Item)) return DoGenerate(*M, ATable, ParentSym);
  if (auto* F = dynamic_cast<TvsFunction*>(&Item)) return DoGenerate(*F, ATable, ParentSym);
  if (auto* P = dynamic_cast<TvsParameter*>(&Item)) return DoGenerate(*P, ATable, ParentSym);
  if (auto* C = dynamic_cast<TvsConstant*>(&Item)) return DoGenerate(*C, ATable, ParentSym);
  if (auto* G = dynamic_cast<TvsGlobal*>(&Item)) return DoGenerate(*G, ATable, ParentSym);
  if (auto* Fd = dynamic_cast<TvsField*>(&Item)) return DoGenerate(*Fd, ATable, ParentSym);
  if (auto* Mb = dynamic_cast<TvsMember*>(&Item)) return DoGenerate(*Mb, ATable, ParentSym);
  if (auto* Pr = dynamic_cast<TvsProperty*>(&Item)) return DoGenerate(*Pr, ATable, ParentSym);
  if (auto* Cl = dynamic_cast<TvsClass*>(&Item)) return DoGenerate(*Cl, ATable, ParentSym);
  if (auto* R = dynamic_cast<TvsRecord*>(&Item)) return DoGenerate(*R, ATable, ParentSym);
  if (auto* A = dynamic_cast<TvsArray*>(&Item)) return DoGenerate(*A, ATable, ParentSym);
  if (auto* Fw = dynamic_cast<TvsForward*>(&Item)) return DoGenerate(*Fw, ATable, ParentSym);
  throw EHostError("Unknown kind of declaration");
}

namespace {

// A declaration that failed; the unit adds its name once.
class EGenerationError : public EHostError {
 public:
  using EHostError::EHostError;
};
// Marks an error whose text already names the failing item. Generate and GetTypeSymbol pass it on
// unchanged, so a type generated on demand is reported under its own name and not under the names
// of the declarations that asked for it. It derives from EHostError, so its catch clause has to
// stand before the one for the base.
class EHandledGenerationError : public EHostError {
 public:
  using EHostError::EHostError;
};

// The executable of a generated function or method symbol: the item itself,
// which lives as long as its unit.
class TItemExecutable : public IExecutable, public IHostMethodCall {
 public:
  explicit TItemExecutable(TvsFunction* Item) : FItem(Item) {}
  // Sets both pointers; overload resolution picks this constructor when a TvsMethod is passed, and
  // that alone makes IsMethod true.
  explicit TItemExecutable(TvsMethod* Item) : FItem(Item), FMethod(Item) {}
  // The kind is known when the symbol is made, not looked up on every call.
  void Call(TProgram* ACaller, TFuncSymbol* AFuncSym) override {
    if (FMethod)
      TvsUnitAccess::Call(*FMethod, ACaller, AFuncSym);
    else
      TvsUnitAccess::CallFunction(*FItem, ACaller, AFuncSym);
  }
  // Uses FMethod without a test. HostMethodCallOf hands out this interface just for executables
  // whose IsMethod is true, and other callers have to keep to that.
  void CallWithObject(TProgram* ACaller, TMethodSymbol* AMeth, TScriptObj* AObj) override {
    TvsUnitAccess::CallWithObject(*FMethod, ACaller, AMeth, AObj);
  }
  bool IsMethod() const { return FMethod != nullptr; }
  std::shared_ptr<const TDirectAccess> Direct() const { return FMethod ? FMethod->Direct : nullptr; }

 private:
  TvsFunction* FItem;
  // Null for a plain function. Both pointers are borrowed from the unit's collections and free
  // nothing.
  TvsMethod* FMethod = nullptr;
};

std::string ParamDisplay(const TvsParameter& P) {
  return P.DisplayName();
}

}  // namespace

// A leading mark on the name chooses passing by reference and is then cut off: "@Count" becomes a
// writable parameter Count, "&Count" a read-only one. Without a mark the flags keep their
// defaults. An empty name is let through here.
TvsParam::TvsParam(std::string AName, std::string ADataType) : Name(std::move(AName)), DataType(std::move(ADataType)) {
  if (!Name.empty() && (Name[0] == '@' || Name[0] == '&')) {
    IsVarParam = true;
    IsWritable = Name[0] == '@';
    Name.erase(0, 1);
  }
}

// The name still goes through the constructor, so a leading mark is stripped here as well; the
// flags set afterwards win over what the mark said. Const works the same way: Const("@S", ...)
// yields S, by reference and not writable.
TvsParam TvsParam::Var(std::string AName, std::string ADataType) {
  TvsParam P(std::move(AName), std::move(ADataType));
  P.IsVarParam = true;
  P.IsWritable = true;
  return P;
}

TvsParam TvsParam::Const(std::string AName, std::string ADataType) {
  TvsParam P(std::move(AName), std::move(ADataType));
  P.IsVarParam = true;
  P.IsWritable = false;
  return P;
}

// ---- the unit ----

TvsUnit::TvsUnit(const std::string& AUnitName)
    : Arrays(this), Classes(this), Constants(this), Forwards(this), Functions(this), Records(this), Variables(this) {
  FUnitName = AUnitName;
}

// Runs before the collections are destroyed, so the script is let go while the declarations that
// the executables point to still exist.
TvsUnit::~TvsUnit() {
  SetScript(nullptr);
}

void TvsUnit::SetUnitName(const std::string& AName) {
  if (Script()) throw EHostError("Can't change UnitName while property \"Script\" is assigned!");
  FUnitName = AName;
}

// Builds a new table on top of ASystemTable and hands it to the caller, who owns it. If anything
// throws, the half-built table is freed with its unique_ptr.
TSymbolTable* TvsUnit::GetUnitTable(TSymbolTable* ASystemTable, TSymbolTable* UnitSymbols) {
  // Comes first so that the handler can still change the declarations, the dependencies or the
  // unit name before they are read.
  if (OnBeforeGenerate) OnBeforeGenerate(*this);
  auto ATable = std::make_unique<TSymbolTable>(ASystemTable);
  FTable = ATable.get();
  // FTable is valid during generation only, as the place where GetTypeSymbol looks names up. This
  // guard clears it on every way out, exceptions included, so that no pointer to a table owned
  // elsewhere stays behind.
  struct Forget {
    TSymbolTable*& Table;
    ~Forget() { Table = nullptr; }
  } AForget{FTable};
  if (GetUnitName().empty()) throw EHostError(Format("Property %s.UnitName is undefined!", Name.c_str()));
  for (const std::string& Dep : Dependencies) {
    // A dependency has to be present in UnitSymbols as a unit symbol already; with no UnitSymbols
    // at all, the first dependency fails with the error below.
    auto* AUnit = SymCast<TUnitSymbol>(UnitSymbols ? UnitSymbols->FindLocal(Dep) : nullptr);
    if (!AUnit)
      throw EHostError(Format("Unit \"%s\" referenced in unit \"%s\" not found", Dep.c_str(), GetUnitName().c_str()));
    // The dependency's table becomes a parent, which lets this unit's declarations find its types.
    // The new unit symbol shares that same table instead of copying it. Both must be in place
    // before AddUnitSymbols starts resolving names.
    ATable->AddParent(AUnit->Table);
    ATable->AddSymbol(new TUnitSymbol(AUnit->Name, false, AUnit->Table));
  }
  TvsUnitAccess::AddUnitSymbols(this, ATable.get());
  return ATable.release();
}

// Flags left over from an earlier generation would make AddCollectionSymbols skip the items, and
// the new table would come out without them. Nested fields, methods, properties and members are
// reset along with their owners.
void TvsUnitAccess::ClearGenerated(TvsUnit* U) {
  for (auto& I : U->Forwards) I->IsGenerated = false;
  for (auto& I : U->Arrays) I->IsGenerated = false;
  for (auto& I : U->Classes) {
    I->IsGenerated = false;
    for (auto& F : I->Fields) F->IsGenerated = false;
    for (auto& M : I->Methods) M->IsGenerated = false;
    for (auto& P : I->Properties) P->IsGenerated = false;
  }
  for (auto& I : U->Records) {
    I->IsGenerated = false;
    for (auto& M : I->Members) M->IsGenerated = false;
  }
  for (auto& I : U->Functions) I->IsGenerated = false;
  for (auto& I : U->Variables) I->IsGenerated = false;
  for (auto& I : U->Constants) I->IsGenerated = false;
}

template <class C>
void TvsUnitAccess::AddCollectionSymbols(TvsUnit* U, C& Collection, TSymbolTable* ATable) {
  for (auto& Item : Collection) {
    // Already generated on demand, because an earlier declaration named it; doing it again would
    // fail on the duplicate name.
    if (Item->IsGenerated) continue;
    try {
      Generate(U, Item.get(), ATable, nullptr);
    } catch (const EHostError& E) {
      // The unit's name goes in front here, at the outermost level. For a class C whose field F
      // has the unknown type T, the text reads from the outside in: the unit, then C, then F, then
      // that DataType T was not found.
      throw EGenerationError(Format("TvsUnit: \"%s\" -- %s", U->GetUnitName().c_str(), E.what()));
    }
  }
}

// Forwards have to come first: a class finds the forward symbol in the table and completes it,
// whereas a forward generated after its class would be refused by CheckName as a duplicate. Among
// the other collections the order matters less, since GetTypeSymbol generates what is named early.
void TvsUnitAccess::AddUnitSymbols(TvsUnit* U, TSymbolTable* ATable) {
  ClearGenerated(U);
  AddCollectionSymbols(U, U->Forwards, ATable);
  AddCollectionSymbols(U, U->Arrays, ATable);
  AddCollectionSymbols(U, U->Classes, ATable);
  AddCollectionSymbols(U, U->Records, ATable);
  AddCollectionSymbols(U, U->Functions, ATable);
  AddCollectionSymbols(U, U->Variables, ATable);
  AddCollectionSymbols(U, U->Constants, ATable);
}

// Nested calls add one name per level, so a failing field is reported with its own name inside
// that of its class. Exceptions other than EHostError pass through untouched.
TSymbol* TvsUnitAccess::Generate(TvsUnit*, TvsSymbol* Item, TSymbolTable* ATable, TSymbol* ParentSym) {
  try {
    return DoGenerate(*Item, ATable, ParentSym);
  } catch (const EHandledGenerationError&) {
    throw;
  } catch (const EHostError& E) {
    throw EHostError(Format("%s: \"%s\" -- %s", Item->ClassName().c_str(), Item->Name.c_str(), E.what()));
  }
}

// A name the table can already find wins, so a declaration of the same name that is not generated
// yet is not looked at. Otherwise the unit's collections are searched and the first match is
// generated now. Returns null for an unknown name and leaves the error to the caller. Works only
// while GetUnitTable runs, since it relies on FTable.
TSymbol* TvsUnitAccess::GetTypeSymbol(TvsUnit* U, const std::string& AName) {
  if (TSymbol* Sym = U->FTable->FindSymbol(AName)) return Sym;
  const auto TryItem = [&](TvsSymbol* Item) -> TSymbol* {
    // The item was started but its symbol is not in the table, so it is waiting for itself. A
    // record R with a member of type R gets here, because a record enters the table after its
    // members. A class enters before its members and may therefore name itself.
    if (Item->IsGenerated) throw EHostError(Format("Circular reference to symbol \"%s\"", AName.c_str()));
    try {
      return Generate(U, Item, U->FTable, nullptr);
    } catch (const EHandledGenerationError&) {
      throw;
    } catch (const EHostError& E) {
      // Generate has already put the item's name into the text; changing the exception type stops
      // the outer levels from adding theirs.
      throw EHandledGenerationError(E.what());
    }
  };
  for (auto& I : U->Forwards)
    if (SameText(I->Name, AName)) return TryItem(I.get());
  for (auto& I : U->Arrays)
    if (SameText(I->Name, AName)) return TryItem(I.get());
  for (auto& I : U->Classes)
    if (SameText(I->Name, AName)) return TryItem(I.get());
  for (auto& I : U->Records)
    if (SameText(I->Name, AName)) return TryItem(I.get());
  for (auto& I : U->Functions)
    if (SameText(I->Name, AName)) return TryItem(I.get());
  for (auto& I : U->Variables)
    if (SameText(I->Name, AName)) return TryItem(I.get());
  for (auto& I : U->Constants)
    if (SameText(I->Name, AName)) return TryItem(I.get());
  return nullptr;
}

// GetTypeSymbol also finds functions, variables and constants, so the IsType test is what rejects
// a name that exists but is no type. Aliases are resolved first, so callers work with the
// underlying type.
TSymbol* TvsUnitAccess::GetDataType(TvsUnit* U, const std::string& AName) {
  TSymbol* Sym = UnaliasType(GetTypeSymbol(U, AName));
  if (!Sym || !Sym->IsType()) throw EHostError(Format("DataType \"%s\" not found", AName.c_str()));
  return Sym;
}

// Looks only in the table it is given: the unit's table for top-level items, the Members table of
// the class or record for nested ones. Two classes can thus have fields of the same name.
void TvsUnitAccess::CheckName(TvsUnit*, TSymbolTable* ATable, const std::string& AName) {
  if (AName.empty()) throw EHostError("Name property mustn't be empty!");
  if (ATable->FindLocal(AName)) throw EHostError(Format("Name \"%s\" already exists!", AName.c_str()));
}

// ---- builders ----

TvsFunction& TvsUnit::AddFunction(const std::string& AName, const std::vector<TvsParam>& AParams,
                                  const std::string& AResultType, TFuncEvalEvent AOnEval) {
  TvsFunction& F = Functions.Add();
  F.Name = AName;
  for (const TvsParam& P : AParams) F.AddParameter(P);
  F.ResultType = AResultType;
  F.OnEval = std::move(AOnEval);
  return F;
}

TvsClass& TvsUnit::AddClass(const std::string& AName, const std::string& AAncestor) {
  TvsClass& C = Classes.Add();
  C.Name = AName;
  C.Ancestor = AAncestor;
  return C;
}

TvsRecord& TvsUnit::AddRecord(const std::string& AName) {
  TvsRecord& R = Records.Add();
  R.Name = AName;
  return R;
}

TvsArray& TvsUnit::AddArray(const std::string& AName, const std::string& ADataType) {
  // Bounds of 0 and -1 stand for an array without a fixed range.
  return AddArray(AName, ADataType, 0, -1);
}

TvsArray& TvsUnit::AddArray(const std::string& AName, const std::string& ADataType, int ALowBound, int AHighBound) {
  TvsArray& A = Arrays.Add();
  A.Name = AName;
  A.DataType = ADataType;
  A.LowBound = ALowBound;
  A.HighBound = AHighBound;
  return A;
}

// The value is kept as given; it is converted to the declared type when the symbol is generated.
TvsConstant& TvsUnit::AddConstant(const std::string& AName, const std::string& ADataType, const Variant& AValue) {
  TvsConstant& C = Constants.Add();
  C.Name = AName;
  C.DataType = ADataType;
  C.Value = AValue;
  return C;
}

// With no events set, the variable gets storage of its own during generation.
TvsGlobal& TvsUnit::AddVariable(const std::string& AName, const std::string& ADataType) {
  TvsGlobal& G = Variables.Add();
  G.Name = AName;
  G.DataType = ADataType;
  return G;
}

TvsGlobal& TvsUnit::AddVariable(const std::string& AName, const std::string& ADataType, TReadVarEvent OnRead,
                                TWriteVarEvent OnWrite) {
  TvsGlobal& G = AddVariable(AName, ADataType);
  G.OnReadVar = std::move(OnRead);
  G.OnWriteVar = std::move(OnWrite);
  return G;
}

// The object is created when a script first reads the variable, not here.
// AAutoDestroyExternalObject makes the clean-up reset the external object and takes precedence
// over an OnCleanUp event.
TvsGlobal& TvsUnit::AddInstance(const std::string& AName, const std::string& AClassName,
                                TInstantiateEvent AOnInstantiate, bool AAutoDestroyExternalObject) {
  TvsGlobal& G = AddVariable(AName, AClassName);
  G.AutoInstantiate = true;
  G.OnInstantiate = std::move(AOnInstantiate);
  G.AutoDestroyExternalObject = AAutoDestroyExternalObject;
  return G;
}

TvsForward& TvsUnit::AddForward(const std::string& AName) {
  TvsForward& F = Forwards.Add();
  F.Name = AName;
  return F;
}

TvsField& TvsClass::AddField(const std::string& AName, const std::string& ADataType) {
  TvsField& F = Fields.Add();
  F.Name = AName;
  F.DataType = ADataType;
  return F;
}

TvsMethod& TvsClass::AddMethod(const std::string& AName, const std::vector<TvsParam>& AParams,
                               const std::string& AResultType, TMethodEvalEvent AOnEval,
                               TMethodAttributes AAttributes) {
  TvsMethod& M = Methods.Add();
  M.Name = AName;
  // Sets the plain kind from the result type. AddConstructor, AddDestructor and AddClassMethod
  // call this with an empty result type and then replace the mkProcedure that it leaves.
  M.Kind = AResultType.empty() ? mkProcedure : mkFunction;
  M.SetResultType(AResultType);
  for (const TvsParam& P : AParams) M.AddParameter(P);
  M.OnEval = std::move(AOnEval);
  M.Attributes = AAttributes;
  return M;
}

TvsMethod& TvsClass::AddConstructor(const std::string& AName, const std::vector<TvsParam>& AParams,
                                    TMethodEvalEvent AOnEval, TMethodAttributes AAttributes) {
  TvsMethod& M = AddMethod(AName, AParams, "", std::move(AOnEval), AAttributes);
  M.Kind = mkConstructor;
  return M;
}

TvsMethod& TvsClass::AddDestructor(const std::string& AName, TMethodEvalEvent AOnEval, TMethodAttributes AAttributes) {
  TvsMethod& M = AddMethod(AName, {}, "", std::move(AOnEval), AAttributes);
  M.Kind = mkDestructor;
  return M;
}

TvsMethod& TvsClass::AddClassMethod(const std::string& AName, const std::vector<TvsParam>& AParams,
                                    const std::string& AResultType, TMethodEvalEvent AOnEval,
                                    TMethodAttributes AAttributes) {
  TvsMethod& M = AddMethod(AName, AParams, "", std::move(AOnEval), AAttributes);
  M.Kind = AResultType.empty() ? mkClassProcedure : mkClassFunction;
  // The kind set above already agrees with the result type, so SetResultType just stores the name
  // and leaves the kind alone.
  M.SetResultType(AResultType);
  return M;
}

TvsProperty& TvsClass::AddProperty(const std::string& AName, const std::string& ADataType,
                                   const std::string& AReadAccess, const std::string& AWriteAccess,
                                   const std::vector<TvsParam>& AParams, bool AIsDefault) {
  TvsProperty& P = Properties.Add();
  // Owner and parameters must both be set before SetIsDefault runs below: it ignores the request
  // for a property without parameters, and it needs the owner to clear the flag on the other
  // properties.
  P.Owner = this;
  P.Name = AName;
  P.DataType = ADataType;
  P.ReadAccess = AReadAccess;
  P.WriteAccess = AWriteAccess;
  for (const TvsParam& AParam : AParams) {
    TvsParameter& Item = P.Parameters.Add();
    Item.Name = AParam.Name;
    Item.DataType = AParam.DataType;
    Item.IsVarParam = AParam.IsVarParam;
    Item.IsWritable = AParam.IsWritable;
  }
  P.SetIsDefault(AIsDefault);
  return P;
}

// Returns the record and not the new member, so that calls can be chained.
TvsRecord& TvsRecord::AddMember(const std::string& AName, const std::string& ADataType) {
  TvsMember& M = Members.Add();
  M.Name = AName;
  M.DataType = ADataType;
  return *this;
}

TvsFunction& TvsFunction::AddParameter(const TvsParam& AParam) {
  TvsParameter& P = Parameters.Add();
  P.Name = AParam.Name;
  P.DataType = AParam.DataType;
  P.IsVarParam = AParam.IsVarParam;
  P.IsWritable = AParam.IsWritable;
  return *this;
}

// Keeps Kind and result type in step: setting "Integer" on an mkProcedure makes it an mkFunction,
// and clearing the type turns it back. The class variants switch the same way, while constructors
// and destructors keep their kind.
void TvsMethod::SetResultType(const std::string& AResultType) {
  ResultType = AResultType;
  if (!AResultType.empty()) {
    if (Kind == mkProcedure) Kind = mkFunction;
    if (Kind == mkClassProcedure) Kind = mkClassFunction;
  } else {
    if (Kind == mkFunction) Kind = mkProcedure;
    if (Kind == mkClassFunction) Kind = mkClassProcedure;
  }
}

// Asking for a default property without parameters stores false. When the flag goes on, it is
// taken from the owner's other properties, so one default remains per class. Writing FIsDefault
// directly avoids running this method for each of them. With no Owner, nothing else is touched.
void TvsProperty::SetIsDefault(bool AValue) {
  const bool Stored = AValue && Parameters.Count() > 0;
  const bool Changed = Stored != IsDefault();
  FIsDefault = Stored;
  if (Changed && Stored && Owner)
    for (auto& Other : Owner->Properties)
      if (Other.get() != this) Other->FIsDefault = false;
}

// ---- display names ----

std::string TvsParameter::DisplayName() const {
  // By-reference parameters show as "var X : Integer" when writable and "const X : Integer" when
  // not; a value parameter has no prefix.
  std::string Prefix = IsVarParam ? (IsWritable ? "var " : "const ") : "";
  return Prefix + Name + " : " + DataType;
}

std::string TvsConstant::DisplayName() const {
  return Format("const %s: %s = %s", Name.c_str(), DataType.c_str(), ValueText(Value).c_str());
}

// Gives text such as "(A : Integer; var B : String)", and nothing at all, not even brackets, when
// there are no parameters.
std::string TvsFunction::ParamsText() const {
  if (Parameters.Count() == 0) return "";
  std::string AText = "(";
  for (int I = 0; I < Parameters.Count(); ++I) AText += (I ? "; " : "") + ParamDisplay(Parameters[I]);
  return AText + ")";
}

std::string TvsFunction::DisplayName() const {
  if (ResultType.empty()) return Format("procedure %s%s;", Name.c_str(), ParamsText().c_str());
  return Format("function %s%s : %s;", Name.c_str(), ParamsText().c_str(), ResultType.c_str());
}

std::string TvsMethod::DisplayName() const {
  const std::string AParams = ParamsText();
  switch (Kind) {
    case mkProcedure:
      return Format("procedure %s%s;", Name.c_str(), AParams.c_str());
    case mkFunction:
      return Format("function %s%s : %s;", Name.c_str(), AParams.c_str(), ResultType.c_str());
    case mkConstructor:
      return Format("constructor %s%s;", Name.c_str(), AParams.c_str());
    case mkDestructor:
      return Format("destructor %s%s;", Name.c_str(), AParams.c_str());
    case mkClassProcedure:
      return Format("class procedure %s%s;", Name.c_str(), AParams.c_str());
    case mkClassFunction:
      return Format("class function %s%s : %s;", Name.c_str(), AParams.c_str(), ResultType.c_str());
  }
  // Reached only if Kind holds a value outside the cases above.
  return Name;
}

std::string TvsClass::DisplayName() const {
  // An empty ancestor is shown as TObject, the same default that generation fills in.
  return Name + " (" + (Ancestor.empty() ? "TObject" : Ancestor) + ")";
}

std::string TvsArray::DisplayName() const {
  if (IsDynamic()) return Format("%s = array of %s", Name.c_str(), DataType.c_str());
  return Format("%s = array [%d .. %d] of %s", Name.c_str(), LowBound, HighBound, DataType.c_str());
}

// With one index parameter, both accessors and the default flag this gives, for example, "property
// Items[I : Integer]: String read GetItem write SetItem; default;". An accessor that is not set
// leaves out its part.
std::string TvsProperty::DisplayName() const {
  std::string AParams;
  if (Parameters.Count() > 0) {
    AParams = "[";
    for (int I = 0; I < Parameters.Count(); ++I) AParams += (I ? "; " : "") + ParamDisplay(Parameters[I]);
    AParams += "]";
  }
  std::string AText = Format("property %s%s: %s", Name.c_str(), AParams.c_str(), DataType.c_str());
  if (!ReadAccess.empty()) AText += " read " + ReadAccess;
  if (!WriteAccess.empty()) AText += " write " + WriteAccess;
  AText += ";";
  if (IsDefault()) AText += " default;";
  return AText;
}

// ---- generation ----

TSymbol* TvsUnitAccess::DoGenerate(TvsForward& Self, TSymbolTable* ATable, TSymbol*) {
  Self.IsGenerated = true;
  TvsUnitAccess::CheckName(Self.Unit(), ATable, Self.Name);
  auto* Cls = new TClassSymbol(Self.Name);
  Cls->IsForward = true;
  ATable->AddSymbol(Cls);
  return Cls;
}

TSymbol* TvsUnitAccess::DoGenerate(TvsArray& Self, TSymbolTable* ATable, TSymbol*) {
  // Set before the element type is resolved, as in the other overloads. That is how GetTypeSymbol
  // notices an array that, directly or through other types, has itself as its element type.
  Self.IsGenerated = true;
  TvsUnitAccess::CheckName(Self.Unit(), ATable, Self.Name);
  TSymbol* Sym;
  if (!Self.IsDynamic()) {
    if (Self.HighBound < Self.LowBound) throw EHostError("LowBound is higher than HighBound");
    Sym = new TArraySymbol(Self.Name, Self.LowBound, Self.HighBound,
                           TvsUnitAccess::GetDataType(Self.Unit(), Self.DataType));
  } else {
    Sym = new TDynamicArraySymbol(Self.Name, TvsUnitAccess::GetDataType(Self.Unit(), Self.DataType));
  }
  ATable->AddSymbol(Sym);
  return Sym;
}

namespace {

// The host's clean-up of a class's objects as the objects run it. The event
// is shared, so that copying it into each new object stays cheap.
TObjectDestroyEvent HostCleanUp(const TCleanUpEvent& AOnCleanUp) {
  // With no event an empty function is returned, so that nothing is called when an object goes.
  if (!AOnCleanUp) return {};
  return [AEvent = std::make_shared<TCleanUpEvent>(AOnCleanUp)](TScriptObj* AObj, TExternalObject& AExternal) {
    (*AEvent)(AObj->Id, AExternal);
  };
}

}  // namespace

TSymbol* TvsUnitAccess::DoGenerate(TvsClass& Self, TSymbolTable* ATable, TSymbol*) {
  Self.IsGenerated = true;
  // Replaces CheckName, because a match may be the forward declaration that this class completes.
  // A match that is no class, or a class already complete, is an error.
  TSymbol* Existing = ATable->FindSymbol(Self.Name);
  TClassSymbol* Cls = nullptr;
  // Owns the class only when it was made here, until generation succeeds; it stays empty when a
  // forward symbol is being completed.
  std::unique_ptr<TClassSymbol> Created;
  if (Existing) {
    auto* ExistingClass = SymCast<TClassSymbol>(Existing);
    if (!ExistingClass)
      throw EHostError(Format("The class \"%s\" is already used for another symbol %s", Self.Name.c_str(),
                              Existing->GetCaption().c_str()));
    if (!ExistingClass->IsForward) throw EHostError("Class already defined");
    Cls = ExistingClass;
  } else {
    if (Self.Name.empty()) throw EHostError("Name property mustn't be empty!");
    Created = std::make_unique<TClassSymbol>(Self.Name);
    Cls = Created.get();
    // Visible to its own members at once, so that methods can take and
    // return objects of their own class.
    ATable->AddSymbol(Cls);
  }
  try {
    Cls->OnObjectDestroy = HostCleanUp(Self.OnCleanUp);
    // The default is written into the declaration itself and so remains there after generation.
    if (Self.Ancestor.empty()) Self.Ancestor = "TObject";
    auto* AAncestor = SymCast<TClassSymbol>(UnaliasType(TvsUnitAccess::GetTypeSymbol(Self.Unit(), Self.Ancestor)));
    // The class is already in the table, so one that names itself as its ancestor finds its own
    // symbol; the comparison with Cls catches that.
    if (!AAncestor || AAncestor == Cls) throw EHostError(Format("Superclass \"%s\" not found", Self.Ancestor.c_str()));
    Cls->InheritFrom(AAncestor);
    // Fields and methods are added before the properties because ReadAccess and WriteAccess are
    // looked up among the class's members. The casts hold because DoGenerate returns the symbol
    // type that belongs to each kind of item.
    for (auto& F : Self.Fields)
      Cls->AddField(static_cast<TFieldSymbol*>(TvsUnitAccess::Generate(Self.Unit(), F.get(), ATable, Cls)));
    for (auto& M : Self.Methods)
      Cls->AddMethod(static_cast<TMethodSymbol*>(TvsUnitAccess::Generate(Self.Unit(), M.get(), ATable, Cls)));
    for (auto& P : Self.Properties) {
      // Set again here for properties put into the collection without AddProperty.
      P->Owner = &Self;
      Cls->AddProperty(static_cast<TPropertySymbol*>(TvsUnitAccess::Generate(Self.Unit(), P.get(), ATable, Cls)));
    }
  } catch (...) {
    // The unique_ptr is about to delete the new class, so the table has to drop its pointer first.
    // A forward symbol was in the table before this call and stays there.
    if (Created) ATable->Remove(Cls);
    throw;
  }
  // Cleared after the last step that can fail, so a class whose generation failed is still marked
  // as a forward.
  Cls->IsForward = false;
  // From here on the table keeps the class; without the release it would be deleted on return.
  Created.release();
  return Cls;
}

TSymbol* TvsUnitAccess::DoGenerate(TvsRecord& Self, TSymbolTable* ATable, TSymbol*) {
  Self.IsGenerated = true;
  TvsUnitAccess::CheckName(Self.Unit(), ATable, Self.Name);
  // The record enters the table only when its members are complete. A failing member thus leaves
  // no trace in the table, and a record cannot contain itself.
  auto ARec = std::make_unique<TRecordSymbol>(Self.Name);
  for (auto& M : Self.Members)
    ARec->AddMember(static_cast<TMemberSymbol*>(TvsUnitAccess::Generate(Self.Unit(), M.get(), ATable, ARec.get())));
  TRecordSymbol* AResult = ARec.release();
  ATable->AddSymbol(AResult);
  return AResult;
}

TSymbol* TvsUnitAccess::DoGenerate(TvsMember& Self, TSymbolTable*, TSymbol* ParentSym) {
  Self.IsGenerated = true;
  auto* ARec = static_cast<TRecordSymbol*>(ParentSym);
  TvsUnitAccess::CheckName(Self.Unit(), ARec->Members.get(), Self.Name);
  return new TMemberSymbol(Self.Name, TvsUnitAccess::GetDataType(Self.Unit(), Self.DataType));
}

TSymbol* TvsUnitAccess::DoGenerate(TvsField& Self, TSymbolTable*, TSymbol* ParentSym) {
  Self.IsGenerated = true;
  auto* Cls = static_cast<TClassSymbol*>(ParentSym);
  TvsUnitAccess::CheckName(Self.Unit(), Cls->Members.get(), Self.Name);
  return new TFieldSymbol(Self.Name, TvsUnitAccess::GetDataType(Self.Unit(), Self.DataType));
}

TSymbol* TvsUnitAccess::DoGenerate(TvsParameter& Self, TSymbolTable*, TSymbol*) {
  Self.IsGenerated = true;
  TSymbol* ATyp = TvsUnitAccess::GetDataType(Self.Unit(), Self.DataType);
  if (Self.IsVarParam) return new TVarParamSymbol(Self.Name, ATyp, Self.IsWritable);
  return new TParamSymbol(Self.Name, ATyp);
}

TSymbol* TvsUnitAccess::DoGenerate(TvsConstant& Self, TSymbolTable* ATable, TSymbol*) {
  Self.IsGenerated = true;
  TvsUnitAccess::CheckName(Self.Unit(), ATable, Self.Name);
  TSymbol* ATyp = TvsUnitAccess::GetDataType(Self.Unit(), Self.DataType);
  // Converts a copy, so the declaration keeps the host's value as it was given.
  Variant AValue = Self.Value;
  const int AId = BaseTypeId(ATyp);
  // Only base types in this range of ids are converted; for others the value goes into the symbol
  // unchanged.
  if (AId >= btInteger && AId <= btDateTime) AValue.CoerceToBaseType(AId);
  auto* Sym = new TConstSymbol(Self.Name, ATyp, AValue);
  ATable->AddSymbol(Sym);
  return Sym;
}

namespace {

// Builds the list of names and flags from which the symbol makes its parameters. Each name is
// compared with those before it, so the second of two equal names raises the error. Types are
// handed on by name, not as symbols.
TParamList ParamListOf(TvsUnit* AUnit, const TvsParameters& AParameters) {
  TParamList AParams;
  for (int I = 0; I < AParameters.Count(); ++I) {
    const TvsParameter& P = AParameters[I];
    for (const TParamRec& Earlier : AParams)
      if (SameText(Earlier.ParamName, P.Name))
        throw EHostError(Format("Parameter name \"%s\" already exists", P.Name.c_str()));
    AParams.push_back({P.IsVarParam, P.IsWritable, P.Name, P.DataType});
    // Generates a type declared later in the unit; unknown names are
    // reported by the symbol's builder.
    TvsUnitAccess::GetTypeSymbol(AUnit, P.DataType);
  }
  return AParams;
}

}  // namespace

TSymbol* TvsUnitAccess::DoGenerate(TvsFunction& Self, TSymbolTable* ATable, TSymbol*) {
  Self.IsGenerated = true;
  TvsUnitAccess::CheckName(Self.Unit(), ATable, Self.Name);
  // The symbol is given the result type as a name, so a type declared later in the unit has to be
  // in the table before the symbol is built. An unknown name is not reported at this point.
  if (!Self.ResultType.empty()) TvsUnitAccess::GetTypeSymbol(Self.Unit(), Self.ResultType);
  const TParamList AParams = ParamListOf(Self.Unit(), Self.Parameters);
  auto Sym = std::make_unique<TFuncSymbol>(ATable, Self.Name, AParams, Self.ResultType);
  // Handlers are called with a TProgramInfo made on the Params table; the unit's table as its
  // parent puts the unit's names within reach of lookups from there.
  Sym->Params->AddParent(ATable);
  Sym->Executable = std::make_shared<TItemExecutable>(&Self);
  TFuncSymbol* AResult = Sym.release();
  ATable->AddSymbol(AResult);
  return AResult;
}

// Works like the function overload, but checks the name against the class's members and returns
// the symbol for the class to add. ATable serves for resolving types and as parent of the
// parameters.
TSymbol* TvsUnitAccess::DoGenerate(TvsMethod& Self, TSymbolTable* ATable, TSymbol* ParentSym) {
  Self.IsGenerated = true;
  auto* Cls = static_cast<TClassSymbol*>(ParentSym);
  TvsUnitAccess::CheckName(Self.Unit(), Cls->Members.get(), Self.Name);
  if (!Self.GetResultType().empty()) TvsUnitAccess::GetTypeSymbol(Self.Unit(), Self.GetResultType());
  const TParamList AParams = ParamListOf(Self.Unit(), Self.Parameters);
  TMethodSymbol* Sym =
      TMethodSymbol::CreateHost(ATable, Self.Kind, Self.Attributes, Self.Name, AParams, Self.GetResultType(), Cls);
  Sym->Params->AddParent(ATable);
  Sym->Executable = std::make_shared<TItemExecutable>(&Self);
  return Sym;
}

TSymbol* TvsUnitAccess::DoGenerate(TvsProperty& Self, TSymbolTable*, TSymbol* ParentSym) {
  Self.IsGenerated = true;
  auto* Cls = static_cast<TClassSymbol*>(ParentSym);
  auto Prop = std::make_unique<TPropertySymbol>(Self.Name, TvsUnitAccess::GetDataType(Self.Unit(), Self.DataType));
  if (!Self.ReadAccess.empty()) {
    // The accessor must be a member that the class already has, such as a field or a method
    // generated just before. An empty ReadAccess or WriteAccess leaves that side unset and is no
    // error.
    Prop->ReadSym = Cls->Members->FindLocal(Self.ReadAccess);
    if (!Prop->ReadSym) throw EHostError(Format("ReadAccess \"%s\" not found", Self.ReadAccess.c_str()));
  }
  if (!Self.WriteAccess.empty()) {
    Prop->WriteSym = Cls->Members->FindLocal(Self.WriteAccess);
    if (!Prop->WriteSym) throw EHostError(Format("WriteAccess \"%s\" not found", Self.WriteAccess.c_str()));
  }
  TPropertySymbol* AResult = Prop.release();
  if (Self.IsDefault()) Cls->DefaultProperty = AResult;
  return AResult;
}

// ---- calls ----

void TvsUnitAccess::CallFunction(TvsFunction& Self, TProgram* ACaller, TFuncSymbol* AFuncSym) {
  // A function without a handler may be called and does nothing.
  if (!Self.OnEval) return;
  TProgramInfo AInfo = TProgramInfoAccess::Make(AFuncSym->Params.get(), ACaller);
  TProgramInfoAccess::SetFuncSym(AInfo, AFuncSym);
  Self.OnEval(AInfo);
}

// Does the work of Call for a caller that already holds the object, which saves reading the Self
// parameter and looking its id up.
void TvsUnitAccess::CallWithObject(TvsMethod& Self, TProgram* ACaller, TMethodSymbol* AMeth, TScriptObj* AObj) {
  if (!Self.OnEval) return;
  TProgramInfo AInfo = TProgramInfoAccess::Make(AMeth->Params.get(), ACaller);
  TProgramInfoAccess::SetFuncSym(AInfo, AMeth);
  TProgramInfoAccess::ScriptObj(AInfo) = AObj;
  if (AObj) {
    Self.OnEval(AInfo, AObj->ExternalObject);
  } else {
    // The handler takes the external object by reference, so without an object, as in a class
    // method, it gets an empty one. Whatever it puts there is gone when the call ends.
    TExternalObject Scratch;
    Self.OnEval(AInfo, Scratch);
  }
}

// Returns null for executables not made here and for plain functions, so a caller has to be ready
// to use the ordinary Call. HostDirectAccessOf likewise gives null when there is no method behind
// the executable.
IHostMethodCall* HostMethodCallOf(IExecutable* AExecutable) {
  auto* AItem = dynamic_cast<TItemExecutable*>(AExecutable);
  return AItem && AItem->IsMethod() ? AItem : nullptr;
}

std::shared_ptr<const TDirectAccess> HostDirectAccessOf(IExecutable* AExecutable) {
  auto* AItem = dynamic_cast<TItemExecutable*>(AExecutable);
  return AItem ? AItem->Direct() : nullptr;
}

void TvsUnitAccess::Call(TvsMethod& Self, TProgram* ACaller, TFuncSymbol* AFuncSym) {
  if (!Self.OnEval) return;
  TProgramInfo AInfo = TProgramInfoAccess::Make(AFuncSym->Params.get(), ACaller);
  TProgramInfoAccess::SetFuncSym(AInfo, AFuncSym);
  auto* Meth = static_cast<TMethodSymbol*>(AFuncSym);
  // Self is the method's own symbol: no need to look it up by name.
  TScriptObj* AObj = nullptr;
  // Self reaches the method as an integer object id, which the program turns into the object.
  // Where the symbol has no SelfSym, the id is read by name. A class method has no object, and
  // AObj stays null.
  if (!Meth->IsClassMethod)
    AObj = ACaller->GetScriptObj(Meth->SelfSym ? TProgramInfoAccess::LocateData(AInfo, Meth->SelfSym).Cell().AsInteger()
                                               : AInfo.GetValue("Self").AsInteger());
  TProgramInfoAccess::ScriptObj(AInfo) = AObj;
  if (AObj) {
    Self.OnEval(AInfo, AObj->ExternalObject);
  } else {
    TExternalObject Scratch;
    Self.OnEval(AInfo, Scratch);
  }
}

// ---- globals ----

namespace {

// Read function of an instance variable: makes the script object on the first read and returns its
// id on later ones. It remembers one id together with the root program it belongs to.
class TInstantiateFunc : public TAnonymousFunction {
 public:
  TInstantiateFunc(TClassSymbol* Cls, TInstantiateEvent AOnInstantiate, TCleanUpEvent CleanUp)
      : FCls(Cls), FOnInstantiate(std::move(AOnInstantiate)), FCleanUp(std::move(CleanUp)) {}
  void Execute() override {
    TProgram* ACaller = TProgramInfoAccess::Caller(*Info);
    // A new object is needed when there is none yet, when the reading program has another root
    // than the one that registered the id, or when the program no longer knows the id.
    if (FId == 0 || FProgram != ACaller->Root || !ACaller->GetScriptObj(FId)) {
      TRef<TScriptObj> AObj(new TScriptObj(FCls));
      TInstantiateFunc* ASelf = this;
      // Replaces the clean-up that the class sets for its objects. The function is captured as a
      // plain pointer and must therefore still exist when the object is destroyed.
      AObj->OnObjectDestroy = [ASelf](TScriptObj* O, TExternalObject& Ext) {
        // Compares ids because a newer object may have taken over. If object 5 was replaced by 9
        // and then dies, FId is 9 and stays; if 9 itself dies, FId becomes 0 and the next read
        // makes a new object.
        if (ASelf->FId == O->Id) ASelf->FId = 0;
        if (ASelf->FCleanUp) ASelf->FCleanUp(O->Id, Ext);
      };
      FId = ACaller->RegisterScriptObj(AObj.Get());
      FProgram = ACaller->Root;
      // Runs after the id is stored, so a handler that reads the same variable gets this object
      // and does not start a second one.
      if (FOnInstantiate) FOnInstantiate(AObj->ExternalObject);
    }
    Info->SetResult(Variant(FId));
  }

 private:
  TClassSymbol* FCls;
  TInstantiateEvent FOnInstantiate;
  TCleanUpEvent FCleanUp;
  int FId = 0;
  TProgram* FProgram = nullptr;
};

// Asks the host on each read and keeps no value, so scripts see the host's current one.
class TReadVarEventFunc : public TAnonymousFunction {
 public:
  explicit TReadVarEventFunc(TReadVarEvent OnRead) : FOnRead(std::move(OnRead)) {}
  void Execute() override {
    Variant AValue;
    FOnRead(AValue);
    Info->SetResult(AValue);
  }

 private:
  TReadVarEvent FOnRead;
};

class TWriteVarEventFunc : public TAnonymousFunction {
 public:
  explicit TWriteVarEventFunc(TWriteVarEvent OnWrite) : FOnWrite(std::move(OnWrite)) {}
  // The name has to match the parameter that NewWriteFunc creates.
  void Execute() override { FOnWrite(Info->GetValue("Value")); }

 private:
  TWriteVarEvent FOnWrite;
};

// Holds the value of a variable that has no host events. Storage belongs to this function and not
// to a running program, and Execute does not reset it, so a written value stays for later reads.
// It is public because TWriteVarFunc writes to it.
class TReadVarFunc : public TAnonymousFunction {
 public:
  // At least one cell is reserved, even for a type of size 0. InitData then puts in the type's
  // starting value, which is what a read before the first write returns.
  explicit TReadVarFunc(TSymbol* ATyp) : FTyp(ATyp), Storage(size_t(std::max(1, ATyp->Size))) {
    ATyp->InitData(Storage, 0);
  }
  void Execute() override { Info->GetVars("Result")->SetData(Storage); }
  TSymbol* FTyp;
  TData Storage;
};

class TWriteVarFunc : public TAnonymousFunction {
 public:
  // Shares ownership of the reader, so the storage remains valid for writing whichever of the two
  // functions is released first.
  explicit TWriteVarFunc(std::shared_ptr<TReadVarFunc> Reader) : FReader(std::move(Reader)) {}
  void Execute() override {
    const TData AValue = Info->GetData("Value");
    // Copies as many cells as both sides have and leaves the size of the storage alone: two cells
    // written to a storage of three change the first two.
    for (size_t I = 0; I < AValue.size() && I < FReader->Storage.size(); ++I) FReader->Storage[I] = AValue[I];
  }

 private:
  std::shared_ptr<TReadVarFunc> FReader;
};

TFuncSymbol* NewReadFunc(TSymbol* ATyp) {
  auto* F = new TFuncSymbol("", fkFunction, 1);
  F->SetType(ATyp);
  return F;
}

TFuncSymbol* NewWriteFunc(TSymbol* ATyp) {
  auto* F = new TFuncSymbol("", fkProcedure, 1);
  // Both write functions above fetch their argument under the name "Value"; renaming it here means
  // renaming it there.
  F->AddParam(new TParamSymbol("Value", ATyp));
  return F;
}

}  // namespace

TSymbol* TvsUnitAccess::DoGenerate(TvsGlobal& Self, TSymbolTable* ATable, TSymbol*) {
  Self.IsGenerated = true;
  TvsUnitAccess::CheckName(Self.Unit(), ATable, Self.Name);
  TSymbol* ATyp = TvsUnitAccess::GetDataType(Self.Unit(), Self.DataType);
  auto Sym = std::make_unique<TExternalVarSymbol>(Self.Name, ATyp);
  // The three branches exclude each other, and AutoInstantiate comes first: such a variable
  // ignores OnReadVar and OnWriteVar and gets no WriteFunc.
  if (Self.AutoInstantiate) {
    auto* Cls = SymCast<TClassSymbol>(ATyp);
    if (!Cls)
      throw EHostError(Format("AutoInstantiate is true but DataType \"%s\" isn't a class", Self.DataType.c_str()));
    TCleanUpEvent CleanUp;
    if (Self.AutoDestroyExternalObject)
      CleanUp = [](int, TExternalObject& Ext) { Ext.Reset(); };
    else
      CleanUp = Self.OnCleanUp;
    // Execute returns an object id, and the class as result type makes scripts treat it as an
    // object.
    Sym->ReadFunc = NewReadFunc(Cls);
    std::make_shared<TInstantiateFunc>(Cls, Self.OnInstantiate, CleanUp)->Bind(Sym->ReadFunc);
  } else if (Self.OnReadVar || Self.OnWriteVar) {
    if (Self.OnReadVar) {
      Sym->ReadFunc = NewReadFunc(ATyp);
      std::make_shared<TReadVarEventFunc>(Self.OnReadVar)->Bind(Sym->ReadFunc);
    }
    if (Self.OnWriteVar) {
      Sym->WriteFunc = NewWriteFunc(ATyp);
      std::make_shared<TWriteVarEventFunc>(Self.OnWriteVar)->Bind(Sym->WriteFunc);
    }
  } else {
    Sym->ReadFunc = NewReadFunc(ATyp);
    auto Reader = std::make_shared<TReadVarFunc>(ATyp);
    Reader->Bind(Sym->ReadFunc);
    Sym->WriteFunc = NewWriteFunc(ATyp);
    // The same reader object goes to both functions, so a write changes what the next read
    // returns.
    std::make_shared<TWriteVarFunc>(Reader)->Bind(Sym->WriteFunc);
  }
  TExternalVarSymbol* AResult = Sym.release();
  ATable->AddSymbol(AResult);
  return AResult;
}

}  // namespace vindral
