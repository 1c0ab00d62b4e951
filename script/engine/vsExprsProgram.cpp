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

void TProgram::SetResult(std::unique_ptr<TvsResult> result) { Result = std::move(result); }

TScriptObj* TProgram::GetScriptObj(int id) const { return Root->ObjectTable->Get(id); }

std::unique_ptr<TvsResult> TvsResultType::CreateProgResult() { return std::make_unique<TvsResult>(this); }

void TvsResult::InitializeProgram(TProgram* prog) {
  if (ResultType && ResultType->OnInitializeProgram) ResultType->OnInitializeProgram(prog);
}

void TvsResult::FinalizeProgram(TProgram* prog) {
  if (ResultType && ResultType->OnFinalizeProgram) ResultType->OnFinalizeProgram(prog);
}

TExprPool::TExprPool() = default;
TExprPool::~TExprPool() = default;

// ---- the time-out watchdog ----

class TTerminatorThread {
 public:
  TTerminatorThread(TProgram* prog, int milliseconds) : prog_(prog), remaining_(milliseconds) {
    thread_ = std::thread([this] { Run(); });
  }
  ~TTerminatorThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      terminate_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!terminate_ && remaining_ > 0) {
      wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return terminate_; });
      remaining_ -= 50;
    }
    if (!terminate_) prog_->Stop();
  }
  TProgram* prog_;
  int remaining_;
  bool terminate_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

// ---- TProgram ----

namespace {
TSymbol* SystemType(TSymbolTable* table, const char* name) { return table ? table->FindSymbol(name) : nullptr; }
}  // namespace

TProgram::TProgram(TSymbolTable* systemTable, TvsResultType* resultType, int stackChunkSize, int maxDataSize)
    : AddrGenerator(0, false, 0), ResultType(resultType), Root(this) {
  ownMsgs_ = std::make_unique<TMsgs>();
  ownStack_ = std::make_unique<TStack>(stackChunkSize, maxDataSize);
  ownObjectTable_ = std::make_unique<TIntegerHashTable>(256, 75);
  ownObjectTable_->Put(0, nullptr);
  ownTable_ = std::make_unique<TSymbolTable>(systemTable, &AddrGenerator);
  ownNil_ = std::make_unique<TNilSymbol>();
  Pool = std::make_unique<TExprPool>();
  Msgs = ownMsgs_.get();
  Stack = ownStack_.get();
  ObjectTable = ownObjectTable_.get();
  RootTable = Table = ownTable_.get();
  TypNil = ownNil_.get();
  TypBoolean = SystemType(systemTable, "Boolean");
  TypDateTime = SystemType(systemTable, "DateTime");
  TypFloat = SystemType(systemTable, "Float");
  TypInteger = SystemType(systemTable, "Integer");
  TypString = SystemType(systemTable, "String");
  TypVariant = SystemType(systemTable, "Variant");
  TypObject = dynamic_cast<TClassSymbol*>(SystemType(systemTable, "TObject"));
  TypException = dynamic_cast<TClassSymbol*>(SystemType(systemTable, "Exception"));
  TypHostException = dynamic_cast<TClassSymbol*>(SystemType(systemTable, "EHostException"));
  InitExpr = Pool->New<TBlockExpr>(this, TScriptPos::Null());
  Expr = Pool->New<TBlockExpr>(this, TScriptPos::Null());
  Stack->OnLimitExceeded = [this](const std::string& message) { RuntimeError(CurrentPos(), message); };
}

TProgram::TProgram(TProgram* parent, int level)
    : AddrGenerator(level, false, 0),
      Msgs(parent->Root->Msgs),
      ObjectTable(parent->Root->ObjectTable),
      Parent(parent),
      ResultType(parent->Root->ResultType),
      Root(parent->Root),
      RootTable(nullptr),
      Table(nullptr),
      Stack(parent->Root->Stack) {
  TProgram* r = parent->Root;
  TypBoolean = r->TypBoolean;
  TypDateTime = r->TypDateTime;
  TypFloat = r->TypFloat;
  TypInteger = r->TypInteger;
  TypString = r->TypString;
  TypVariant = r->TypVariant;
  TypObject = r->TypObject;
  TypException = r->TypException;
  TypHostException = r->TypHostException;
  TypNil = r->TypNil;
}

TProgram::~TProgram() {
  if (Root == this) {
    try {
      if (ObjectTable->Count() > 1) DestroyAllScriptObjs();
    } catch (...) {
    }
    // The symbols (with the routine bodies) go before the nodes they use.
    ownTable_.reset();
    Pool.reset();
  }
}

int TProgram::GetNewObjectId() { return ++ObjectCount; }

void TProgram::UpdateStepFlags() {
  uint8_t flags = 0;
  if (ProgramState.load() == psTerminated) flags |= kStopRequested;
  if (IsDebugging) flags |= kDebugging;
  stepFlags_.store(flags);
}

