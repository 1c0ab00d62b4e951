#include "script/engine/vsExprsCalls.h"

#include <pthread.h>

#include "script/engine/vsExprsArrays.h"
#include "script/engine/vsExprsOperators.h"
#include "script/engine/vsExprsProcedure.h"

namespace vindral {

TExpr* IExecutable::Optimize(TFuncExpr* funcExpr) { return funcExpr; }

TExpr* TFuncSymbol::Optimize(TFuncExpr* funcExpr) {
  if (Executable) return Executable->Optimize(funcExpr);
  return funcExpr;
}

namespace {

// The lowest address the native stack of this thread may reach before a
// script call is refused; deep recursion then ends as a script error.
thread_local uintptr_t tlsStackLimit = 0;

uintptr_t ComputeStackLimit() {
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  pthread_attr_t attr;
  void* base = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
  }
  const uintptr_t low = reinterpret_cast<uintptr_t>(base);
  const uintptr_t reserve = 384 * 1024;
  if (base && size > reserve * 2 && here > low && here < low + size) return low + reserve;
  // Unknown bounds: allow a few megabytes below the first call.
  return here > 4u * 1024 * 1024 ? here - 4u * 1024 * 1024 : 0;
}

bool NativeStackLow() {
  if (!tlsStackLimit) tlsStackLimit = ComputeStackLimit();
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < tlsStackLimit;
}

bool IsArrayConstructor(TExpr* e) { return dynamic_cast<TStaticArrayExpr*>(e) != nullptr; }

}  // namespace

// ---- pushes ----

void TPushAddrExpr::Execute(int frameTop) {
  const TCellRef r = static_cast<TDataExpr*>(ArgExpr)->Locate();
  Stack->Data[size_t(frameTop + StackAddr)] = Variant::Ref(r.Store, r.Index);
}

TPushTempAddrExpr::TPushTempAddrExpr(TProgram* prog, const TScriptPos& pos, TStack* stack, int stackAddr,
                                     TExpr* argExpr, TSymbol* paramType)
    : TPushExpr(prog, pos, stack, stackAddr, argExpr), ParamType(paramType) {}

void TPushTempAddrExpr::Execute(int frameTop) {
  // A fresh cell per call: the same call may run again before this one ends.
  TRef<TCellStore> cells(new TCellStore(size_t(std::max(1, ParamType ? ParamType->Size : 1))));
  if (auto* data = dynamic_cast<TDataExpr*>(ArgExpr); data && ParamType && ParamType->Size > 1) {
    const TCellRef r = data->Locate();
    ParamType->CopyData(r.Store->Data, r.Index, cells->Data, 0);
  } else {
    ArgExpr->Eval(cells->Data[0]);
    const int id = BaseTypeId(ParamType);
    if (id >= btInteger && id <= btDateTime) cells->Data[0].CoerceToBaseType(id);
  }
  Stack->Data[size_t(frameTop + StackAddr)] = Variant::Ref(cells.Get(), 0);
}

TPushResultExpr::TPushResultExpr(TProgram* prog, const TScriptPos& pos, TStack* stack, int stackAddr, TExpr* argExpr,
                                 int paramBaseId)
    : TPushExpr(prog, pos, stack, stackAddr, argExpr), baseId_(paramBaseId) {}

void TPushResultExpr::Execute(int frameTop) {
  switch (baseId_) {
    case btInteger: {
      const int32_t v = EvalInt(ArgExpr);
      Stack->Data[size_t(frameTop + StackAddr)].SetInteger(v);
      return;
    }
    case btFloat: {
      const double v = EvalFloat(ArgExpr);
      Stack->Data[size_t(frameTop + StackAddr)].SetFloat(v);
      return;
    }
    case btBoolean: {
      const bool v = EvalBool(ArgExpr);
      Stack->Data[size_t(frameTop + StackAddr)].SetBoolean(v);
      return;
    }
    case btString: {
      ScriptString v;
      EvalStr(ArgExpr, v);
      Stack->Data[size_t(frameTop + StackAddr)].SetString(std::move(v));
      return;
    }
    default: {
      Variant v;
      EvalValue(ArgExpr, v);
      if (baseId_ == btDateTime) v.CoerceToBaseType(btDateTime);
      Stack->Data[size_t(frameTop + StackAddr)] = std::move(v);
    }
  }
}

