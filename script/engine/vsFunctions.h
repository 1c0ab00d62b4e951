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
  TExpr* Optimize(TFuncExpr* funcExpr) override { return funcExpr; }
  std::unique_ptr<TProgramInfo> Info;

 protected:
  // Makes Info for a declared function symbol.
  void BindInfo(TFuncSymbol* funcSym);
};

class TInternalFunction : public TFunctionPrototype {
 public:
  // Declares the function in Table with this object as its executable.
  void Declare(TSymbolTable* table, const std::string& funcName, const std::vector<std::string>& funcParams,
               const std::string& funcType);
  template <class T>
  static std::shared_ptr<T> Create(TSymbolTable* table, const std::string& funcName,
                                   const std::vector<std::string>& funcParams, const std::string& funcType) {
    auto f = std::make_shared<T>();
    f->Declare(table, funcName, funcParams, funcType);
    return f;
  }
  void Call(TProgram* caller, TFuncSymbol* funcSym) override;
  virtual void Execute() = 0;
};

// A host function whose body is a callable.
class TLambdaFunction : public TInternalFunction {
 public:
  explicit TLambdaFunction(std::function<void(TProgramInfo& info)> body) : body_(std::move(body)) {}
  void Execute() override { body_(*Info); }

 private:
  std::function<void(TProgramInfo& info)> body_;
};

class TInternalMethod : public TFunctionPrototype {
 public:
  // Declares the method in class Cls with this object as its executable.
  void Declare(TMethodKind methKind, TMethodAttributes attributes, const std::string& methName,
               const std::vector<std::string>& methParams, const std::string& methType, TClassSymbol* cls,
               TSymbolTable* table);
  template <class T>
  static std::shared_ptr<T> Create(TMethodKind methKind, TMethodAttributes attributes, const std::string& methName,
                                   const std::vector<std::string>& methParams, const std::string& methType,
                                   TClassSymbol* cls, TSymbolTable* table) {
    auto m = std::make_shared<T>();
    m->Declare(methKind, attributes, methName, methParams, methType, cls, table);
    return m;
  }
  void Call(TProgram* caller, TFuncSymbol* funcSym) override;
  // The host object bound to Self; a nil Self gets a scratch one that starts
  // empty.
  virtual void Execute(TExternalObject& externalObject) = 0;
};

// The executable of a function symbol that no table lists (the generated
// accessors of declared variables).
class TAnonymousFunction : public TFunctionPrototype {
 public:
  // Binds the object to FuncSym (as its executable and its Info's function).
  void Bind(TFuncSymbol* funcSym);
  void Call(TProgram* caller, TFuncSymbol* funcSym) override;
  virtual void Execute() = 0;
};

class TEmptyFunc : public IExecutable {
 public:
  void Initialize() override {}
  TExpr* Optimize(TFuncExpr* funcExpr) override { return funcExpr; }
  void Call(TProgram*, TFuncSymbol*) override {}
};

// "@name" declares a writable by-reference parameter, "&name" a read-only one.
void ConvertFuncParams(TParamList& params, const std::vector<std::string>& funcParams);

using TInternalFunctionFactory = std::function<std::shared_ptr<TInternalFunction>()>;

void RegisterInternalFunction(TInternalFunctionFactory functionClass, const std::string& funcName,
                              const std::vector<std::string>& funcParams, const std::string& funcType);
template <class T>
void RegisterInternalFunction(const std::string& funcName, const std::vector<std::string>& funcParams,
                              const std::string& funcType) {
  RegisterInternalFunction([] { return std::make_shared<T>(); }, funcName, funcParams, funcType);
}
void RegisterInternalFunction(const std::string& funcName, const std::vector<std::string>& funcParams,
                              const std::string& funcType, std::function<void(TProgramInfo& info)> body);

// The unit "Internal": the registrations live for the whole process; its
// table is built anew for every compile.
class TInternalUnit : public IScriptUnit {
 public:
  static TInternalUnit& Instance();
  std::string GetUnitName() override { return "Internal"; }
  TSymbolTable* GetUnitTable(TSymbolTable* systemTable, TSymbolTable* unitSymbols) override;
  std::vector<std::string> GetDependencies() override { return {}; }

  struct TRegistration {
    TInternalFunctionFactory FunctionClass;
    std::string FuncName;
    std::vector<std::string> FuncParams;
    std::string FuncType;
  };
  void Add(TRegistration registration);
  // Withdraws every registration of that name (case-insensitive); returns
  // how many were removed. For hosts that unload a library of functions.
  size_t Remove(const std::string& funcName);
  size_t Count() const;

 private:
  TInternalUnit() = default;
  std::vector<TRegistration> functions_;
};

}  // namespace vindral