void TProgram::Prepare() {
  TProgram* r = Root;
  const TProgramState state = r->ProgramState.load();
  if (state != psUndefined && state != psTerminated) throw EHostError("Invalid program state for .Prepare");
  r->ProgramState = psReadyToRun;
  r->UpdateStepFlags();
}

void TProgram::Stop() {
  TProgram* r = Root;
  TProgramState state = r->ProgramState.load();
  if (state == psInitialized || state == psRunning) {
    r->ProgramState = psTerminated;
    r->stepFlags_.fetch_or(kStopRequested);
  }
}

void TProgram::DoStepSlow(TProgram* prog, TExpr* expr) {
  if (ProgramState.load() == psTerminated) {
    Msgs->AddRuntimeErrorAndStop(expr ? expr->Pos : TScriptPos::Null(), "Script was stopped.");
  }
  if (IsDebugging && Debugger) Debugger->DoDebug(prog, expr);
}

void TProgram::RuntimeError(const TScriptPos& pos, const std::string& text) {
  Root->Msgs->AddRuntimeErrorAndStop(pos, text);
}

TScriptPos TProgram::CurrentPos() const {
  const TExpr* e = Root->CurrentExpr;
  return e ? e->Pos : TScriptPos::Null();
}

void TProgram::ReportException(const std::exception& e) { Msgs->AddRuntimeError(CurrentPos(), e.what()); }

void TProgram::BeginProgram() {
  TProgram* r = Root;
  r->Result = r->ResultType ? r->ResultType->CreateProgResult() : std::make_unique<TvsResult>(nullptr);
  try {
    const TProgramState state = r->ProgramState.load();
    if (state == psRunning) Msgs->AddErrorTextAndStop("Script is already running!");
    if (state != psReadyToRun) Msgs->AddErrorTextAndStop("Script compiled with errors. Can't execute!");
    r->ProgramState = psRunning;
    r->UpdateStepFlags();
    Msgs->Clear();
    CurrentExpr = nullptr;
    CallDepth = 0;
    ObjectCount = 0;
    Stack->Reset();
    Stack->Push(AddrGenerator.DataSize());
    Stack->SwitchFrame(0, Stack->BasePointer);
    try {
      InitExpr->Execute();
      IsDebugging = Debugger != nullptr;
      UpdateStepFlags();
      if (IsDebugging) Debugger->StartDebug(this);
      Result->InitializeProgram(this);
    } catch (...) {
      // A run that could not begin can still be ended.
      r->ProgramState = psTerminated;
      r->UpdateStepFlags();
      throw;
    }
    r->ProgramState = psInitialized;
    r->UpdateStepFlags();
    CurrentExpr = nullptr;  // no statement runs between the steps of a run
  } catch (const EScriptError&) {
  } catch (const EScriptException& e) {
    Msgs->AddRuntimeError(e.ScriptPos, e.Message);
  } catch (const std::exception& e) {
    ReportException(e);
  }
}

void TProgram::RunProgram(int timeout) {
  if (ProgramState.load() != psInitialized) throw EHostError("ProgramState \"psInitialized\" expected.");
  std::unique_ptr<TTerminatorThread> watchdog;
  if (timeout > 0)
    watchdog = std::make_unique<TTerminatorThread>(this, timeout * 1000);
  else if (Timeout > 0)
    watchdog = std::make_unique<TTerminatorThread>(this, Timeout * 1000);
  try {
    const TFlow flow = Expr ? Expr->Execute() : TFlow::Normal;
    if (flow == TFlow::Break) Msgs->AddInfoText("break without for/while/repeat or case");
    if (flow == TFlow::Continue) Msgs->AddInfoText("continue without for/while/repeat or case");
  } catch (const EScriptError&) {
  } catch (const EExit&) {
  } catch (const EBreak&) {
    Msgs->AddInfoText("break without for/while/repeat or case");
  } catch (const EContinue&) {
    Msgs->AddInfoText("continue without for/while/repeat or case");
  } catch (const EScriptException& e) {
    Msgs->AddRuntimeError(e.ScriptPos, e.Message);
  } catch (const std::exception& e) {
    ReportException(e);
  }
  watchdog.reset();
  CurrentExpr = nullptr;
  ProgramState = psTerminated;
  UpdateStepFlags();
}

void TProgram::EndProgram() {
  const TProgramState state = ProgramState.load();
  if (state != psInitialized && state != psTerminated) return;
  try {
    ProgramState = psTerminated;
    Prepare();
    if (Result) Result->FinalizeProgram(this);
    DestroyAllScriptObjs();
    IsDebugging = false;
    UpdateStepFlags();
    Stack->Pop(AddrGenerator.DataSize());
    if (Debugger) Debugger->StopDebug(this);
  } catch (const EScriptError&) {
  } catch (const std::exception& e) {
    Msgs->AddErrorText(e.what());
  }
  IsDebugging = false;
  UpdateStepFlags();
}

