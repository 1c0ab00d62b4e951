#include "script/engine/vsFunctions.h"
#include "script/engine/vsProgramInfoAccess.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "script/engine/vsAnsiText.h"

namespace vindral {

TFunctionPrototype::~TFunctionPrototype() = default;

void TFunctionPrototype::BindInfo(TFuncSymbol* AFuncSym) {
  Info = TProgramInfoAccess::New(AFuncSym->Params.get(), nullptr);
  TProgramInfoAccess::SetFuncSym(*Info, AFuncSym);
}

void ConvertFuncParams(TParamList& AParams, const std::vector<std::string>& AFuncParams) {
  AParams.clear();
  for (size_t I = 0; I + 1 < AFuncParams.size(); I += 2) {
    TParamRec ARec;
    std::string AName = AFuncParams[I];
    if (!AName.empty() && AName[0] == '@') {
      ARec.IsVarParam = true;
      ARec.IsWritable = true;
      AName.erase(0, 1);
    } else if (!AName.empty() && AName[0] == '&') {
      ARec.IsVarParam = true;
      ARec.IsWritable = false;
      AName.erase(0, 1);
    }
    ARec.ParamName = AName;
    ARec.ParamType = AFuncParams[I + 1];
    AParams.push_back(ARec);
  }
}

void TInternalFunction::Declare(TSymbolTable* ATable, const std::string& AFuncName,
                                const std::vector<std::string>& AFuncParams, const std::string& AFuncType) {
  TParamList AParams;
  ConvertFuncParams(AParams, AFuncParams);
  auto* Sym = new TFuncSymbol(ATable, AFuncName, AParams, AFuncType);
  Sym->Params->AddParent(ATable);
  Sym->Executable = shared_from_this();
  ATable->AddSymbol(Sym);
  BindInfo(Sym);
}

namespace {
// Host code may call back into the script, which may call this function
// again: the outer call keeps its caller and Self.
struct KeepInfo {
  TProgramInfo* Info;
  TProgram* Caller;
  TScriptObj* ScriptObj;
  explicit KeepInfo(TProgramInfo* AInfo)
      : Info(AInfo), Caller(TProgramInfoAccess::Caller(*AInfo)), ScriptObj(TProgramInfoAccess::ScriptObj(*AInfo)) {}
  ~KeepInfo() {
    TProgramInfoAccess::Caller(*Info) = Caller;
    TProgramInfoAccess::ScriptObj(*Info) = ScriptObj;
  }
};
}  // namespace

void TInternalFunction::Call(TProgram* ACaller, TFuncSymbol*) {
  KeepInfo Keep(Info.get());
  TProgramInfoAccess::Caller(*Info) = ACaller;
  Execute();
}

void TInternalMethod::Declare(TMethodKind MethKind, TMethodAttributes AAttributes, const std::string& MethName,
                              const std::vector<std::string>& MethParams, const std::string& MethType,
                              TClassSymbol* Cls, TSymbolTable* ATable) {
  TParamList AParams;
  ConvertFuncParams(AParams, MethParams);
  TMethodSymbol* Sym = TMethodSymbol::CreateHost(ATable, MethKind, AAttributes, MethName, AParams, MethType, Cls);
  Sym->Params->AddParent(ATable);
  Sym->Executable = shared_from_this();
  Cls->AddMethod(Sym);
  BindInfo(Sym);
}

void TInternalMethod::Call(TProgram* ACaller, TFuncSymbol* AFuncSym) {
  KeepInfo Keep(Info.get());
  TProgramInfoAccess::Caller(*Info) = ACaller;
  TScriptObj* AObj = nullptr;
  auto* Meth = SymCast<TMethodSymbol>(AFuncSym);
  if (Meth && !Meth->IsClassMethod) {
    // Self is the method's own symbol: no need to look it up by name.
    AObj = ACaller->GetScriptObj(Meth->SelfSym ? TProgramInfoAccess::LocateData(*Info, Meth->SelfSym).Cell().AsInteger()
                                               : Info->GetValue("Self").AsInteger());
  }
  TProgramInfoAccess::ScriptObj(*Info) = AObj;
  if (AObj) {
    Execute(AObj->ExternalObject);
  } else {
    TExternalObject Scratch;
    Execute(Scratch);
  }
}

void TAnonymousFunction::Bind(TFuncSymbol* AFuncSym) {
  AFuncSym->Executable = shared_from_this();
  BindInfo(AFuncSym);
}

void TAnonymousFunction::Call(TProgram* ACaller, TFuncSymbol*) {
  KeepInfo Keep(Info.get());
  TProgramInfoAccess::Caller(*Info) = ACaller;
  Execute();
}

// ---- the Internal unit ----

namespace {
std::mutex& RegistryMutex() {
  static std::mutex M;
  return M;
}
}  // namespace

TInternalUnit& TInternalUnit::Instance() {
  static TInternalUnit AUnit;
  return AUnit;
}

void TInternalUnit::Add(TRegistration Registration) {
  std::lock_guard<std::mutex> Lock(RegistryMutex());
  FIndex.reset();
  OwnFunctions().push_back(std::move(Registration));
}

size_t TInternalUnit::Remove(const std::string& AFuncName) {
  std::lock_guard<std::mutex> Lock(RegistryMutex());
  FIndex.reset();
  std::vector<TRegistration>& AFunctions = OwnFunctions();
  size_t Before = AFunctions.size();
  std::erase_if(AFunctions, [&](const TRegistration& R) { return SameText(R.FuncName, AFuncName); });
  return Before - AFunctions.size();
}

size_t TInternalUnit::Count() const {
  std::lock_guard<std::mutex> Lock(RegistryMutex());
  return FFunctions->size();
}

std::vector<TInternalUnit::TRegistration>& TInternalUnit::OwnFunctions() {
  if (FFunctions.use_count() > 1) FFunctions = std::make_shared<std::vector<TRegistration>>(*FFunctions);
  return *FFunctions;
}

struct TInternalUnit::TIndex {
  // The registrations themselves, not a copy: a process that compiles once
  // would otherwise copy every one of them for that compile.
  std::shared_ptr<const std::vector<TRegistration>> Functions;
  std::unordered_map<std::string, std::vector<size_t>> ByName;  // upper-case name: registrations in order
  std::vector<std::string> TypeNames;                           // every type the registrations name, once
};

namespace {

[[noreturn]] void DeclarationFailed(const TInternalUnit::TRegistration& R, const EHostError& E) {
  throw EHostError(Format("AddInternalFunctions failed on %s\r\n%s", R.FuncName.c_str(), E.what()));
}

// Declares every registration at once, in order.
TSymbolTable* DeclareAllFunctions(TSymbolTable* ASystemTable,
                                  const std::vector<TInternalUnit::TRegistration>& AFunctions) {
  auto ATable = std::make_unique<TSymbolTable>(ASystemTable);
  for (const TInternalUnit::TRegistration& R : AFunctions) {
    try {
      R.FunctionClass()->Declare(ATable.get(), R.FuncName, R.FuncParams, R.FuncType);
    } catch (const EHostError& E) {
      DeclarationFailed(R, E);
    }
  }
  return ATable.release();
}

// The table of the Internal unit for one compile. A script uses a few of
// the hundreds of functions: each is declared when its name is first looked
// up, which spares every run the declaring and freeing of all the others.
class TInternalFunctionTable final : public TSymbolTable {
 public:
  TInternalFunctionTable(TSymbolTable* ASystemTable, std::shared_ptr<const TInternalUnit::TIndex> AIndex)
      : TSymbolTable(ASystemTable),
        FIndex(std::move(AIndex)),
        FSymbolOf(FIndex->Functions->size(), nullptr),
        FPending(FIndex->Functions->size()) {
    SetPartial(FPending > 0);
  }

