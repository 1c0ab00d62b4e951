#pragma once
// Calls of script functions, host functions and methods: arguments are
// pushed onto the data stack, the callee's frame opened, its executable run
// and the result collected. Method calls add Self; constructors create and
// register script objects; destructors free them; virtual calls resolve the
// method from the object's class at run time.

#include "script/engine/vsExprs.h"
#include "script/engine/vsExprsProgram.h"

namespace vindral {

class TProcedure;

// Writes one argument into the callee's parameter cells.
class TPushExpr : public TExpr {
 public:
  TPushExpr(TProgram* prog, const TScriptPos& pos, TStack* stack, int stackAddr, TExpr* argExpr)
      : TExpr(prog, pos, nullptr), StackAddr(stackAddr), ArgExpr(argExpr), Stack(stack) {}
  void Eval(Variant&) override {}
  using TExpr::Execute;
  virtual void Execute(int frameTop) = 0;
  int StackAddr;
  TExpr* ArgExpr;
  TStack* Stack;
};

// A by-reference argument: a reference to the argument's own cells.
class TPushAddrExpr : public TPushExpr {
 public:
  using TPushExpr::TPushExpr;
  void Execute(int frameTop) override;
};

// A by-reference read-only argument that is no variable: its value is kept
// in a cell of its own which the parameter refers to.
class TPushTempAddrExpr : public TPushExpr {
 public:
  TPushTempAddrExpr(TProgram* prog, const TScriptPos& pos, TStack* stack, int stackAddr, TExpr* argExpr,
                    TSymbol* paramType);
  void Execute(int frameTop) override;
  TSymbol* ParamType;
};

class TPushResultExpr : public TPushExpr {
 public:
  TPushResultExpr(TProgram* prog, const TScriptPos& pos, TStack* stack, int stackAddr, TExpr* argExpr,
                  int paramBaseId);
  void Execute(int frameTop) override;

 private:
  int baseId_;
};

class TPushDataExpr : public TPushExpr {
 public:
  TPushDataExpr(TProgram* prog, const TScriptPos& pos, TStack* stack, int stackAddr, TExpr* argExpr,
                TSymbol* paramType)
      : TPushExpr(prog, pos, stack, stackAddr, argExpr), ParamType(paramType) {}
  void Execute(int frameTop) override;
  TSymbol* ParamType;
};

// Initial cells of a multi-cell result.
class TPushInitResultExpr : public TPushExpr {
 public:
  TPushInitResultExpr(TProgram* prog, const TScriptPos& pos, TStack* stack, int stackAddr, TSymbol* resultType);
  void Execute(int frameTop) override;
  TRef<TCellStore> Init;
  TSymbol* ResultType;
};

class TFuncExpr : public TDataExpr {
 public:
  TFuncExpr(TProgram* prog, const TScriptPos& pos, bool isInstruction, TFuncSymbol* funcSym);

  void AddArg(TExpr* expr);
  void TypeCheck() override;
  void Initialize() override;
  TExpr* Optimize() override;

  void Eval(Variant& result) override;
  int32_t EvalAsInteger() override;
  double EvalAsFloat() override;
  bool EvalAsBoolean() override;
  void EvalAsString(ScriptString& result) override;
  TFlow Execute() override;
  TCellRef Locate() override;

  TExprList Args;
  bool HasResult = false;
  TFuncSymbol* FuncSym;
  bool IsInstruction;
  bool HasSelf = false;
  int ParamSize = 0;
  std::vector<std::unique_ptr<TPushExpr>> Pushes;
  int ResultAddr = 0;
  TRef<TCellStore> ResultData;
  int SelfAddr = 0;

 protected:
  // What one evaluation needs besides the arguments; local to the call so
  // that the same node may run again while it runs (recursion).
  struct TCallState {
    Variant Self;
    TFuncSymbol* Func = nullptr;
    TProcedure* Proc = nullptr;  // the body when the callee is a script routine
    bool ValueIsSelf = false;  // constructors: the value is the object's id
  };
  // Runs the call; afterwards the result cells are still on the stack at
  // StackPointer + ResultAddr and PopFrame must follow.
  void CallProper(TCallState& state);
  void PopFrame() { Stack->Pop(ParamSize); }
  // Evaluates the call and moves its one-cell value into Result.
  void CallInto(Variant& result);
  // The call up to the return of the callee (result still on the stack),
  // and the rest: the value taken, the frame popped, AfterCall run.
  void Begin(TCallState& state);
  void Finish(TCallState& state, Variant& result);
  // The method-specific part before the call: Self and the function to run.
  virtual void Prepare(TCallState& state);
  virtual void AfterCall(TCallState& state) { (void)state; }
  int multiCellResult_ = 0;
  TProcedure* proc_ = nullptr;  // the static callee when it is a script routine
  bool plainCall_ = false;      // a routine call, not a method call