void TPushDataExpr::Execute(int frameTop) {
  const TCellRef r = static_cast<TDataExpr*>(ArgExpr)->Locate();
  TRef<TCellStore> keep(r.Store);
  ParamType->CopyData(r.Store->Data, r.Index, Stack->Data, frameTop + StackAddr);
}

TPushInitResultExpr::TPushInitResultExpr(TProgram* prog, const TScriptPos& pos, TStack* stack, int stackAddr,
                                         TSymbol* resultType)
    : TPushExpr(prog, pos, stack, stackAddr, nullptr), Init(new TCellStore(size_t(std::max(1, resultType->Size)))),
      ResultType(resultType) {
  resultType->InitData(Init->Data, 0);
}

void TPushInitResultExpr::Execute(int frameTop) {
  if (ResultType->Size == 1)
    Stack->Data[size_t(frameTop + StackAddr)] = Init->Data[0];
  else
    ResultType->CopyData(Init->Data, 0, Stack->Data, frameTop + StackAddr);
}

// ---- TFuncExpr ----

TFuncExpr::TFuncExpr(TProgram* prog, const TScriptPos& pos, bool isInstruction, TFuncSymbol* funcSym)
    : TDataExpr(prog, pos, funcSym->Typ), FuncSym(funcSym), IsInstruction(isInstruction) {
  IsWritable = false;
  if (funcSym->Result) {
    HasResult = true;
    ResultAddr = funcSym->Result->StackAddr;
    ResultData = TRef<TCellStore>(new TCellStore(size_t(std::max(1, funcSym->Typ ? funcSym->Typ->Size : 1))));
  } else {
    ResultData = TRef<TCellStore>(new TCellStore(1));
  }
}

void TFuncExpr::AddArg(TExpr* expr) {
  const int index = Args.Count();
  if (auto* ctor = dynamic_cast<TStaticArrayExpr*>(expr); ctor && index < FuncSym->ParamCount())
    if (auto* arr = dynamic_cast<TCustomArraySymbol*>(FuncSym->Param(index)->Typ)) ctor->Prepare(arr->Typ);
  Args.Add(expr);
}

void TFuncExpr::TypeCheck() {
  if (Args.Count() > FuncSym->ParamCount()) Prog->Msgs->AddSyntaxErrorAndStop(Pos, "Too many arguments!");
  if (Args.Count() < FuncSym->ParamCount()) Prog->Msgs->AddSyntaxErrorAndStop(Pos, "More arguments expected!");
  for (int i = 0; i < Args.Count(); ++i) {
    TParamSymbol* param = FuncSym->Param(i);
    TExpr*& arg = Args[i];
    if (IsArrayConstructor(arg)) arg->TypeCheck();
    if (param->Typ == Prog->TypFloat && arg->Typ == Prog->TypInteger && !dynamic_cast<TVarParamSymbol*>(param))
      arg = WrapIntegerAsFloat(Prog, arg);
    if (!arg->Typ) {
      Prog->Msgs->AddSyntaxError(arg->Pos,
                                 Format("Argument %d expects type \"%s\"", i, TypeCaption(param->Typ).c_str()));
      continue;
    }
    if (auto* varParam = dynamic_cast<TVarParamSymbol*>(param); varParam && varParam->IsWritable) {
      auto* data = dynamic_cast<TDataExpr*>(arg);
      if (!data || !data->IsWritable) {
        Prog->Msgs->AddSyntaxError(arg->Pos, Format("Argument %d cannot be passed as Var-parameter", i));
        continue;
      }
    }
    if (!param->Typ || !param->Typ->IsCompatible(arg->Typ))
      Prog->Msgs->AddSyntaxError(arg->Pos, Format("Argument %d expects type \"%s\" instead of \"%s\"", i,
                                                  TypeCaption(param->Typ).c_str(), TypeCaption(arg->Typ).c_str()));
  }
}