  TSymbol* FindLocal(std::string_view AName) override {
    if (TSymbol* Sym = TSymbolTable::FindLocal(AName)) return Sym;
    if (!FPending) return nullptr;
    const auto It = FIndex->ByName.find(AsciiUpperCase(AName));
    if (It == FIndex->ByName.end()) return nullptr;
    bool ADeclared = false;
    for (const size_t I : It->second) ADeclared = Declare(I) || ADeclared;
    return ADeclared ? TSymbolTable::FindLocal(AName) : nullptr;
  }

  // Whether every type the registrations name is a type here: then no
  // declaration can fail later, as none failed when all were declared at once.
  bool TypesKnown() {
    try {
      for (const std::string& AName : FIndex->TypeNames) {
        TSymbol* ATyp = UnaliasType(FindSymbol(AName));
        if (!ATyp || !ATyp->IsType()) return false;
      }
    } catch (const EHostError&) {
      return false;  // a function of a type's name failed
    }
    return true;
  }

 protected:
  void DeclareAll() override {
    SetPartial(false);
    for (size_t I = 0; I < FSymbolOf.size(); ++I) Declare(I);
    // In the order of the registrations, as when all are declared at once.
    std::vector<TSymbol*> AOrder;
    AOrder.reserve(FSymbolOf.size());
    for (TSymbol* Sym : FSymbolOf)
      if (Sym) AOrder.push_back(Sym);
    ReorderSymbols(AOrder);
  }

