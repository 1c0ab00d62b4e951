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
  TPushExpr(TProgram* AProg, const TScriptPos& APos, TStack* AStack, int AStackAddr, TExpr* AArgExpr)
      : TExpr(AProg, APos, nullptr), StackAddr(AStackAddr), ArgExpr(AArgExpr), Stack(AStack) {}
  void Eval(Variant&) override {}
  using TExpr::Execute;
  virtual void Execute(int FrameTop) = 0;
  // Runs when the callee has returned (or raised), before its frame goes.
  virtual void AfterCall(int FrameTop) { (void)FrameTop; }
  int StackAddr;
  TExpr* ArgExpr;
  TStack* Stack;
};

// A by-reference argument: a reference to the argument's own cells.
class TPushAddrExpr : public TPushExpr {
 public:
  using TPushExpr::TPushExpr;
  void Execute(int FrameTop) override;
};

// A by-reference read-only argument that is no variable: its value is kept
// in a cell of its own which the parameter refers to.
class TPushTempAddrExpr : public TPushExpr {
 public:
  TPushTempAddrExpr(TProgram* AProg, const TScriptPos& APos, TStack* AStack, int AStackAddr, TExpr* AArgExpr,
                    TSymbol* AParamType);
  void Execute(int FrameTop) override;
  TSymbol* ParamType;
};

// A static array passed to a var or const open-array parameter: the callee
// sees a dynamic array of its elements, and for var they are written back
// into the static array when the call ends.
class TPushArrayCopyExpr : public TPushExpr {
 public:
  TPushArrayCopyExpr(TProgram* AProg, const TScriptPos& APos, TStack* AStack, int AStackAddr, TExpr* AArgExpr,
                     TArraySymbol* AArgType, bool AWriteBack)
      : TPushExpr(AProg, APos, AStack, AStackAddr, AArgExpr), ArgType(AArgType), WriteBack(AWriteBack) {}
  void Execute(int FrameTop) override;
  void AfterCall(int FrameTop) override;
  TArraySymbol* ArgType;
  bool WriteBack;
};

class TPushResultExpr : public TPushExpr {
 public:
  TPushResultExpr(TProgram* AProg, const TScriptPos& APos, TStack* AStack, int AStackAddr, TExpr* AArgExpr,
                  int ParamBaseId);
  void Execute(int FrameTop) override;
  // The value Execute would write, for a call that needs no frame.
  void EvalArg(Variant& AValue);
  int BaseId() const { return FBaseId; }

 private:
  int FBaseId;
};

class TPushDataExpr : public TPushExpr {
 public:
  TPushDataExpr(TProgram* AProg, const TScriptPos& APos, TStack* AStack, int AStackAddr, TExpr* AArgExpr,
                TSymbol* AParamType)
      : TPushExpr(AProg, APos, AStack, AStackAddr, AArgExpr), ParamType(AParamType) {}
  void Execute(int FrameTop) override;
  TSymbol* ParamType;
};

// Initial cells of a multi-cell result.
class TPushInitResultExpr : public TPushExpr {
 public:
  TPushInitResultExpr(TProgram* AProg, const TScriptPos& APos, TStack* AStack, int AStackAddr, TSymbol* AResultType);
  void Execute(int FrameTop) override;
  TRef<TCellStore> Init;
  TSymbol* ResultType;
};

class TFuncExpr : public TDataExpr {
 public:
  TFuncExpr(TProgram* AProg, const TScriptPos& APos, bool AIsInstruction, TFuncSymbol* AFuncSym);

  void AddArg(TExpr* AExpr);
  void TypeCheck() override;
  void Initialize() override;
  TExpr* Optimize() override;