void TFuncExpr::Initialize() {
  TDataExpr::Initialize();
  Args.Initialize();
  ParamSize = FuncSym->ParamSize();
  if (FuncSym->Result) ResultAddr = FuncSym->Result->StackAddr;
  multiCellResult_ = FuncSym->Typ && FuncSym->Typ->Size > 1 ? FuncSym->Typ->Size : 0;
  if (auto* meth = dynamic_cast<TMethodSymbol*>(FuncSym); meth && HasSelf) SelfAddr = meth->SelfSym->StackAddr;
  proc_ = dynamic_cast<TProcedure*>(FuncSym->Executable.get());
  plainCall_ = typeid(*this) == typeid(TFuncExpr);
  Pushes.clear();
  const int count = std::min(Args.Count(), FuncSym->ParamCount());
  for (int i = 0; i < count; ++i) {
    TParamSymbol* param = FuncSym->Param(i);
    TExpr* arg = Args.Expr(i);
    auto* data = dynamic_cast<TDataExpr*>(arg);
    if (dynamic_cast<TVarParamSymbol*>(param)) {
      if (data && !IsArrayConstructor(arg))
        Pushes.push_back(std::make_unique<TPushAddrExpr>(Prog, arg->Pos, Stack, param->StackAddr, arg));
      else
        Pushes.push_back(std::make_unique<TPushTempAddrExpr>(Prog, arg->Pos, Stack, param->StackAddr, arg, param->Typ));
    } else if (param->Typ && param->Typ->Size > 1 && data) {
      Pushes.push_back(std::make_unique<TPushDataExpr>(Prog, arg->Pos, Stack, param->StackAddr, arg, param->Typ));
    } else {
      Pushes.push_back(
          std::make_unique<TPushResultExpr>(Prog, arg->Pos, Stack, param->StackAddr, arg, BaseTypeId(param->Typ)));
    }
  }
  if (FuncSym->Result && FuncSym->Typ)
    Pushes.push_back(std::make_unique<TPushInitResultExpr>(Prog, Pos, Stack, ResultAddr, FuncSym->Typ));

  level_ = Prog->GetLevel();
  fastArgs_.clear();
  fastSelf_ = nullptr;
  bool staticMethod = false;
  if (typeid(*this) == typeid(TMethodStaticExpr) && FuncSym->Kind != fkConstructor &&
      FuncSym->Kind != fkDestructor && dynamic_cast<TClassSymbol*>(static_cast<TMethodStaticExpr*>(this)->BaseExpr->Typ)) {
    staticMethod = true;
    fastSelf_ = static_cast<TMethodStaticExpr*>(this)->BaseExpr;
  }
  fast_ = (plainCall_ || staticMethod) && proc_ && !multiCellResult_ && count == Args.Count();
  for (int i = 0; fast_ && i < count; ++i) {
    TParamSymbol* param = FuncSym->Param(i);
    const int id = BaseTypeId(param->Typ);
    if (dynamic_cast<TVarParamSymbol*>(param) || !(id >= btInteger && id <= btBoolean && id != btDateTime))
      fast_ = false;
    else
      fastArgs_.push_back({Args.Expr(i), param->StackAddr, id});
  }
  allIntArgs_ = true;
  for (const TFastArg& a : fastArgs_) allIntArgs_ = allIntArgs_ && a.BaseId == btInteger;
  resultBaseId_ = BaseTypeId(FuncSym->Typ);
  if (FuncSym->Result && FuncSym->Typ) {
    TData init(size_t(std::max(1, FuncSym->Typ->Size)));
    FuncSym->Typ->InitData(init, 0);
    resultInit_ = init[0];
  }
}

void TFuncExpr::DepthError() {
  --Prog->Root->CallDepth;
  Prog->RuntimeError(Pos, Format("Maximal call depth exceeded (%d calls)", Prog->Root->CallDepth));
}

