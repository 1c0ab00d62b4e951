#pragma once
// Host-implemented script functions and methods, and the process-wide unit
// "Internal" with which the built-in function units register their functions
// once at start-up.
//
// A host function derives from TInternalFunction and implements Execute,
// reading its arguments and writing its result through Info:
//
//   class TDoubleFunc : public TInternalFunction {
//     void Execute() override { Info->SetResult(2 * Info->GetValueAsInteger("x")); }
//   };
//   RegisterInternalFunction<TDoubleFunc>("Double", {"x", "Integer"}, "Integer");
//
// or, without a class, RegisterInternalFunction("Double", {"x", "Integer"},
// "Integer", [](TProgramInfo& info) { ... }). A parameter name may carry "@"
// (by reference, writable) or "&" (by reference, read-only).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/engine/vsExprsCalls.h"
#include "script/engine/vsExprsProgramInfo.h"

namespace vindral {

class TFunctionPrototype : public IExecutable, public std::enable_shared_from_this<TFunctionPrototype> {
 public:
  TFunctionPrototype() = default;
  ~TFunctionPrototype() override;
  void Initialize() override {}
  TExpr* Optimize(TFuncExpr* FuncExpr) override { return FuncExpr; }
  std::unique_ptr<TProgramInfo> Info;

 protected:
  // Makes Info for a declared function symbol.
  void BindInfo(TFuncSymbol* AFuncSym);
};

class TInternalFunction : public TFunctionPrototype {
 public:
  // Declares the function in Table with this object as its executable.
  void Declare(TSymbolTable* ATable, const std::string& AFuncName, const std::vector<std::string>& AFuncParams,
               const std::string& AFuncType);
  template <class T>
  static std::shared_ptr<T> Create(TSymbolTable* ATable, const std::string& AFuncName,
                                   const std::vector<std::string>& AFuncParams, const std::string& AFuncType) {
    auto F = std::make_shared<T>();
    F->Declare(ATable, AFuncName, AFuncParams, AFuncType);
    return F;
  }
  void Call(TProgram* ACaller, TFuncSymbol* AFuncSym) override;
  virtual void Execute() = 0;
};

// A host function whose body is a callable.
class TLambdaFunction : public TInternalFunction {
 public:
  explicit TLambdaFunction(std::function<void(TProgramInfo& AInfo)> Body) : FBody(std::move(Body)) {}
  void Execute() override { FBody(*Info); }

 private:
  std::function<void(TProgramInfo& AInfo)> FBody;
};

class TInternalMethod : public TFunctionPrototype {
 public:
  // Declares the method in class Cls with this object as its executable.
  void Declare(TMethodKind MethKind, TMethodAttributes AAttributes, const std::string& MethName,
               const std::vector<std::string>& MethParams, const std::string& MethType, TClassSymbol* Cls,
               TSymbolTable* ATable);
  template <class T>
  static std::shared_ptr<T> Create(TMethodKind MethKind, TMethodAttributes AAttributes, const std::string& MethName,
                                   const std::vector<std::string>& MethParams, const std::string& MethType,
                                   TClassSymbol* Cls, TSymbolTable* ATable) {
    auto M = std::make_shared<T>();
    M->Declare(MethKind, AAttributes, MethName, MethParams, MethType, Cls, ATable);
    return M;
  }
  void Call(TProgram* ACaller, TFuncSymbol* AFuncSym) override;
  // The host object bound to Self; a nil Self gets a scratch one that starts
  // empty.
  virtual void Execute(TExternalObject& AExternalObject) = 0;
};

// The executable of a function symbol that no table lists (the generated
// accessors of declared variables).
class TAnonymousFunction : public TFunctionPrototype {
 public:
  // Binds the object to FuncSym (as its executable and its Info's function).
  void Bind(TFuncSymbol* AFuncSym);
  void Call(TProgram* ACaller, TFuncSymbol* AFuncSym) override;
  virtual void Execute() = 0;
};

class TEmptyFunc : public IExecutable {
 public:
  void Initialize() override {}
  TExpr* Optimize(TFuncExpr* FuncExpr) override { return FuncExpr; }
  void Call(TProgram*, TFuncSymbol*) override {}
};

// "@name" declares a writable by-reference parameter, "&name" a read-only one.
void ConvertFuncParams(TParamList& AParams, const std::vector<std::string>& AFuncParams);

using TInternalFunctionFactory = std::function<std::shared_ptr<TInternalFunction>()>;

void RegisterInternalFunction(TInternalFunctionFactory AFunctionClass, const std::string& AFuncName,
                              const std::vector<std::string>& AFuncParams, const std::string& AFuncType);
template <class T>
void RegisterInternalFunction(const std::string& AFuncName, const std::vector<std::string>& AFuncParams,
                              const std::string& AFuncType) {
  RegisterInternalFunction([] { return std::make_shared<T>(); }, AFuncName, AFuncParams, AFuncType);
}
void RegisterInternalFunction(const std::string& AFuncName, const std::vector<std::string>& AFuncParams,
                              const std::string& AFuncType, std::function<void(TProgramInfo& AInfo)> Body);

// The unit "Internal": the registrations live for the whole process; its
// table is built anew for every compile.
class TInternalUnit : public IScriptUnit {
 public:
  static TInternalUnit& Instance();
  std::string GetUnitName() override { return "Internal"; }
  TSymbolTable* GetUnitTable(TSymbolTable* ASystemTable, TSymbolTable* UnitSymbols) override;
  std::vector<std::string> GetDependencies() override { return {}; }

  struct TRegistration {
    TInternalFunctionFactory FunctionClass;
    std::string FuncName;
    std::vector<std::string> FuncParams;
    std::string FuncType;
  };
  void Add(TRegistration Registration);
  // Withdraws every registration of that name (case-insensitive); returns
  // how many were removed. For hosts that unload a library of functions.
  size_t Remove(const std::string& AFuncName);
  size_t Count() const;

  // The registrations as the compiles see them, kept until the next change.
  struct TIndex;

 private:
  TInternalUnit() = default;
  // Shared with the index, which compiles keep: a change while one is kept
  // works on a copy.
  std::vector<TRegistration>& OwnFunctions();
  std::shared_ptr<std::vector<TRegistration>> FFunctions = std::make_shared<std::vector<TRegistration>>();
  std::shared_ptr<const TIndex> FIndex;
};

}  // namespace vindral
