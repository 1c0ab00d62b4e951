/*
 * Takes a compiled script through a run and looks after the objects the script makes. The root
 * program owns the stack, messages, object table and expression nodes; a routine's program borrows
 * them through Root. A run passes Prepare, BeginProgram, RunProgram and EndProgram in that order,
 * ProgramState telling each step whether it may act. State changes are mirrored into the step
 * flags that the statement hook reads, which is how a stop requested by the watchdog thread
 * reaches the running script. Errors raised by script code end up as listed messages, while
 * routine bodies hand break and continue back as flow codes or exceptions.
 */
#include "script/engine/vsExprsProgram.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "script/engine/vsExprs.h"
#include "script/engine/vsExprsCalls.h"
#include "script/engine/vsExprsProcedure.h"
#include "script/engine/vsIntegerHashtable.h"

namespace vindral {

// ---- results ----

void TProgram::SetResult(std::unique_ptr<TvsResult> AResult) {
  Result = std::move(AResult);
}

// Ids are looked up in the root's table, so an id means the same object in the main block and in
// any routine. Id 0 is stored as a null entry and stands for nil.
TScriptObj* TProgram::GetScriptObj(int AId) const {
  return Root->ObjectTable->Get(AId);
}

std::unique_ptr<TvsResult> TvsResultType::CreateProgResult() {
  return std::make_unique<TvsResult>(this);
}

void TvsResult::InitializeProgram(TProgram*) {
  if (ResultType && ResultType->OnInitializeProgram) ResultType->OnInitializeProgram(this);
}

void TvsResult::FinalizeProgram(TProgram*) {
  if (ResultType && ResultType->OnFinalizeProgram) ResultType->OnFinalizeProgram(this);
}

TExprPool::TExprPool() = default;
TExprPool::~TExprPool() = default;

// ---- the time-out watchdog ----

class TTerminatorThread {
 public:
  // The thread starts in the constructor body, when the mutex, the condition variable and the flag
  // it uses already exist.
  TTerminatorThread(TProgram* AProg, int Milliseconds) : FProg(AProg), FRemaining(Milliseconds) {
    FThread = std::thread([this] { Run(); });
  }
  // The flag is set under the mutex so that the waiting thread cannot miss it between its test and
  // its sleep. After the join nothing on that thread can touch FProg.
  ~TTerminatorThread() {
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      FTerminate = true;
    }
    FWake.notify_all();
    FThread.join();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> Lock(FMutex);
    // Time is counted in slices of 50 ms: a limit of 1000 ms takes 20 rounds. A notify ends the
    // wait early, and the set flag then keeps the loop from going on and Stop from being called.
    while (!FTerminate && FRemaining > 0) {
      FWake.wait_for(Lock, std::chrono::milliseconds(50), [this] { return FTerminate; });
      FRemaining -= 50;
    }
    if (!FTerminate) FProg->Stop();
  }
  TProgram* FProg;
  int FRemaining;
  bool FTerminate = false;
  std::mutex FMutex;
  std::condition_variable FWake;
  std::thread FThread;
};

// ---- TProgram ----

namespace {
// Without a system table, or for a name the table lacks, the type pointer simply stays null.
TSymbol* SystemType(TSymbolTable* ATable, const char* AName) {
  return ATable ? ATable->FindSymbol(AName) : nullptr;
}
}  // namespace