void TProgram::Execute(int timeout) {
  BeginProgram();
  if (ProgramState.load() == psInitialized) RunProgram(timeout);
  if (ProgramState.load() == psTerminated) EndProgram();
}

int TProgram::RegisterScriptObj(TScriptObj* scriptObj) {
  const int id = GetNewObjectId();
  scriptObj->Id = id;
  Root->ObjectTable->Put(id, scriptObj);
  return id;
}

TScriptObj* TProgram::GetScriptObjByExternal(const void* externalObject) const {
  auto enumeration = Root->ObjectTable->GetEnumeration();
  while (enumeration->Next())
    if (TScriptObj* obj = enumeration->Value(); obj && obj->ExternalObject.Get() == externalObject) return obj;
  return nullptr;
}

void TProgram::DestroyScriptObj(int id) {
  if (id == 0) return;
  ++Root->ObjectGeneration;
  TRef<TScriptObj> obj = Root->ObjectTable->Remove(id);
  if (obj) obj->Destroy();
}

void TProgram::SetDebugger(IDebugger* debugger) {
  Root->Debugger = debugger;
}

void TProgram::DestroyAllScriptObjs() {
  std::vector<TRef<TScriptObj>> objects;
  {
    auto enumeration = ObjectTable->GetEnumeration();
    while (enumeration->Next())
      if (TScriptObj* obj = enumeration->Value()) objects.emplace_back(obj);
  }
  for (const TRef<TScriptObj>& obj : objects) {
    if (ObjectTable->Get(obj->Id) != obj.Get()) continue;  // gone with an earlier destructor
    if (ShowMemoryLeaks)
      Msgs->AddWarningAt(TScriptPos::Null(), Format("Memoryleak detected (instance of class %s)", obj->ClassSym->Name.c_str()));
    auto* destroy = dynamic_cast<TMethodSymbol*>(obj->ClassSym->Members->FindSymbol("Destroy"));
    if (destroy && destroy->Kind == fkDestructor && destroy->ParamCount() == 0) {
      try {
        TCurrentExprGuard current(this);
        TExprPool pool;
        TFuncExpr* call = CreateFuncExpr(pool, this, destroy, obj.Get(), nullptr);
        current.Watch(call);
        call->Initialize();
        call->Execute();
      } catch (const EScriptError&) {
      } catch (const EScriptException& e) {
        Msgs->AddErrorText(e.Message);
      } catch (const std::exception& e) {
        Msgs->AddErrorText(e.what());
      }
      DestroyScriptObj(obj->Id);
    } else {
      DestroyScriptObj(obj->Id);
    }
  }
  ObjectTable->Clear();
  ObjectTable->Put(0, nullptr);
  ObjectCount = 0;
  ++ObjectGeneration;
}

// ---- TProcedure ----

TProcedure::TProcedure(TProgram* parent, int level) : TProgram(parent, level) {
  procTable_ = std::make_unique<TSymbolTable>(parent->Table, &AddrGenerator);
  RootTable = Table = procTable_.get();
  InitExpr = NewExpr<TBlockExpr>(this, TScriptPos::Null());
}

TProcedure::~TProcedure() = default;

void TProcedure::AssignFuncSym(TFuncSymbol* funcSym) {
  Table->InsertParent(0, funcSym->Params.get());
  Func = funcSym;
}

void TProcedure::RunInit() { InitExpr->Execute(); }

TFlow TProcedure::BodyStatementExecute() { return bodyStatement_->Execute(); }
TFlow TProcedure::RunBlock() { return Expr ? Expr->Execute() : TFlow::Normal; }

void TProcedure::Initialize() {
  Table->Initialize();
  InitExpr->Initialize();
  if (Expr) Expr->Initialize();
  hasInit_ = InitExpr->Statements.Count() > 0;
  locals_ = AddrGenerator.DataSize();
  bodyStatement_ = nullptr;
  if (auto* block = dynamic_cast<TBlockExpr*>(Expr); block && block->Statements.Count() == 1 &&
                                                   (!block->Table || block->Table->Count() == 0))
    bodyStatement_ = block->Statements.Expr(0);
  directBody_ = !hasInit_ && locals_ == 0 ? (bodyStatement_ ? bodyStatement_ : Expr) : nullptr;
}

void TProcedure::Call(TProgram*, TFuncSymbol*) {
  switch (ExecuteBody()) {
    case TFlow::Break: throw EBreak();
    case TFlow::Continue: throw EContinue();
    default: break;
  }
}

}  // namespace vindral