 private:
  bool Declare(size_t I) {
    if (FSymbolOf[I] || FDeclaring == I) return false;
    const TInternalUnit::TRegistration& R = (*FIndex->Functions)[I];
    const size_t AOuter = FDeclaring;
    FDeclaring = I;
    try {
      R.FunctionClass()->Declare(this, R.FuncName, R.FuncParams, R.FuncType);
    } catch (const EHostError& E) {
      FDeclaring = AOuter;
      DeclarationFailed(R, E);
    }
    FDeclaring = AOuter;
    // The function's own symbol comes last: what its types' look-ups
    // declared was added before it.
    FSymbolOf[I] = LastSymbol();
    if (--FPending == 0) SetPartial(false);
    return true;
  }

  std::shared_ptr<const TInternalUnit::TIndex> FIndex;
  std::vector<TSymbol*> FSymbolOf;  // by registration, once declared
  size_t FPending;
  size_t FDeclaring = SIZE_MAX;
};

}  // namespace

TSymbolTable* TInternalUnit::GetUnitTable(TSymbolTable* ASystemTable, TSymbolTable*) {
  std::shared_ptr<const TIndex> AIndex;
  {
    std::lock_guard<std::mutex> Lock(RegistryMutex());
    if (!FIndex) {
      auto ANew = std::make_shared<TIndex>();
      ANew->Functions = FFunctions;
      std::unordered_set<std::string> ATypes;
      for (size_t I = 0; I < FFunctions->size(); ++I) {
        const TRegistration& R = (*FFunctions)[I];
        ANew->ByName[AsciiUpperCase(R.FuncName)].push_back(I);
        if (!R.FuncType.empty() && ATypes.insert(R.FuncType).second) ANew->TypeNames.push_back(R.FuncType);
        for (size_t P = 1; P < R.FuncParams.size(); P += 2)
          if (ATypes.insert(R.FuncParams[P]).second) ANew->TypeNames.push_back(R.FuncParams[P]);
      }
      FIndex = std::move(ANew);
    }
    AIndex = FIndex;
  }
  auto ATable = std::make_unique<TInternalFunctionTable>(ASystemTable, AIndex);
  // A registration naming an unknown type fails every compile, with the
  // message of the first such registration.
  if (!ATable->TypesKnown()) return DeclareAllFunctions(ASystemTable, *AIndex->Functions);
  return ATable.release();
}

void RegisterInternalFunction(TInternalFunctionFactory AFunctionClass, const std::string& AFuncName,
                              const std::vector<std::string>& AFuncParams, const std::string& AFuncType) {
  TInternalUnit::Instance().Add({std::move(AFunctionClass), AFuncName, AFuncParams, AFuncType});
}

void RegisterInternalFunction(const std::string& AFuncName, const std::vector<std::string>& AFuncParams,
                              const std::string& AFuncType, std::function<void(TProgramInfo& AInfo)> Body) {
  RegisterInternalFunction([Body] { return std::make_shared<TLambdaFunction>(Body); }, AFuncName, AFuncParams,
                           AFuncType);
}

}  // namespace vindral