TProgram::TProgram(TSymbolTable* ASystemTable, TvsResultType* AResultType, int AStackChunkSize, int AMaxDataSize)
    : AddrGenerator(0, false, 0), ResultType(AResultType), Root(this) {
  FOwnMsgs = std::make_unique<TMsgs>();
  FOwnStack = std::make_unique<TStack>(AStackChunkSize, AMaxDataSize);
  FOwnObjectTable = std::make_unique<TIntegerHashTable>(256, 75);
  // The null entry for id 0 counts as an entry, so a table without script objects has a count of
  // 1.
  FOwnObjectTable->Put(0, nullptr);
  FOwnTable = std::make_unique<TSymbolTable>(ASystemTable, &AddrGenerator);
  FOwnNil = std::make_unique<TNilSymbol>();
  // The pool must exist before InitExpr and Expr are created in it below.
  Pool = std::make_unique<TExprPool>();
  Msgs = FOwnMsgs.get();
  Stack = FOwnStack.get();
  ObjectTable = FOwnObjectTable.get();
  RootTable = Table = FOwnTable.get();
  TypNil = FOwnNil.get();
  TypBoolean = SystemType(ASystemTable, "Boolean");
  TypDateTime = SystemType(ASystemTable, "DateTime");
  TypFloat = SystemType(ASystemTable, "Float");
  TypInteger = SystemType(ASystemTable, "Integer");
  TypString = SystemType(ASystemTable, "String");
  TypVariant = SystemType(ASystemTable, "Variant");
  TypObject = SymCast<TClassSymbol>(SystemType(ASystemTable, "TObject"));
  TypException = SymCast<TClassSymbol>(SystemType(ASystemTable, "Exception"));
  TypHostException = SymCast<TClassSymbol>(SystemType(ASystemTable, "EHostException"));
  InitExpr = Pool->New<TBlockExpr>(this, TScriptPos::Null());
  Expr = Pool->New<TBlockExpr>(this, TScriptPos::Null());
  // Stack overflow of the script's data is reported at the statement running at that moment. The
  // handler keeps the program's address, which is stable because programs cannot be copied.
  Stack->OnLimitExceeded = [this](const std::string& AMessage) { RuntimeError(CurrentPos(), AMessage); };
}

TProgram::TProgram(TProgram* AParent, int ALevel)
    : AddrGenerator(ALevel, false, 0),
      Msgs(AParent->Root->Msgs),
      ObjectTable(AParent->Root->ObjectTable),
      Parent(AParent),
      ResultType(AParent->Root->ResultType),
      Root(AParent->Root),
      RootTable(nullptr),
      Table(nullptr),
      Stack(AParent->Root->Stack) {
  // Type symbols are copied from the root, which must therefore be fully built first. The FOwn
  // pointers stay empty here, and the tables stay null until TProcedure's constructor sets them.
  TProgram* R = AParent->Root;
  TypBoolean = R->TypBoolean;
  TypDateTime = R->TypDateTime;
  TypFloat = R->TypFloat;
  TypInteger = R->TypInteger;
  TypString = R->TypString;
  TypVariant = R->TypVariant;
  TypObject = R->TypObject;
  TypException = R->TypException;
  TypHostException = R->TypHostException;
  TypNil = R->TypNil;
}

TProgram::~TProgram() {
  // A routine's program only borrows its resources, so the clean-up is left to the root.
  if (Root == this) {
    try {
      // More than the null entry means objects are still alive. Errors are swallowed, since an
      // exception must not leave a destructor.
      if (ObjectTable->Count() > 1) DestroyAllScriptObjs();
    } catch (...) {
    }
    // The symbols (with the routine bodies) go before the nodes they use.
    FOwnTable.reset();
    Pool.reset();
  }
}

int TProgram::GetNewObjectId() {
  // Counting up before returning makes the first id 1 and keeps 0 free for nil.
  return ++ObjectCount;
}

// Rebuilds both flag bits from ProgramState and IsDebugging. It has to follow a change of either,
// or the statement hook goes on with the old answer.
void TProgram::UpdateStepFlags() {
  uint8_t AFlags = 0;
  if (ProgramState.load() == psTerminated) AFlags |= kStopRequested;
  if (IsDebugging) AFlags |= kDebugging;
  FStepFlags.store(AFlags);
}

void TProgram::Prepare() {
  TProgram* R = Root;
  const TProgramState AState = R->ProgramState.load();
  // Accepted only before the first run or after a finished one; a program that is ready, begun or
  // running raises.
  if (AState != psUndefined && AState != psTerminated) throw EHostError("Invalid program state for .Prepare");
  R->ProgramState = psReadyToRun;
  R->UpdateStepFlags();
}

void TProgram::Stop() {
  TProgram* R = Root;
  TProgramState AState = R->ProgramState.load();
  // The main block executes under psInitialized, because BeginProgram leaves psRunning before
  // RunProgram starts, so both states can be stopped. The state is set before the flag: the flag
  // sends the next statement into DoStepSlow, which then tests the state.
  if (AState == psInitialized || AState == psRunning) {
    R->ProgramState = psTerminated;
    R->FStepFlags.fetch_or(kStopRequested);
  }
}