[[gnu::always_inline]] inline void TFuncExpr::CallFast() {
  TProgram* root = Prog->Root;
  if (++root->CallDepth > root->MaxRecursionDepth || NativeStackLow()) DepthError();
  // The object first, then the arguments, as the general path does.
  int32_t self = 0;
  if (fastSelf_) {
    try {
      self = EvalInt(fastSelf_);
      // A script method body would run with a Self that names no object.
      if (self == 0) Prog->RuntimeError(Pos, "Invalid object reference");
    } catch (...) {
      --root->CallDepth;
      throw;
    }
  }
  TStack* stack = Stack;
  try {
    stack->Push(ParamSize);
  } catch (...) {
    --root->CallDepth;
    throw;
  }
  const int top = stack->StackPointer;
  try {
    // The stack's cells never move, so the frame's address holds while the
    // arguments run (and push frames of their own above it).
    Variant* const frame = stack->Cells + top;
    if (allIntArgs_) {
      for (const TFastArg& a : fastArgs_) {
        const int32_t v = EvalInt(a.Expr);
        frame[a.Addr].SetInteger(v);
      }
    } else {
      for (const TFastArg& a : fastArgs_) {
        switch (a.BaseId) {
          case btInteger: {
            const int32_t v = EvalInt(a.Expr);
            frame[a.Addr].SetInteger(v);
            break;
          }
          case btFloat: {
            const double v = EvalFloat(a.Expr);
            frame[a.Addr].SetFloat(v);
            break;
          }
          case btBoolean: {
            const bool v = EvalBool(a.Expr);
            frame[a.Addr].SetBoolean(v);
            break;
          }
          default: {
            ScriptString v;
            EvalStr(a.Expr, v);
            frame[a.Addr].SetString(std::move(v));
            break;
          }
        }
      }
    }
  } catch (...) {
    stack->PopCells(ParamSize);
    --root->CallDepth;
    throw;
  }
  if (fastSelf_) stack->Cells[top + SelfAddr].SetInteger(self);
  if (HasResult) {
    Variant& result = stack->Cells[top + ResultAddr];
    if (resultBaseId_ == btInteger)
      result.SetInteger(0);
    else
      result = resultInit_;
  }
  const int oldBp = stack->BasePointer;
  stack->SetBasePointer(top);
  const int oldEntry = stack->SwitchFrame(level_, oldBp);
  TExpr* const current = root->CurrentExpr;
  TFlow flow;
  try {
    TExpr* const body = proc_->DirectBody();
    flow = body ? body->Execute() : proc_->ExecuteBody();
  } catch (...) {
    stack->StackPointer = top;
    stack->SetBasePointer(oldBp);
    stack->SwitchFrame(level_, oldEntry);
    stack->PopCells(ParamSize);
    --root->CallDepth;
    throw;
  }
  stack->StackPointer = top;
  stack->SetBasePointer(oldBp);
  stack->BasePointers[size_t(level_)] = oldEntry;
  --root->CallDepth;
  root->CurrentExpr = current;
  if (__builtin_expect(flow == TFlow::Break || flow == TFlow::Continue, 0)) {
    stack->PopCells(ParamSize);
    Prog->RuntimeError(Pos, flow == TFlow::Break ? "break without for/while/repeat or case"
                                                 : "continue without for/while/repeat or case");
  }
}

TExpr* TFuncExpr::Optimize() {
  for (int i = 0; i < Args.Count(); ++i)
    if (Args[i]) Args[i] = Args[i]->Optimize();
  return FuncSym->Optimize(this);
}

void TFuncExpr::Prepare(TCallState& state) {
  state.Func = FuncSym;
  state.Proc = proc_;
}