  // The direct path of a plain call of a script routine whose arguments are
  // one-cell values: no state object, arguments written in place.
  struct TFastArg {
    TExpr* Expr;
    int Addr;
    int BaseId;
  };
  void CallFast();
  [[noreturn]] void DepthError();
  std::vector<TFastArg> fastArgs_;
  bool fast_ = false;
  bool allIntArgs_ = false;
  TExpr* fastSelf_ = nullptr;  // a static method's object
  int resultBaseId_ = 0;
  Variant resultInit_;
  int level_ = 0;
};

class TMethodStaticExpr : public TFuncExpr {
 public:
  TMethodStaticExpr(TProgram* prog, const TScriptPos& pos, bool isInstruction, TMethodSymbol* methSym,
                    TExpr* baseExpr);
  void Initialize() override;
  TExpr* Optimize() override;
  TExpr* BaseExpr;

 protected:
  void Prepare(TCallState& state) override;
};

class TClassMethodStaticExpr : public TMethodStaticExpr {
 public:
  using TMethodStaticExpr::TMethodStaticExpr;

 protected:
  void Prepare(TCallState& state) override;
};

class TConstructorStaticExpr : public TMethodStaticExpr {
 public:
  TConstructorStaticExpr(TProgram* prog, const TScriptPos& pos, bool isInstruction, TMethodSymbol* methSym,
                         TExpr* baseExpr);
  TExternalObject ExternalObject;

 protected:
  void Prepare(TCallState& state) override;
};

class TDestructorStaticExpr : public TMethodStaticExpr {
 public:
  using TMethodStaticExpr::TMethodStaticExpr;

 protected:
  void AfterCall(TCallState& state) override;
};

class TMethodVirtualExpr : public TMethodStaticExpr {
 public:
  TMethodVirtualExpr(TProgram* prog, const TScriptPos& pos, bool isInstruction, TMethodSymbol* methSym,
                     TExpr* baseExpr);
  TMethodSymbol* FindVirtualMethod(TClassSymbol* classSym, TProcedure*& proc);
  std::string MethodName;

 protected:
  void Prepare(TCallState& state) override;
  // The class named by a class-reference value (with a one-entry cache).
  TClassSymbol* ClassByName(const Variant& name);
  TClassSymbol* cachedClass_ = nullptr;
  TMethodSymbol* cachedMethod_ = nullptr;
  TProcedure* cachedProc_ = nullptr;
  ScriptString cachedName_;
  TSymbolTable* cachedTable_ = nullptr;
  TClassSymbol* cachedNamedClass_ = nullptr;
};

class TClassMethodVirtualExpr : public TMethodVirtualExpr {
 public:
  using TMethodVirtualExpr::TMethodVirtualExpr;

 protected:
  void Prepare(TCallState& state) override;
};

class TClassMethodObjVirtualExpr : public TMethodVirtualExpr {
 public:
  using TMethodVirtualExpr::TMethodVirtualExpr;

 protected:
  void Prepare(TCallState& state) override;
};

class TConstructorVirtualExpr : public TMethodVirtualExpr {
 public:
  TConstructorVirtualExpr(TProgram* prog, const TScriptPos& pos, bool isInstruction, TMethodSymbol* methSym,
                          TExpr* baseExpr);
  TExternalObject ExternalObject;

 protected:
  void Prepare(TCallState& state) override;
};

class TDestructorVirtualExpr : public TMethodVirtualExpr {
 public:
  using TMethodVirtualExpr::TMethodVirtualExpr;

 protected:
  void AfterCall(TCallState& state) override;
};

enum class TRefKind { Object, Class };

// Keeps the run's current statement from naming a host-initiated call once
// that call (and the pool it lives in) is gone.
class TCurrentExprGuard {
 public:
  explicit TCurrentExprGuard(TProgram* prog) : root_(prog->Root), saved_(prog->Root->CurrentExpr) {}
  ~TCurrentExprGuard() {
    if (root_->CurrentExpr == call_) root_->CurrentExpr = saved_;
  }
  void Watch(TExpr* call) { call_ = call; }

 private:
  TProgram* root_;
  TExpr* saved_;
  TExpr* call_ = nullptr;
};

// The call expression for a host-initiated call (IsInstruction set).
TFuncExpr* CreateFuncExpr(TExprPool& pool, TProgram* prog, TFuncSymbol* funcSym, TScriptObj* scriptObj,
                          TClassSymbol* classSym, const TScriptPos& pos = TScriptPos::Null());
// Chooses the method call class by the method's kind and flags; null for a
// kind without call. Creating an instance of a class whose virtual methods
// are still abstract raises "Can't call a method of an abstract class!".
TFuncExpr* CreateMethodExpr(TExprPool& pool, TProgram* prog, TMethodSymbol* methSym, TExpr* baseExpr,
                            TRefKind refKind, bool isInstruction, const TScriptPos& pos);

}  // namespace vindral