  void Eval(Variant& AResult) override;
  int32_t EvalAsInteger() override;
  double EvalAsFloat() override;
  bool EvalAsBoolean() override;
  void EvalAsString(ScriptString& AResult) override;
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
    bool ValueIsSelf = false;    // constructors: the value is the object's id
  };
  // Runs the call; afterwards the result cells are still on the stack at
  // StackPointer + ResultAddr and PopFrame must follow.
  void CallProper(TCallState& AState);
  void PopFrame() { Stack->Pop(ParamSize); }
  // Evaluates the call and moves its one-cell value into Result.
  void CallInto(Variant& AResult);
  // The call up to the return of the callee (result still on the stack),
  // and the rest: the value taken, the frame popped, AfterCall run.
  void Begin(TCallState& AState);
  void Finish(TCallState& AState, Variant& AResult);
  // The method-specific part before the call: Self and the function to run.
  virtual void Prepare(TCallState& AState);
  virtual void AfterCall(TCallState& AState) { (void)AState; }
  int FMultiCellResult = 0;
  bool FPushesAfterCall = false;  // a push writes back when the call ends
  TProcedure* FProc = nullptr;    // the static callee when it is a script routine
  bool FPlainCall = false;        // a routine call, not a method call

  // The direct path of a plain call of a script routine whose arguments are
  // one-cell values: no state object, arguments written in place.
  struct TFastArg {
    TExpr* Expr;
    int Addr;
    int BaseId;
  };
  void CallFast();
  // The direct path of a call of a host routine or a static host method
  // outside the debugger: what the general path decides per call (the
  // callee, the frame's level, the object's expression) was fixed when the
  // node was initialised; the result stays on the stack as with CallFast.
  void CallHost();
  // The Integer result a direct call left on the stack, its frame popped.
  [[gnu::always_inline]] inline int32_t PopIntegerResult();
  bool FHostFast = false;
  TExpr* FHostSelf = nullptr;  // a static host method's object
  bool FHostSelfIsObject = false;
  // A method of a declarative unit is handed its object, found through a
  // one-entry cache valid while no object left the program's table.
  class IHostMethodCall* FHostMethod = nullptr;
  const class IExecutable* FHostMethodOf = nullptr;  // the executable FHostMethod belongs to
  TScriptObj* FHostObj = nullptr;
  int32_t FHostObjId = 0;
  uint32_t FHostObjGeneration = 0;
  int FHostPushes = 0;  // the argument pushes; a one-cell result starts in place
  [[noreturn]] void DepthError();
  [[noreturn]] void FlowError(TFlow Flow);
  // A plain call of a script function of N Integer parameters and an
  // Integer result, as an operand: FastIntFn.
  // A single argument is read by the kind of its expression (K0). Without
  // Link, the call leaves the frame table alone: no routine lies deeper than
  // the caller, so none reads the caller's frame through it.
  template <int N, uint8_t K0, bool Link = true>
  static int32_t IntCallOf(TExpr* E);
  // K0 of a single argument that is a local plus a constant (FArgDelta,
  // added modulo 2^32 as Integer addition wraps).
  static constexpr uint8_t kLocalDeltaArg = 0x80;
  int FArgOffset = 0;
  uint32_t FArgDelta = 0;
  static constexpr int kIntCallArgs = 6;
  TExpr* FIntArgs[kIntCallArgs] = {};
  int FIntArgAddrs[kIntCallArgs] = {};
  TFastOperand FIntArg0;
  TProgram* FRoot = nullptr;  // Prog->Root, one load nearer
  std::vector<TFastArg> FFastArgs;
  bool FFast = false;
  bool FAllIntArgs = false;
  TExpr* FFastSelf = nullptr;  // a static method's object
  int FResultBaseId = 0;
  Variant FResultInit;
  int FLevel = 0;
  // What a plain call of a folding built-in runs instead, outside the
  // debugger (TBuiltinFunction::CallTwin).
  TExpr* FTwin = nullptr;
  // A property accessor of a host object with a direct form, outside the
  // debugger: the object and the value handed to the host, no frame. Held
  // here too, as the unit that declared it may be rebuilt while this
  // program lives.
  std::shared_ptr<const struct TDirectAccess> FDirect;
  bool FDirectWrite = false;
  // Out of line, so that the general entries keep their size.
  [[gnu::noinline]] void CallDirect(Variant& AValue);
  [[gnu::noinline]] int32_t CallDirectInteger();
  [[gnu::noinline]] void CallDirectWriteInteger();
  template <class V, class F>
  void WithDirectSelf(V&& AEvalValue, F&& AAccess);
  [[gnu::noinline]] static int32_t DirectInteger(TExpr* E);
  [[gnu::noinline]] static TFlow DirectStatement(TExpr* E);
  [[gnu::noinline]] double DirectFloat();
  [[gnu::noinline]] void DirectInto(Variant& AResult);
};