void TFuncExpr::CallProper(TCallState& state) {
  TProgram* root = Prog->Root;
  TFuncSymbol* func = state.Func;
  if (root->IsDebugging && root->Debugger) root->Debugger->EnterFunc(Prog, this);
  struct LeaveGuard {
    TProgram* Root;
    TProgram* Prog;
    TExpr* Call;
    ~LeaveGuard() {
      --Root->CallDepth;
      if (Root->IsDebugging && Root->Debugger) Root->Debugger->LeaveFunc(Prog, Call);
    }
  } leave{root, Prog, this};
  if (++root->CallDepth > root->MaxRecursionDepth || NativeStackLow())
    Prog->RuntimeError(Pos, Format("Maximal call depth exceeded (%d calls)", root->CallDepth - 1));

  TStack* stack = Stack;
  stack->Push(ParamSize);
  const int frameTop = stack->StackPointer;
  const int level = Prog->GetLevel();
  TFlow flow = TFlow::Normal;
  try {
    for (const auto& push : Pushes) push->Execute(frameTop);
    if (HasSelf) stack->Data[size_t(frameTop + SelfAddr)] = state.Self;
  } catch (...) {
    stack->Pop(ParamSize);
    throw;
  }
  int oldBp;
  stack->PushBp(oldBp);
  const int oldEntry = stack->SwitchFrame(level, oldBp);
  TExpr* const current = root->CurrentExpr;
  try {
    if (state.Proc) {
      flow = state.Proc->ExecuteBody();
    } else if (func->Executable) {
      try {
        func->Executable->Call(Prog, func);
      } catch (const EExit&) {
      } catch (const EBreak&) {
        flow = TFlow::Break;
      } catch (const EContinue&) {
        flow = TFlow::Continue;
      }
    } else {
      auto* meth = dynamic_cast<TMethodSymbol*>(func);
      if (meth && meth->IsAbstract)
        Prog->RuntimeError(Pos, Format("Abstract method \"%s.%s\" called", meth->ClassSym->Name.c_str(),
                                       meth->Name.c_str()));
      Prog->RuntimeError(Pos, Format("Routine \"%s\" is not implemented", func->Name.c_str()));
    }
  } catch (...) {
    stack->PopBp(oldBp);
    stack->SwitchFrame(level, oldEntry);
    stack->Pop(ParamSize);
    throw;
  }
  stack->PopBp(oldBp);
  stack->SwitchFrame(level, oldEntry);
  root->CurrentExpr = current;
  if (flow == TFlow::Break || flow == TFlow::Continue) {
    stack->Pop(ParamSize);
    Prog->RuntimeError(Pos, flow == TFlow::Break ? "break without for/while/repeat or case"
                                                 : "continue without for/while/repeat or case");
  }
}

void TFuncExpr::Finish(TCallState& state, Variant& result) {
  TStack* stack = Stack;
  if (state.ValueIsSelf) {
    result = state.Self;
    ResultData->Data[0] = state.Self;
  } else if (HasResult) {
    const int at = stack->StackPointer + ResultAddr;
    if (multiCellResult_) {
      FuncSym->Typ->CopyData(stack->Data, at, ResultData->Data, 0);
      result = ResultData->Data[size_t(Offset)];
    } else {
      result = std::move(stack->Data[size_t(at)]);
    }
  } else {
    result.Clear();
  }
  PopFrame();
  AfterCall(state);
}

void TFuncExpr::Begin(TCallState& state) {
  if (IsInstruction) Prog->DoStep(this);
  if (plainCall_) {
    state.Func = FuncSym;
    state.Proc = proc_;
  } else {
    Prepare(state);
  }
  CallProper(state);
}

void TFuncExpr::CallInto(Variant& result) {
  if (fast_ && !Prog->Root->IsDebugging) {
    if (IsInstruction) Prog->DoStep(this);
    CallFast();
    TStack* stack = Stack;
    if (HasResult)
      result = std::move(stack->Cells[stack->StackPointer + ResultAddr]);
    else
      result.Clear();
    stack->PopCells(ParamSize);
    return;
  }
  TCallState state;
  Begin(state);
  Finish(state, result);
}

void TFuncExpr::Eval(Variant& result) { CallInto(result); }

int32_t TFuncExpr::EvalAsInteger() {
  if (fast_ && !Prog->Root->IsDebugging) {
    if (IsInstruction) Prog->DoStep(this);
    CallFast();
    TStack* stack = Stack;
    Variant& cell = stack->Cells[stack->StackPointer + ResultAddr];
    if (cell.Kind() == TVarKind::Integer) {
      const int32_t v = cell.IntegerValue();
      stack->PopCells(ParamSize);
      return v;
    }
    Variant v = std::move(cell);
    stack->PopCells(ParamSize);
    return v.AsInteger();
  }
  TCallState state;
  Begin(state);
  if (!state.ValueIsSelf && HasResult && !multiCellResult_) {
    const Variant& cell = Stack->Data[size_t(Stack->StackPointer + ResultAddr)];
    if (cell.Kind() == TVarKind::Integer) {
      const int32_t v = cell.IntegerValue();
      PopFrame();
      AfterCall(state);
      return v;
    }
  }
  Variant v;
  Finish(state, v);
  return v.AsInteger();
}

