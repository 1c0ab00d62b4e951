#pragma once
// A compiled script ready to run (TProgram) and the body of one script
// routine (TProcedure, which shares its root program's stack, messages and
// objects), with the run's result object and the debugger hook.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/engine/vsAddrGenerator.h"
#include "script/engine/vsComponent.h"
#include "script/engine/vsErrors.h"
#include "script/engine/vsResult.h"
#include "script/engine/vsVariant.h"

namespace vindral {

class TBlockExpr;
class TClassSymbol;
class TExpr;
class TExprBase;
class TIntegerHashTable;
class TNilSymbol;
class TProgram;
class TConstExpr;
class TFuncExpr;
class TScriptObj;
class TStack;
class TSymbol;
class TSymbolTable;

enum TProgramState : uint8_t { psUndefined, psReadyToRun, psInitialized, psRunning, psTerminated };

// The debugger's hook into a run: called before every statement and around
// every call while a debugger is attached.
class IDebugger {
 public:
  virtual ~IDebugger() = default;
  virtual void StartDebug(TProgram* MainProg) = 0;
  virtual void DoDebug(TProgram* AProg, TExpr* AExpr) = 0;
  virtual void StopDebug(TProgram* MainProg) = 0;
  virtual void EnterFunc(TProgram* AProg, TExpr* AExpr) = 0;
  virtual void LeaveFunc(TProgram* AProg, TExpr* AExpr) = 0;
};

// Owner of the expression nodes of a program (or of a host call): nodes are
// freed together with it, so replacing a node never frees one still in use.
class TExprPool {
 public:
  TExprPool();
  ~TExprPool();
  TExprPool(const TExprPool&) = delete;
  TExprPool& operator=(const TExprPool&) = delete;
  template <class T, class... Args>
  T* New(Args&&... AArgs) {
    auto ANode = std::make_unique<T>(std::forward<Args>(AArgs)...);
    T* ARaw = ANode.get();
    FNodes.push_back(std::move(ANode));
    return ARaw;
  }
  size_t Size() const { return FNodes.size(); }

 private:
  std::vector<std::unique_ptr<TExprBase>> FNodes;
};

class TProgram {
 public:
  TProgram(TSymbolTable* ASystemTable, TvsResultType* AResultType, int AStackChunkSize, int AMaxDataSize);
  virtual ~TProgram();
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  virtual int GetNewObjectId();
  virtual TvsResult* GetResult() { return Result.get(); }
  virtual int GetUserTag() { return UserTag; }
  virtual void SetResult(std::unique_ptr<TvsResult> AResult);
  virtual void SetUserTag(int Tag) { UserTag = Tag; }
  virtual void Execute() { Execute(0); }
  virtual void Stop();
  virtual void Prepare();

  void BeginProgram();
  void RunProgram(int ATimeout);
  void EndProgram();
  void Execute(int ATimeout);

  // The statement hook, called by every statement before it acts.
  void DoStep(TExpr* AExpr) { Root->StepOn(this, AExpr); }
  // The same on the root program (this) for a statement of AProg.
  void StepOn(TProgram* AProg, TExpr* AExpr) {
    CurrentExpr = AExpr;
    if (FStepFlags.load(std::memory_order_relaxed)) DoStepSlow(AProg, AExpr);
  }

  int RegisterScriptObj(TScriptObj* AScriptObj);
  TScriptObj* GetScriptObj(int AId) const;
  TScriptObj* GetScriptObjByExternal(const void* AExternalObject) const;
  void DestroyScriptObj(int AId);
  void SetDebugger(IDebugger* ADebugger);
  int GetLevel() const { return AddrGenerator.Level; }
  TProgramState GetProgramState() const { return Root->ProgramState.load(); }

  // Lists a runtime error at Pos and raises the engine error.
  [[noreturn]] void RuntimeError(const TScriptPos& APos, const std::string& AText);
  // The position of the statement running now (null outside a run).
  TScriptPos CurrentPos() const;

