#include "script/engine/vsFunctions.h"

#include <mutex>

#include "script/engine/vsAnsiText.h"

namespace vindral {

TFunctionPrototype::~TFunctionPrototype() = default;

void TFunctionPrototype::BindInfo(TFuncSymbol* AFuncSym) {
  Info = std::make_unique<TProgramInfo>(AFuncSym->Params.get(), nullptr);
  Info->SetFuncSym(AFuncSym);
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
  explicit KeepInfo(TProgramInfo* AInfo) : Info(AInfo), Caller(AInfo->Caller), ScriptObj(AInfo->ScriptObj) {}
  ~KeepInfo() {
    Info->Caller = Caller;
    Info->ScriptObj = ScriptObj;
  }
};
}  // namespace

void TInternalFunction::Call(TProgram* ACaller, TFuncSymbol*) {
  KeepInfo Keep(Info.get());
  Info->Caller = ACaller;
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
  Info->Caller = ACaller;
  TScriptObj* AObj = nullptr;
  auto* Meth = dynamic_cast<TMethodSymbol*>(AFuncSym);
  if (Meth && !Meth->IsClassMethod) AObj = ACaller->GetScriptObj(Info->GetValue("Self").AsInteger());
  Info->ScriptObj = AObj;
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
  Info->Caller = ACaller;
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
  FFunctions.push_back(std::move(Registration));
}

size_t TInternalUnit::Remove(const std::string& AFuncName) {
  std::lock_guard<std::mutex> Lock(RegistryMutex());
  size_t Before = FFunctions.size();
  std::erase_if(FFunctions, [&](const TRegistration& R) { return SameText(R.FuncName, AFuncName); });
  return Before - FFunctions.size();
}

size_t TInternalUnit::Count() const {
  std::lock_guard<std::mutex> Lock(RegistryMutex());
  return FFunctions.size();
}

TSymbolTable* TInternalUnit::GetUnitTable(TSymbolTable* ASystemTable, TSymbolTable*) {
  auto ATable = std::make_unique<TSymbolTable>(ASystemTable);
  std::vector<TRegistration> AFunctions;
  {
    std::lock_guard<std::mutex> Lock(RegistryMutex());
    AFunctions = FFunctions;
  }
  for (const TRegistration& R : AFunctions) {
    try {
      R.FunctionClass()->Declare(ATable.get(), R.FuncName, R.FuncParams, R.FuncType);
    } catch (const EHostError& E) {
      throw EHostError(Format("AddInternalFunctions failed on %s\r\n%s", R.FuncName.c_str(), E.what()));
    }
  }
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