double TFuncExpr::EvalAsFloat() {
  TCallState state;
  Begin(state);
  if (!state.ValueIsSelf && HasResult && !multiCellResult_) {
    const Variant& cell = Stack->Data[size_t(Stack->StackPointer + ResultAddr)];
    if (cell.Kind() == TVarKind::Float) {
      const double v = cell.FloatValue();
      PopFrame();
      AfterCall(state);
      return v;
    }
  }
  Variant v;
  Finish(state, v);
  return v.AsFloat();
}

bool TFuncExpr::EvalAsBoolean() {
  Variant v;
  CallInto(v);
  return v.AsBoolean();
}

void TFuncExpr::EvalAsString(ScriptString& result) {
  Variant v;
  CallInto(v);
  result = v.AsScriptString();
}

TFlow TFuncExpr::Execute() {
  if (fast_ && !Prog->Root->IsDebugging) {
    if (IsInstruction) Prog->DoStep(this);
    CallFast();
    Stack->PopCells(ParamSize);
    return TFlow::Normal;
  }
  Variant v;
  CallInto(v);
  return TFlow::Normal;
}

TCellRef TFuncExpr::Locate() {
  Variant v;
  CallInto(v);
  if (!multiCellResult_) ResultData->Data[0] = std::move(v);
  return {ResultData.Get(), multiCellResult_ ? Offset : 0};
}

// ---- methods ----

TMethodStaticExpr::TMethodStaticExpr(TProgram* prog, const TScriptPos& pos, bool isInstruction, TMethodSymbol* methSym,
                                     TExpr* baseExpr)
    : TFuncExpr(prog, pos, isInstruction, methSym), BaseExpr(baseExpr) {
  HasSelf = true;
  SelfAddr = methSym->SelfSym->StackAddr;
}

void TMethodStaticExpr::Initialize() {
  TFuncExpr::Initialize();
  BaseExpr->Initialize();
}

TExpr* TMethodStaticExpr::Optimize() {
  BaseExpr = BaseExpr->Optimize();
  return TFuncExpr::Optimize();
}

void TMethodStaticExpr::Prepare(TCallState& state) {
  BaseExpr->Eval(state.Self);
  // Script bodies need an object; host methods decide themselves what a nil
  // Self means (Free does nothing for it).
  if (proc_ && (state.Self.Kind() != TVarKind::Integer || state.Self.AsInteger() == 0))
    Prog->RuntimeError(Pos, "Invalid object reference");
  state.Func = FuncSym;
  state.Proc = proc_;
  state.ValueIsSelf = FuncSym->Kind == fkConstructor;
}

namespace {
TClassSymbol* StaticClassOf(TSymbol* typ) {
  if (auto* cls = dynamic_cast<TClassSymbol*>(typ)) return cls;
  if (auto* ref = dynamic_cast<TClassOfSymbol*>(typ)) return ref->Class();
  return nullptr;
}
}  // namespace

void TClassMethodStaticExpr::Prepare(TCallState& state) {
  TClassSymbol* cls = StaticClassOf(BaseExpr->Typ);
  state.Self = Variant::FromAnsi(cls ? cls->Name : std::string());
  state.Func = FuncSym;
  state.Proc = proc_;
}

TConstructorStaticExpr::TConstructorStaticExpr(TProgram* prog, const TScriptPos& pos, bool isInstruction,
                                               TMethodSymbol* methSym, TExpr* baseExpr)
    : TMethodStaticExpr(prog, pos, isInstruction, methSym, baseExpr) {
  Typ = StaticClassOf(baseExpr->Typ);
}

void TConstructorStaticExpr::Prepare(TCallState& state) {
  auto* cls = static_cast<TClassSymbol*>(Typ);
  if (cls->HasAbstractMethods()) Prog->RuntimeError(Pos, "Can't call a method of an abstract class!");
  TRef<TScriptObj> obj(new TScriptObj(cls));
  obj->ExternalObject = ExternalObject;
  const int id = Prog->RegisterScriptObj(obj.Get());
  state.Self.SetInteger(id);
  state.Func = FuncSym;
  state.Proc = proc_;
  state.ValueIsSelf = true;
}

void TDestructorStaticExpr::AfterCall(TCallState& state) { Prog->DestroyScriptObj(state.Self.AsInteger()); }