class TMethodStaticExpr : public TFuncExpr {
 public:
  TMethodStaticExpr(TProgram* AProg, const TScriptPos& APos, bool AIsInstruction, TMethodSymbol* MethSym,
                    TExpr* ABaseExpr);
  void Initialize() override;
  TExpr* Optimize() override;
  TExpr* BaseExpr;

 protected:
  void Prepare(TCallState& AState) override;
};

class TClassMethodStaticExpr : public TMethodStaticExpr {
 public:
  using TMethodStaticExpr::TMethodStaticExpr;

 protected:
  void Prepare(TCallState& AState) override;
};

class TConstructorStaticExpr : public TMethodStaticExpr {
 public:
  TConstructorStaticExpr(TProgram* AProg, const TScriptPos& APos, bool AIsInstruction, TMethodSymbol* MethSym,
                         TExpr* ABaseExpr);
  TExternalObject ExternalObject;

 protected:
  void Prepare(TCallState& AState) override;
};

class TDestructorStaticExpr : public TMethodStaticExpr {
 public:
  using TMethodStaticExpr::TMethodStaticExpr;

 protected:
  void AfterCall(TCallState& AState) override;
};

class TMethodVirtualExpr : public TMethodStaticExpr {
 public:
  TMethodVirtualExpr(TProgram* AProg, const TScriptPos& APos, bool AIsInstruction, TMethodSymbol* MethSym,
                     TExpr* ABaseExpr);
  TMethodSymbol* FindVirtualMethod(TClassSymbol* AClassSym, TProcedure*& AProc);
  std::string MethodName;

 protected:
  void Prepare(TCallState& AState) override;
  // The class named by a class-reference value (with a one-entry cache).
  TClassSymbol* ClassByName(const Variant& AName);
  TClassSymbol* FCachedClass = nullptr;
  TMethodSymbol* FCachedMethod = nullptr;
  TProcedure* FCachedProc = nullptr;
  ScriptString FCachedName;
  TSymbolTable* FCachedTable = nullptr;
  TClassSymbol* FCachedNamedClass = nullptr;
};

class TClassMethodVirtualExpr : public TMethodVirtualExpr {
 public:
  using TMethodVirtualExpr::TMethodVirtualExpr;

 protected:
  void Prepare(TCallState& AState) override;
};

class TClassMethodObjVirtualExpr : public TMethodVirtualExpr {
 public:
  using TMethodVirtualExpr::TMethodVirtualExpr;

 protected:
  void Prepare(TCallState& AState) override;
};

class TConstructorVirtualExpr : public TMethodVirtualExpr {
 public:
  TConstructorVirtualExpr(TProgram* AProg, const TScriptPos& APos, bool AIsInstruction, TMethodSymbol* MethSym,
                          TExpr* ABaseExpr);
  TExternalObject ExternalObject;

 protected:
  void Prepare(TCallState& AState) override;
};

class TDestructorVirtualExpr : public TMethodVirtualExpr {
 public:
  using TMethodVirtualExpr::TMethodVirtualExpr;

 protected:
  void AfterCall(TCallState& AState) override;
};

enum class TRefKind { Object, Class };

// Keeps the run's current statement from naming a host-initiated call once
// that call (and the pool it lives in) is gone.
class TCurrentExprGuard {
 public:
  explicit TCurrentExprGuard(TProgram* AProg) : FRoot(AProg->Root), FSaved(AProg->Root->CurrentExpr) {}
  ~TCurrentExprGuard() {
    if (FRoot->CurrentExpr == FCall) FRoot->CurrentExpr = FSaved;
  }
  void Watch(TExpr* ACall) { FCall = ACall; }

 private:
  TProgram* FRoot;
  TExpr* FSaved;
  TExpr* FCall = nullptr;
};

// The call expression for a host-initiated call (IsInstruction set).
TFuncExpr* CreateFuncExpr(TExprPool& APool, TProgram* AProg, TFuncSymbol* AFuncSym, TScriptObj* AScriptObj,
                          TClassSymbol* AClassSym, const TScriptPos& APos = TScriptPos::Null());
// Chooses the method call class by the method's kind and flags; null for a
// kind without call. Creating an instance of a class whose virtual methods
// are still abstract raises "Can't call a method of an abstract class!".
TFuncExpr* CreateMethodExpr(TExprPool& APool, TProgram* AProg, TMethodSymbol* MethSym, TExpr* ABaseExpr,
                            TRefKind RefKind, bool AIsInstruction, const TScriptPos& APos);

}  // namespace vindral