void TProgram::DoStepSlow(TProgram* AProg, TExpr* AExpr) {
  // Reached only when a step flag is set. A stop raises the engine error here, so the debugger is
  // not called for the statement that is cut off.
  if (ProgramState.load() == psTerminated) {
    Msgs->AddRuntimeErrorAndStop(AExpr ? AExpr->Pos : TScriptPos::Null(), "Script was stopped.");
  }
  if (IsDebugging && Debugger) Debugger->DoDebug(AProg, AExpr);
}

void TProgram::RuntimeError(const TScriptPos& APos, const std::string& AText) {
  Root->Msgs->AddRuntimeErrorAndStop(APos, AText);
}

TScriptPos TProgram::CurrentPos() const {
  const TExpr* E = Root->CurrentExpr;
  return E ? E->Pos : TScriptPos::Null();
}

void TProgram::ReportException(const std::exception& E) {
  Msgs->AddRuntimeError(CurrentPos(), E.what());
}

// Sets up a run and executes the initializers. Failures are listed instead of thrown, so callers
// learn the outcome from ProgramState.
void TProgram::BeginProgram() {
  TProgram* R = Root;
  ++R->RunNumber;
  R->Result = R->ResultType ? R->ResultType->CreateProgResult() : std::make_unique<TvsResult>(nullptr);
  try {
    const TProgramState AState = R->ProgramState.load();
    if (AState == psRunning) Msgs->AddErrorTextAndStop("Script is already running!");
    if (AState != psReadyToRun) Msgs->AddErrorTextAndStop("Script compiled with errors. Can't execute!");
    R->ProgramState = psRunning;
    R->UpdateStepFlags();
    // Old messages go only after the state checks, so a refused start keeps the compile messages
    // beside its own error.
    Msgs->Clear();
    CurrentExpr = nullptr;
    CallDepth = 0;
    ObjectCount = 0;
    Stack->Reset();
    // The cells of the globals stay on the stack between the steps of a run; EndProgram pops the
    // same DataSize. Frame 0 is set before the initializers, which already write to these cells.
    Stack->Push(AddrGenerator.DataSize());
    Stack->SwitchFrame(0, Stack->BasePointer);
    try {
      // The initializers run before IsDebugging is switched on, so the debugger sees none of them
      // and gets StartDebug before its first DoDebug.
      InitExpr->Execute();
      IsDebugging = Debugger != nullptr;
      UpdateStepFlags();
      if (IsDebugging) Debugger->StartDebug(this);
      Result->InitializeProgram(this);
    } catch (...) {
      // A run that could not begin can still be ended.
      R->ProgramState = psTerminated;
      R->UpdateStepFlags();
      throw;
    }
    R->ProgramState = psInitialized;
    R->UpdateStepFlags();
    CurrentExpr = nullptr;  // no statement runs between the steps of a run
  } catch (const EScriptError&) {
  } catch (const EScriptException& E) {
    Msgs->AddRuntimeError(E.ScriptPos, E.Message);
  } catch (const std::exception& E) {
    ReportException(E);
  }
}

void TProgram::RunProgram(int ATimeout) {
  if (ProgramState.load() != psInitialized) throw EHostError("ProgramState \"psInitialized\" expected.");
  std::unique_ptr<TTerminatorThread> Watchdog;
  // Limits are in seconds and a positive argument wins over Timeout: with ATimeout 5 and Timeout
  // 30 the watchdog gets 5000 ms. If neither is positive, no thread is started.
  if (ATimeout > 0)
    Watchdog = std::make_unique<TTerminatorThread>(this, ATimeout * 1000);
  else if (Timeout > 0)
    Watchdog = std::make_unique<TTerminatorThread>(this, Timeout * 1000);
  try {
    const TFlow Flow = Expr ? Expr->Execute() : TFlow::Normal;
    // A stray break or continue arrives as a flow code from the main block's own statements, or as
    // an exception such as TProcedure::Call throws. Both ways give the same message.
    if (Flow == TFlow::Break) Msgs->AddInfoText("break without for/while/repeat or case");
    if (Flow == TFlow::Continue) Msgs->AddInfoText("continue without for/while/repeat or case");
  } catch (const EScriptError&) {
  } catch (const EExit&) {
  } catch (const EBreak&) {
    Msgs->AddInfoText("break without for/while/repeat or case");
  } catch (const EContinue&) {
    Msgs->AddInfoText("continue without for/while/repeat or case");
  } catch (const EScriptException& E) {
    Msgs->AddRuntimeError(E.ScriptPos, E.Message);
  } catch (const std::exception& E) {
    ReportException(E);
  }
  // The watchdog is joined before the state changes, so a late time-out cannot stop the next run.
  Watchdog.reset();
  CurrentExpr = nullptr;
  ProgramState = psTerminated;
  UpdateStepFlags();
}