TMethodVirtualExpr::TMethodVirtualExpr(TProgram* prog, const TScriptPos& pos, bool isInstruction,
                                       TMethodSymbol* methSym, TExpr* baseExpr)
    : TMethodStaticExpr(prog, pos, isInstruction, methSym, baseExpr), MethodName(methSym->Name) {}

TMethodSymbol* TMethodVirtualExpr::FindVirtualMethod(TClassSymbol* classSym, TProcedure*& proc) {
  if (classSym == cachedClass_ && cachedMethod_) {
    proc = cachedProc_;
    return cachedMethod_;
  }
  TMethodSymbol* meth = classSym->FindVirtualMethod(MethodName);
  if (!meth) Prog->RuntimeError(Pos, Format("Method \"%s\" not found in class \"%s\"", MethodName.c_str(), classSym->Name.c_str()));
  // The arguments were laid out for the declared method; an implementation
  // with another frame cannot take them.
  const int declaredResult = FuncSym->Result ? FuncSym->Result->StackAddr : 0;
  const int result = meth->Result ? meth->Result->StackAddr : 0;
  if (meth->ParamSize() != FuncSym->ParamSize() || result != declaredResult)
    Prog->RuntimeError(Pos, "Parameter list doesn't match the inherited method");
  cachedClass_ = classSym;
  cachedMethod_ = meth;
  cachedProc_ = dynamic_cast<TProcedure*>(meth->Executable.get());
  proc = cachedProc_;
  return meth;
}

TClassSymbol* TMethodVirtualExpr::ClassByName(const Variant& name) {
  const ScriptString text = name.AsScriptString();
  if (cachedNamedClass_ && cachedTable_ == Prog->Table && text.Raw() && text.Raw() == cachedName_.Raw())
    return cachedNamedClass_;
  auto* cls = dynamic_cast<TClassSymbol*>(Prog->Table->FindSymbol(text.View()));
  if (!cls) Prog->RuntimeError(Pos, Format("Class \"%s\" not found", text.ToUtf8().c_str()));
  cachedName_ = text;
  cachedTable_ = Prog->Table;
  cachedNamedClass_ = cls;
  return cls;
}

namespace {
// The object a virtual call goes through. A host call through a class alone
// has the class's name as its base, which names no object either.
TScriptObj* CallObject(TExpr* call, TExpr* baseExpr, int32_t& id) {
  Variant base;
  baseExpr->Eval(base);
  id = base.Kind() == TVarKind::Integer ? base.IntegerValue() : 0;
  TScriptObj* obj = call->Prog->GetScriptObj(id);
  if (!obj) call->Prog->RuntimeError(call->Pos, "Invalid object reference");
  return obj;
}
}  // namespace

void TMethodVirtualExpr::Prepare(TCallState& state) {
  int32_t id = 0;
  TScriptObj* obj = CallObject(this, BaseExpr, id);
  state.Func = FindVirtualMethod(obj->ClassSym, state.Proc);
  state.Self.SetInteger(id);
  state.ValueIsSelf = state.Func->Kind == fkConstructor;
}

void TClassMethodVirtualExpr::Prepare(TCallState& state) {
  Variant name;
  BaseExpr->Eval(name);
  TClassSymbol* cls = ClassByName(name);
  state.Func = FindVirtualMethod(cls, state.Proc);
  state.Self = name.AsScriptString();
}

void TClassMethodObjVirtualExpr::Prepare(TCallState& state) {
  int32_t id = 0;
  TScriptObj* obj = CallObject(this, BaseExpr, id);
  state.Func = FindVirtualMethod(obj->ClassSym, state.Proc);
  state.Self = Variant::FromAnsi(obj->ClassSym->Name);
}

TConstructorVirtualExpr::TConstructorVirtualExpr(TProgram* prog, const TScriptPos& pos, bool isInstruction,
                                                 TMethodSymbol* methSym, TExpr* baseExpr)
    : TMethodVirtualExpr(prog, pos, isInstruction, methSym, baseExpr) {
  Typ = StaticClassOf(baseExpr->Typ);
}

