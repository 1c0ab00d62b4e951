#include "script/engine/vsFunctions.h"

#include <mutex>

#include "script/engine/vsAnsiText.h"

namespace vindral {

TFunctionPrototype::~TFunctionPrototype() = default;

void TFunctionPrototype::BindInfo(TFuncSymbol* funcSym) {
  Info = std::make_unique<TProgramInfo>(funcSym->Params.get(), nullptr);
  Info->SetFuncSym(funcSym);
}

void ConvertFuncParams(TParamList& params, const std::vector<std::string>& funcParams) {
  params.clear();
  for (size_t i = 0; i + 1 < funcParams.size(); i += 2) {
    TParamRec rec;
    std::string name = funcParams[i];
    if (!name.empty() && name[0] == '@') {
      rec.IsVarParam = true;
      rec.IsWritable = true;
      name.erase(0, 1);
    } else if (!name.empty() && name[0] == '&') {
      rec.IsVarParam = true;
      rec.IsWritable = false;
      name.erase(0, 1);
    }
    rec.ParamName = name;
    rec.ParamType = funcParams[i + 1];
    params.push_back(rec);
  }
}

void TInternalFunction::Declare(TSymbolTable* table, const std::string& funcName,
                                const std::vector<std::string>& funcParams, const std::string& funcType) {
  TParamList params;
  ConvertFuncParams(params, funcParams);
  auto* sym = new TFuncSymbol(table, funcName, params, funcType);
  sym->Params->AddParent(table);
  sym->Executable = shared_from_this();
  table->AddSymbol(sym);
  BindInfo(sym);
}

namespace {
// Host code may call back into the script, which may call this function
// again: the outer call keeps its caller and Self.
struct KeepInfo {
  TProgramInfo* Info;
  TProgram* Caller;
  TScriptObj* ScriptObj;
  explicit KeepInfo(TProgramInfo* info) : Info(info), Caller(info->Caller), ScriptObj(info->ScriptObj) {}
  ~KeepInfo() {
    Info->Caller = Caller;
    Info->ScriptObj = ScriptObj;
  }
};
}  // namespace

void TInternalFunction::Call(TProgram* caller, TFuncSymbol*) {
  KeepInfo keep(Info.get());
  Info->Caller = caller;
  Execute();
}

void TInternalMethod::Declare(TMethodKind methKind, TMethodAttributes attributes, const std::string& methName,
                              const std::vector<std::string>& methParams, const std::string& methType,
                              TClassSymbol* cls, TSymbolTable* table) {
  TParamList params;
  ConvertFuncParams(params, methParams);
  TMethodSymbol* sym = TMethodSymbol::CreateHost(table, methKind, attributes, methName, params, methType, cls);
  sym->Params->AddParent(table);
  sym->Executable = shared_from_this();
  cls->AddMethod(sym);
  BindInfo(sym);
}

void TInternalMethod::Call(TProgram* caller, TFuncSymbol* funcSym) {
  KeepInfo keep(Info.get());
  Info->Caller = caller;
  TScriptObj* obj = nullptr;
  auto* meth = dynamic_cast<TMethodSymbol*>(funcSym);
  if (meth && !meth->IsClassMethod) obj = caller->GetScriptObj(Info->GetValue("Self").AsInteger());
  Info->ScriptObj = obj;
  if (obj) {
    Execute(obj->ExternalObject);
  } else {
    TExternalObject scratch;
    Execute(scratch);
  }
}

void TAnonymousFunction::Bind(TFuncSymbol* funcSym) {
  funcSym->Executable = shared_from_this();
  BindInfo(funcSym);
}

void TAnonymousFunction::Call(TProgram* caller, TFuncSymbol*) {
  KeepInfo keep(Info.get());
  Info->Caller = caller;
  Execute();
}

// ---- the Internal unit ----

namespace {
std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

TInternalUnit& TInternalUnit::Instance() {
  static TInternalUnit unit;
  return unit;
}

void TInternalUnit::Add(TRegistration registration) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  functions_.push_back(std::move(registration));
}

size_t TInternalUnit::Remove(const std::string& funcName) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  size_t before = functions_.size();
  std::erase_if(functions_, [&](const TRegistration& r) { return SameText(r.FuncName, funcName); });
  return before - functions_.size();
}

size_t TInternalUnit::Count() const {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  return functions_.size();
}

TSymbolTable* TInternalUnit::GetUnitTable(TSymbolTable* systemTable, TSymbolTable*) {
  auto table = std::make_unique<TSymbolTable>(systemTable);
  std::vector<TRegistration> functions;
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    functions = functions_;
  }
  for (const TRegistration& r : functions) {
    try {
      r.FunctionClass()->Declare(table.get(), r.FuncName, r.FuncParams, r.FuncType);
    } catch (const EHostError& e) {
      throw EHostError(Format("AddInternalFunctions failed on %s\r\n%s", r.FuncName.c_str(), e.what()));
    }
  }
  return table.release();
}

void RegisterInternalFunction(TInternalFunctionFactory functionClass, const std::string& funcName,
                              const std::vector<std::string>& funcParams, const std::string& funcType) {
  TInternalUnit::Instance().Add({std::move(functionClass), funcName, funcParams, funcType});
}

void RegisterInternalFunction(const std::string& funcName, const std::vector<std::string>& funcParams,
                              const std::string& funcType, std::function<void(TProgramInfo& info)> body) {
  RegisterInternalFunction([body] { return std::make_shared<TLambdaFunction>(body); }, funcName, funcParams, funcType);
}

}  // namespace vindral