void TProgram::EndProgram() {
  const TProgramState AState = ProgramState.load();
  if (AState != psInitialized && AState != psTerminated) return;
  try {
    // Prepare accepts a terminated program only, hence the assignment first. It also clears the
    // stop bit; otherwise the script destructors called below would be cut off at their first
    // statement.
    ProgramState = psTerminated;
    Prepare();
    // The result is finalized while the script objects still exist, so its handler can look them
    // up.
    if (Result) Result->FinalizeProgram(this);
    DestroyAllScriptObjs();
    IsDebugging = false;
    UpdateStepFlags();
    Stack->Pop(AddrGenerator.DataSize());
    if (Debugger) Debugger->StopDebug(this);
  } catch (const EScriptError&) {
  } catch (const std::exception& E) {
    Msgs->AddErrorText(E.what());
  }
  IsDebugging = false;
  UpdateStepFlags();
  ++Root->RunNumber;
  // Host data may hold what the run's objects pointed to: it goes after them.
  std::map<const void*, std::shared_ptr<void>> AHostSlots;
  // The member is already empty when the host data is released at the end of the function.
  AHostSlots.swap(HostSlots);
}

void TProgram::Execute(int ATimeout) {
  BeginProgram();
  // The state is read again after each step: a failed initializer leaves psTerminated, which skips
  // the run but still ends the program.
  if (ProgramState.load() == psInitialized) RunProgram(ATimeout);
  if (ProgramState.load() == psTerminated) EndProgram();
}

int TProgram::RegisterScriptObj(TScriptObj* AScriptObj) {
  // The call is virtual, and a routine's program forwards it to the root, so ids stay unique
  // across routines.
  const int AId = GetNewObjectId();
  AScriptObj->Id = AId;
  Root->ObjectTable->Put(AId, AScriptObj);
  return AId;
}

TScriptObj* TProgram::GetScriptObjByExternal(const void* AExternalObject) const {
  // Walks the whole table, so the cost grows with the number of live objects. The null entry is
  // skipped.
  auto Enumeration = Root->ObjectTable->GetEnumeration();
  while (Enumeration->Next())
    if (TScriptObj* AObj = Enumeration->Value(); AObj && AObj->ExternalObject.Get() == AExternalObject) return AObj;
  return nullptr;
}

void TProgram::DestroyScriptObj(int AId) {
  if (AId == 0) return;
  // The generation changes before the object leaves, telling caches of looked-up objects to look
  // again. AObj keeps the object alive until Destroy has returned.
  ++Root->ObjectGeneration;
  TRef<TScriptObj> AObj = Root->ObjectTable->Remove(AId);
  if (AObj) AObj->Destroy();
}

void TProgram::SetDebugger(IDebugger* ADebugger) {
  Root->Debugger = ADebugger;
}