  template <class T, class... Args>
  T* NewExpr(Args&&... AArgs) {
    return Root->Pool->New<T>(std::forward<Args>(AArgs)...);
  }

  TAddrGenerator AddrGenerator;
  IDebugger* Debugger = nullptr;
  TExpr* Expr = nullptr;  // the main block (or what optimising made of it)
  TBlockExpr* InitExpr = nullptr;
  bool IsDebugging = false;
  TMsgs* Msgs;
  int ObjectCount = 0;
  TIntegerHashTable* ObjectTable;
  TProgram* Parent = nullptr;
  std::atomic<TProgramState> ProgramState{psUndefined};
  std::unique_ptr<TvsResult> Result;
  TvsResultType* ResultType;
  TProgram* Root;
  TSymbolTable* RootTable;
  TSymbolTable* Table;
  TStack* Stack;
  int Timeout = 0;
  TSymbol* TypBoolean = nullptr;
  TSymbol* TypDateTime = nullptr;
  TSymbol* TypFloat = nullptr;
  TSymbol* TypInteger = nullptr;
  TSymbol* TypString = nullptr;
  TSymbol* TypVariant = nullptr;
  TClassSymbol* TypObject = nullptr;
  TClassSymbol* TypException = nullptr;
  TClassSymbol* TypHostException = nullptr;
  TSymbol* TypNil = nullptr;
  int UserTag = 0;
  bool ShowMemoryLeaks = false;

  // Keeps what the program's tables point into (the configuration's system
  // table) alive as long as the program.
  std::shared_ptr<void> KeepAlive;
  // Goes with the program, so that hosts holding on to a run learn it went;
  // the number changes as each run begins and ends.
  std::shared_ptr<int> Life = std::make_shared<int>(0);
  uint32_t RunNumber = 0;
  // The hosts' data of the current run, by key; emptied when the run ends.
  std::map<const void*, std::shared_ptr<void>> HostSlots;
  // The values the script function Param reads (from index 0).
  std::vector<Variant> Parameters;
  // Calls nested deeper than this stop the run with a script error; the
  // native stack is guarded as well, whatever this says.
  int MaxRecursionDepth = 10000;
  int CallDepth = 0;
  // Changes whenever an object leaves the object table, so that caches of
  // looked-up objects know when to look again.
  uint32_t ObjectGeneration = 0;
  // The statement the run is at (kept by the statement hook and the calls).
  TExpr* CurrentExpr = nullptr;
  std::unique_ptr<TExprPool> Pool;
  // The destructor calls that TObject.Free made, built once per calling
  // routine and class of the object (in Pool), the object's id set per call.
  struct THostDestroyCall {
    TFuncExpr* Call = nullptr;  // none: the class has no destructor
    TConstExpr* Object = nullptr;
    bool EmptyDestructor = false;  // the destructor called is TObject's empty one
  };
  std::map<std::pair<const TProgram*, const TClassSymbol*>, THostDestroyCall> DestroyCalls;

 protected:
  // A procedure's program: shares the root's resources.
  explicit TProgram(TProgram* AParent, int ALevel);

 private:
  friend class TProcedure;
  void DoStepSlow(TProgram* AProg, TExpr* AExpr);
  void DestroyAllScriptObjs();
  void UpdateStepFlags();
  void ReportException(const std::exception& E);

  enum : uint8_t { kStopRequested = 1, kDebugging = 2 };
  std::atomic<uint8_t> FStepFlags{0};
  std::unique_ptr<TMsgs> FOwnMsgs;
  std::unique_ptr<TStack> FOwnStack;
  std::unique_ptr<TIntegerHashTable> FOwnObjectTable;
  std::unique_ptr<TSymbolTable> FOwnTable;
  std::unique_ptr<TNilSymbol> FOwnNil;
};

}  // namespace vindral