void TConstructorVirtualExpr::Prepare(TCallState& state) {
  Variant name;
  BaseExpr->Eval(name);
  TClassSymbol* cls = ClassByName(name);
  if (cls->HasAbstractMethods()) Prog->RuntimeError(Pos, "Can't call a method of an abstract class!");
  state.Func = FindVirtualMethod(cls, state.Proc);
  TRef<TScriptObj> obj(new TScriptObj(cls));
  obj->ExternalObject = ExternalObject;
  state.Self.SetInteger(Prog->RegisterScriptObj(obj.Get()));
  state.ValueIsSelf = true;
}

void TDestructorVirtualExpr::AfterCall(TCallState& state) { Prog->DestroyScriptObj(state.Self.AsInteger()); }

// ---- factories ----

TFuncExpr* CreateMethodExpr(TExprPool& pool, TProgram* prog, TMethodSymbol* methSym, TExpr* baseExpr,
                            TRefKind refKind, bool isInstruction, const TScriptPos& pos) {
  const bool onClass = refKind == TRefKind::Class;
  switch (methSym->Kind) {
    case fkFunction:
    case fkProcedure:
      if (methSym->IsClassMethod) {
        if (methSym->IsVirtual && onClass)
          return pool.New<TClassMethodVirtualExpr>(prog, pos, isInstruction, methSym, baseExpr);
        if (methSym->IsVirtual) return pool.New<TClassMethodObjVirtualExpr>(prog, pos, isInstruction, methSym, baseExpr);
        return pool.New<TClassMethodStaticExpr>(prog, pos, isInstruction, methSym, baseExpr);
      }
      if (methSym->IsVirtual) return pool.New<TMethodVirtualExpr>(prog, pos, isInstruction, methSym, baseExpr);
      return pool.New<TMethodStaticExpr>(prog, pos, isInstruction, methSym, baseExpr);
    case fkConstructor: {
      if (onClass) {
        TClassSymbol* cls = StaticClassOf(baseExpr->Typ);
        // Only creating an instance is refused; calls through variables of an
        // abstract class type stay possible.
        if (cls && cls->HasAbstractMethods() && dynamic_cast<TConstExpr*>(baseExpr))
          throw EHostError("Can't call a method of an abstract class!");
        if (methSym->IsVirtual) return pool.New<TConstructorVirtualExpr>(prog, pos, isInstruction, methSym, baseExpr);
        return pool.New<TConstructorStaticExpr>(prog, pos, isInstruction, methSym, baseExpr);
      }
      TFuncExpr* call = methSym->IsVirtual
                            ? static_cast<TFuncExpr*>(pool.New<TMethodVirtualExpr>(prog, pos, isInstruction, methSym, baseExpr))
                            : pool.New<TMethodStaticExpr>(prog, pos, isInstruction, methSym, baseExpr);
      call->Typ = baseExpr->Typ;
      return call;
    }
    case fkDestructor:
      if (methSym->IsVirtual) return pool.New<TDestructorVirtualExpr>(prog, pos, isInstruction, methSym, baseExpr);
      return pool.New<TDestructorStaticExpr>(prog, pos, isInstruction, methSym, baseExpr);
  }
  return nullptr;
}

TFuncExpr* CreateFuncExpr(TExprPool& pool, TProgram* prog, TFuncSymbol* funcSym, TScriptObj* scriptObj,
                          TClassSymbol* classSym, const TScriptPos& pos) {
  auto* meth = dynamic_cast<TMethodSymbol*>(funcSym);
  if (!meth) return pool.New<TFuncExpr>(prog, pos, true, funcSym);
  if (scriptObj) {
    auto* base = pool.New<TConstExpr>(prog, pos, scriptObj->ClassSym, Variant(scriptObj->Id));
    return CreateMethodExpr(pool, prog, meth, base, TRefKind::Object, true, pos);
  }
  TClassSymbol* cls = classSym ? classSym : meth->ClassSym;
  // A class reference is the class's name, so that virtual constructors and
  // class methods called through the class resolve.
  auto* base = pool.New<TConstExpr>(prog, pos, cls->ClassOfSymbol.get(), Variant::FromAnsi(cls->Name));
  return CreateMethodExpr(pool, prog, meth, base, TRefKind::Class, true, pos);
}

}  // namespace vindral