void TProgram::DestroyAllScriptObjs() {
  // Works on a snapshot, because a script destructor may free other objects or create new ones
  // while the loop runs. The references keep the listed objects valid until the end.
  std::vector<TRef<TScriptObj>> Objects;
  {
    auto Enumeration = ObjectTable->GetEnumeration();
    while (Enumeration->Next())
      if (TScriptObj* AObj = Enumeration->Value()) Objects.emplace_back(AObj);
  }
  for (const TRef<TScriptObj>& AObj : Objects) {
    if (ObjectTable->Get(AObj->Id) != AObj.Get()) continue;  // gone with an earlier destructor
    if (ShowMemoryLeaks)
      Msgs->AddWarningAt(TScriptPos::Null(),
                         Format("Memoryleak detected (instance of class %s)", AObj->ClassSym->Name.c_str()));
    auto* ADestroy = SymCast<TMethodSymbol>(AObj->ClassSym->Members->FindSymbol("Destroy"));
    // Only a destructor that can be called without arguments is run. Its errors are listed and the
    // object is destroyed all the same, so one failing destructor does not keep the rest alive.
    if (ADestroy && ADestroy->Kind == fkDestructor && ADestroy->ParamCount() == 0) {
      try {
        TCurrentExprGuard ACurrent(this);
        TExprPool APool;
        TFuncExpr* ACall = CreateFuncExpr(APool, this, ADestroy, AObj.Get(), nullptr);
        ACurrent.Watch(ACall);
        ACall->Initialize();
        ACall->Execute();
      } catch (const EScriptError&) {
      } catch (const EScriptException& E) {
        Msgs->AddErrorText(E.Message);
      } catch (const std::exception& E) {
        Msgs->AddErrorText(E.what());
      }
      DestroyScriptObj(AObj->Id);
    } else {
      DestroyScriptObj(AObj->Id);
    }
  }
  // Also drops objects that the destructors created. The null entry is put back and ids start
  // again at 1.
  ObjectTable->Clear();
  ObjectTable->Put(0, nullptr);
  ObjectCount = 0;
  ++ObjectGeneration;
}

// ---- TProcedure ----

TProcedure::TProcedure(TProgram* AParent, int ALevel) : TProgram(AParent, ALevel) {
  // Names not found among the routine's own are looked up in the enclosing table, while the locals
  // get addresses from this routine's own generator.
  FProcTable = std::make_unique<TSymbolTable>(AParent->Table, &AddrGenerator);
  RootTable = Table = FProcTable.get();
  // NewExpr allocates in the root's pool, so the node may outlive this procedure.
  InitExpr = NewExpr<TBlockExpr>(this, TScriptPos::Null());
}

TProcedure::~TProcedure() = default;

void TProcedure::AssignFuncSym(TFuncSymbol* AFuncSym) {
  // The parameters go in at index 0, ahead of the enclosing table inserted by the constructor.
  Table->InsertParent(0, AFuncSym->Params.get());
  Func = AFuncSym;
}

void TProcedure::RunInit() {
  InitExpr->Execute();
}

TFlow TProcedure::BodyStatementExecute() {
  return RunStatement(FBodyStatement);
}
TFlow TProcedure::RunBlock() {
  return Expr ? RunStatement(Expr) : TFlow::Normal;
}

// Works out the shortcuts that ExecuteBody and callers of RunDirectBody depend on, so it must run
// again if Expr is replaced. A body of one statement without locals or initializers gets that
// statement as FDirectBody. With one local of one cell, FLocals is 1 and FDirectBody is null, so
// callers must go through ExecuteBody, which pushes and pops that cell.
void TProcedure::Initialize() {
  Table->Initialize();
  InitExpr->Initialize();
  if (Expr) Expr->Initialize();
  FHasInit = InitExpr->Statements.Count() > 0;
  FLocals = AddrGenerator.DataSize();
  FBodyStatement = nullptr;
  // A block with symbols of its own is not reduced to its statement; it runs as a block.
  if (auto* Block = dynamic_cast<TBlockExpr*>(Expr);
      Block && Block->Statements.Count() == 1 && (!Block->Table || Block->Table->Count() == 0))
    FBodyStatement = Block->Statements.Expr(0);
  FDirectBody = !FHasInit && FLocals == 0 ? (FBodyStatement ? FBodyStatement : Expr) : nullptr;
  FDirectExec = FDirectBody ? FDirectBody->FastExec : nullptr;
}

void TProcedure::Call(TProgram*, TFuncSymbol*) {
  // Call returns nothing, so a break or continue that left the body is passed on as an exception.
  // An exit ends here, as it has done its work by leaving the body.
  switch (ExecuteBody()) {
    case TFlow::Break:
      throw EBreak();
    case TFlow::Continue:
      throw EContinue();
    default:
      break;
  }
}

}  // namespace vindral
