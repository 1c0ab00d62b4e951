/*
 * Carries out calls of script and host routines: it lays the arguments out in a stack frame, runs
 * the body and takes the result out. Initialize analyses a call once and chooses its route, and
 * the Eval methods then try a built-in's twin, direct host access, the fast script call and the
 * fast host call before the general path of Begin and Finish. While debugging, the general path is
 * taken, as it alone tells the debugger of the call. The routes share the stack, the call depth
 * and the current expression, which must be balanced again however a call ends.
 */
#include "script/engine/vsExprsCalls.h"

#include <pthread.h>

#include "script/engine/vsBuiltins.h"
#include "script/engine/vsCompUnits.h"
#include "script/engine/vsExprsArrays.h"
#include "script/engine/vsExprsOperators.h"
#include "script/engine/vsExprsProcedure.h"
#include "script/engine/vsHostCall.h"
#include "script/engine/vsHostObjects.h"
#include "script/engine/vsProgramInfoAccess.h"

namespace vindral {

TExpr* IExecutable::Optimize(TFuncExpr* FuncExpr) {
  return FuncExpr;
}

// The executable may put another node in place of the whole call. A routine without one, or one
// whose executable keeps the default above, leaves the call as it is.
TExpr* TFuncSymbol::Optimize(TFuncExpr* FuncExpr) {
  if (Executable) return Executable->Optimize(FuncExpr);
  return FuncExpr;
}

namespace {

// The lowest address the native stack of this thread may reach before a
// script call is refused; deep recursion then ends as a script error.
thread_local uintptr_t tlsStackLimit = 0;

// The native stack grows downwards, so the limit is its lowest address plus a reserve of 384 KB,
// which leaves room for what runs after the last accepted check.
uintptr_t ComputeStackLimit() {
  const auto Here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  pthread_attr_t Attr;
  void* ABase = nullptr;
  size_t ASize = 0;
  if (pthread_getattr_np(pthread_self(), &Attr) == 0) {
    pthread_attr_getstack(&Attr, &ABase, &ASize);
    pthread_attr_destroy(&Attr);
  }
  const uintptr_t Low = reinterpret_cast<uintptr_t>(ABase);
  const uintptr_t Reserve = 384 * 1024;
  // The reported bounds are used only if the stack is larger than twice the reserve, 768 KB, and
  // the current frame really lies inside it.
  if (ABase && ASize > Reserve * 2 && Here > Low && Here < Low + ASize) return Low + Reserve;
  // Unknown bounds: allow a few megabytes below the first call.
  return Here > 4u * 1024 * 1024 ? Here - 4u * 1024 * 1024 : 0;
}

// The limit is computed once for each thread, where 0 stands for not computed yet. Keeping this
// out of line leaves NativeStackLow short enough for the check on each call.
[[gnu::noinline]] uintptr_t FirstStackLimit() {
  tlsStackLimit = ComputeStackLimit();
  return tlsStackLimit;
}

bool NativeStackLow() {
  uintptr_t ALimit = tlsStackLimit;
  if (__builtin_expect(!ALimit, 0)) ALimit = FirstStackLimit();
  // A local's address, not the frame's: the callers need no frame pointer.
  char AProbe;
  // The empty assembler statement takes the address as its input, so the compiler has to give
  // AProbe a real place on the stack.
  asm("" : : "r"(&AProbe));
  return reinterpret_cast<uintptr_t>(&AProbe) < ALimit;
}

bool IsArrayConstructor(TExpr* E) {
  return dynamic_cast<TStaticArrayExpr*>(E) != nullptr;
}

}  // namespace

// ---- pushes ----

void TPushAddrExpr::Execute(int FrameTop) {
  // The parameter's cell refers to the argument's own cell, so what the callee writes reaches the
  // variable at once and needs no AfterCall.
  const TCellRef R = static_cast<TDataExpr*>(ArgExpr)->Locate();
  Stack->Data[size_t(FrameTop + StackAddr)] = Variant::Ref(R.Store, R.Index);
}

TPushTempAddrExpr::TPushTempAddrExpr(TProgram* AProg, const TScriptPos& APos, TStack* AStack, int AStackAddr,
                                     TExpr* AArgExpr, TSymbol* AParamType)
    : TPushExpr(AProg, APos, AStack, AStackAddr, AArgExpr), ParamType(AParamType) {}

void TPushTempAddrExpr::Execute(int FrameTop) {
  // A fresh cell per call: the same call may run again before this one ends.
  TRef<TCellStore> ACells(new TCellStore(size_t(std::max(1, ParamType ? ParamType->Size : 1))));
  // A value of several cells is copied from where it lies; anything else is evaluated into the
  // single cell and brought to the parameter's base type.
  if (auto* AData = dynamic_cast<TDataExpr*>(ArgExpr); AData && ParamType && ParamType->Size > 1) {
    const TCellRef R = AData->Locate();
    ParamType->CopyData(R.Store->Data, R.Index, ACells->Data, 0);
  } else {
    ArgExpr->Eval(ACells->Data[0]);
    const int AId = BaseTypeId(ParamType);
    if (AId >= btInteger && AId <= btDateTime) ACells->Data[0].CoerceToBaseType(AId);
  }
  // The reference in the frame is what keeps the fresh cells once ACells goes out of scope.
  Stack->Data[size_t(FrameTop + StackAddr)] = Variant::Ref(ACells.Get(), 0);
}

void TPushArrayCopyExpr::Execute(int FrameTop) {
  const TCellRef R = static_cast<TDataExpr*>(ArgExpr)->Locate();
  // Cell 0 is what the parameter refers to; cell 1 keeps the argument's
  // place for the write-back, so that a later change of an index in the
  // argument does not move it. Cells 2 and 3 hold the elements as they were
  // passed and the array handed out: only what the callee changed through
  // the parameter goes back, so that what it (or a routine it calls) wrote
  // straight into the static array meanwhile is not undone.
  TRef<TCellStore> ACells(new TCellStore(WriteBack ? 4 : 1));
  // The callee works with a dynamic array, so the static array's elements are copied into a new
  // one. Without write-back that copy is all that is needed.
  ACells->Data[0] = Variant::Array(StaticArrayCopy(ArgType, R).Get());
  if (WriteBack) {
    ACells->Data[1] = Variant::Ref(R.Store, R.Index);
    ACells->Data[2] = Variant::Array(StaticArrayCopy(ArgType, R).Get());
    // Cells 0 and 3 share one array at first. If they differ after the call, the callee has
    // assigned another array to the parameter.
    ACells->Data[3] = ACells->Data[0];
  }
  Stack->Data[size_t(FrameTop + StackAddr)] = Variant::Ref(ACells.Get(), 0);
}

// Must run while the frame is still on the stack, because the temporary cells are reached through
// the parameter's own cell.
void TPushArrayCopyExpr::AfterCall(int FrameTop) {
  if (!WriteBack) return;
  const Variant& AParam = Stack->Data[size_t(FrameTop + StackAddr)];
  // The write-back needs the four cells that Execute makes; a parameter cell that holds anything
  // else is left alone.
  if (AParam.Kind() != TVarKind::Ref || AParam.RefStore()->Data.size() < 4) return;
  TCellStore* ATemp = AParam.RefStore();
  const Variant& AOrigin = ATemp->Data[1];
  TArrayObject* Arr = ATemp->Data[0].ArrayValue();
  TArrayObject* APassed = ATemp->Data[2].ArrayValue();
  TSymbol* AElement = ArgType->Typ;
  const int ASize = AElement ? AElement->Size : 1;
  if (!Arr || !APassed || !AElement || AOrigin.Kind() != TVarKind::Ref || Arr->ElementSize != ASize) return;
  // The callee may have given the parameter an array of another length: the
  // static array takes what fits.
  const int ACount = std::min(Arr->Count(), ArgType->ElementCount());
  TData& ATarget = AOrigin.RefStore()->Data;
  const int ABase = AOrigin.RefIndex() + 3;
  // For a static array of three, a new array of five has its first three elements copied, and a
  // new array of two leaves the third element as it was.
  if (Arr != ATemp->Data[3].ArrayValue()) {
    // A new array assigned to the parameter replaces every element.
    for (int I = 0; I < ACount; ++I) AElement->CopyData(Arr->Data, I * ASize, ATarget, ABase + I * ASize);
    return;
  }
  // Cell by cell: the header cells of a nested static array never differ,
  // so a changed cell is always one of the element's values.
  const size_t ACells = size_t(std::min(ACount, APassed->Count())) * size_t(ASize);
  // If 1, 2, 3 were passed and the callee leaves 1, 9, 3, only the middle cell is written. A value
  // that the callee stored straight into the first element of the static array therefore survives.
  for (size_t C = 0; C < ACells; ++C)
    if (!(Arr->Data[C] == APassed->Data[C])) ATarget[size_t(ABase) + C] = Arr->Data[C];
}

TPushResultExpr::TPushResultExpr(TProgram* AProg, const TScriptPos& APos, TStack* AStack, int AStackAddr,
                                 TExpr* AArgExpr, int ParamBaseId)
    : TPushExpr(AProg, APos, AStack, AStackAddr, AArgExpr), FBaseId(ParamBaseId) {}

// The value is complete in a local before the parameter's cell is touched, so an argument that
// raises an error leaves the cell as it was. The base type also picks the matching evaluation
// function, which spares a detour through a Variant for the simple types.
void TPushResultExpr::Execute(int FrameTop) {
  switch (FBaseId) {
    case btInteger: {
      const int32_t V = EvalInt(ArgExpr);
      Stack->Data[size_t(FrameTop + StackAddr)].SetInteger(V);
      return;
    }
    case btFloat: {
      const double V = EvalFloat(ArgExpr);
      Stack->Data[size_t(FrameTop + StackAddr)].SetFloat(V);
      return;
    }
    case btBoolean: {
      const bool V = EvalBool(ArgExpr);
      Stack->Data[size_t(FrameTop + StackAddr)].SetBoolean(V);
      return;
    }
    case btString: {
      ScriptString V;
      EvalStr(ArgExpr, V);
      Stack->Data[size_t(FrameTop + StackAddr)].SetString(std::move(V));
      return;
    }
    default: {
      Variant V;
      EvalValue(ArgExpr, V);
      // A compatible argument may arrive as another kind. Types without a case of their own, other
      // than DateTime, are stored with the kind they have.
      if (FBaseId == btDateTime) V.CoerceToBaseType(btDateTime);
      Stack->Data[size_t(FrameTop + StackAddr)] = std::move(V);
    }
  }
}

// Gives the same value as Execute but hands it to the caller instead of a frame, for the direct
// host write, which pushes none. A change to the conversions in one has to be made in the other
// too.
void TPushResultExpr::EvalArg(Variant& AValue) {
  switch (FBaseId) {
    case btInteger:
      AValue.SetInteger(EvalInt(ArgExpr));
      return;
    case btFloat:
      AValue.SetFloat(EvalFloat(ArgExpr));
      return;
    case btBoolean:
      AValue.SetBoolean(EvalBool(ArgExpr));
      return;
    case btString: {
      ScriptString V;
      EvalStr(ArgExpr, V);
      AValue.SetString(std::move(V));
      return;
    }
    default:
      EvalValue(ArgExpr, AValue);
      if (FBaseId == btDateTime) AValue.CoerceToBaseType(btDateTime);
  }
}

void TPushDataExpr::Execute(int FrameTop) {
  const TCellRef R = static_cast<TDataExpr*>(ArgExpr)->Locate();
  // Holds the argument's cells while they are copied, as Locate may have returned temporary ones.
  TRef<TCellStore> Keep(R.Store);
  ParamType->CopyData(R.Store->Data, R.Index, Stack->Data, FrameTop + StackAddr);
}

// The initial value of the result is built once, here, and Execute copies it into the frame for
// each call instead of running InitData again.
TPushInitResultExpr::TPushInitResultExpr(TProgram* AProg, const TScriptPos& APos, TStack* AStack, int AStackAddr,
                                         TSymbol* AResultType)
    : TPushExpr(AProg, APos, AStack, AStackAddr, nullptr),
      Init(new TCellStore(size_t(std::max(1, AResultType->Size)))),
      ResultType(AResultType) {
  AResultType->InitData(Init->Data, 0);
}

void TPushInitResultExpr::Execute(int FrameTop) {
  if (ResultType->Size == 1)
    Stack->Data[size_t(FrameTop + StackAddr)] = Init->Data[0];
  else
    ResultType->CopyData(Init->Data, 0, Stack->Data, FrameTop + StackAddr);
}

// ---- TFuncExpr ----

TFuncExpr::TFuncExpr(TProgram* AProg, const TScriptPos& APos, bool AIsInstruction, TFuncSymbol* AFuncSym)
    : TDataExpr(AProg, APos, AFuncSym->Typ), FuncSym(AFuncSym), IsInstruction(AIsInstruction) {
  IsWritable = false;
  // ResultData belongs to the node and not to the frame, so a result can still be referred to
  // after its frame is popped. The next call through this node overwrites it.
  if (AFuncSym->Result) {
    HasResult = true;
    ResultAddr = AFuncSym->Result->StackAddr;
    ResultData = TRef<TCellStore>(new TCellStore(size_t(std::max(1, AFuncSym->Typ ? AFuncSym->Typ->Size : 1))));
  } else {
    // One cell is needed even without a result: Locate returns a reference to it, and Finish puts
    // Self there for a constructor.
    ResultData = TRef<TCellStore>(new TCellStore(1));
  }
}

void TFuncExpr::AddArg(TExpr* AExpr) {
  const int AIndex = Args.Count();
  // An array constructor has no element type of its own. It takes the one of the parameter it is
  // passed to, and must do so before TypeCheck compares the types. An argument beyond the last
  // parameter is added unprepared and refused there.
  if (auto* Ctor = dynamic_cast<TStaticArrayExpr*>(AExpr); Ctor && AIndex < FuncSym->ParamCount())
    if (auto* Arr = SymCast<TCustomArraySymbol>(FuncSym->Param(AIndex)->Typ)) Ctor->Prepare(Arr->Typ);
  Args.Add(AExpr);
}

void TFuncExpr::TypeCheck() {
  // A wrong number of arguments stops here, because the loop below uses the argument's position to
  // fetch its parameter. The later errors are collected instead, so that several bad arguments are
  // reported together.
  if (Args.Count() > FuncSym->ParamCount()) Prog->Msgs->AddSyntaxErrorAndStop(Pos, "Too many arguments!");
  if (Args.Count() < FuncSym->ParamCount()) Prog->Msgs->AddSyntaxErrorAndStop(Pos, "More arguments expected!");
  for (int I = 0; I < Args.Count(); ++I) {
    TParamSymbol* AParam = FuncSym->Param(I);
    TExpr*& Arg = Args[I];
    if (IsArrayConstructor(Arg)) Arg->TypeCheck();
    // Parameters passed by reference are left out: the conversion would put a computed value in
    // place of the variable they should refer to.
    if (AParam->Typ == Prog->TypFloat && Arg->Typ == Prog->TypInteger && !SymCast<TVarParamSymbol>(AParam))
      Arg = WrapIntegerAsFloat(Prog, Arg);
    if (!Arg->Typ) {
      Prog->Msgs->AddSyntaxError(Arg->Pos,
                                 Format("Argument %d expects type \"%s\"", I, TypeCaption(AParam->Typ).c_str()));
      continue;
    }
    // Only a writable parameter demands a variable. One passed by reference for reading takes any
    // expression, and Initialize gives it temporary cells if it has none.
    if (auto* VarParam = SymCast<TVarParamSymbol>(AParam); VarParam && VarParam->IsWritable) {
      auto* AData = dynamic_cast<TDataExpr*>(Arg);
      if (!AData || !AData->IsWritable) {
        Prog->Msgs->AddSyntaxError(Arg->Pos, Format("Argument %d cannot be passed as Var-parameter", I));
        continue;
      }
    }
    if (!AParam->Typ || !AParam->Typ->IsCompatible(Arg->Typ))
      Prog->Msgs->AddSyntaxError(Arg->Pos, Format("Argument %d expects type \"%s\" instead of \"%s\"", I,
                                                  TypeCaption(AParam->Typ).c_str(), TypeCaption(Arg->Typ).c_str()));
  }
}

void TFuncExpr::Initialize() {
  TDataExpr::Initialize();
  Args.Initialize();
  ParamSize = FuncSym->ParamSize();
  if (FuncSym->Result) ResultAddr = FuncSym->Result->StackAddr;
  // Holds the number of cells of a larger result and 0 for one that fits a single cell, so it also
  // serves as the test for the faster routes.
  FMultiCellResult = FuncSym->Typ && FuncSym->Typ->Size > 1 ? FuncSym->Typ->Size : 0;
  if (auto* Meth = SymCast<TMethodSymbol>(FuncSym); Meth && HasSelf) SelfAddr = Meth->SelfSym->StackAddr;
  // Null for a routine that is not a script procedure; the host routes below depend on that.
  FProc = dynamic_cast<TProcedure*>(FuncSym->Executable.get());
  // The exact type is compared because derived nodes choose their routine or Self in Prepare,
  // which a plain call does not need.
  FPlainCall = typeid(*this) == typeid(TFuncExpr);
  // Cleared so that a second Initialize does not push the arguments twice.
  Pushes.clear();
  FPushesAfterCall = false;
  const int ACount = std::min(Args.Count(), FuncSym->ParamCount());
  for (int I = 0; I < ACount; ++I) {
    TParamSymbol* AParam = FuncSym->Param(I);
    TExpr* Arg = Args.Expr(I);
    auto* AData = dynamic_cast<TDataExpr*>(Arg);
    // By reference there are three ways: a static array given to a dynamic array parameter is
    // copied, an argument with cells is passed by address, and constructors and computed values
    // get temporary cells. The copy needs AfterCall only if the parameter is writable.
    if (auto* AVarParam = SymCast<TVarParamSymbol>(AParam)) {
      auto* AStatic = AData && !IsArrayConstructor(Arg) ? SymCast<TArraySymbol>(Arg->Typ) : nullptr;
      if (AStatic && SymCast<TDynamicArraySymbol>(AParam->Typ)) {
        Pushes.push_back(std::make_unique<TPushArrayCopyExpr>(Prog, Arg->Pos, Stack, AParam->StackAddr, Arg, AStatic,
                                                              AVarParam->IsWritable));
        FPushesAfterCall = FPushesAfterCall || AVarParam->IsWritable;
      } else if (AData && !IsArrayConstructor(Arg))
        Pushes.push_back(std::make_unique<TPushAddrExpr>(Prog, Arg->Pos, Stack, AParam->StackAddr, Arg));
      else
        Pushes.push_back(
            std::make_unique<TPushTempAddrExpr>(Prog, Arg->Pos, Stack, AParam->StackAddr, Arg, AParam->Typ));
    } else if (AParam->Typ && AParam->Typ->Size > 1 && AData) {
      Pushes.push_back(std::make_unique<TPushDataExpr>(Prog, Arg->Pos, Stack, AParam->StackAddr, Arg, AParam->Typ));
    } else {
      Pushes.push_back(
          std::make_unique<TPushResultExpr>(Prog, Arg->Pos, Stack, AParam->StackAddr, Arg, BaseTypeId(AParam->Typ)));
    }
  }
  // Must stay the last push. FHostPushes drops the last entry when CallHost sets a one-cell result
  // itself.
  if (FuncSym->Result && FuncSym->Typ)
    Pushes.push_back(std::make_unique<TPushInitResultExpr>(Prog, Pos, Stack, ResultAddr, FuncSym->Typ));

  FLevel = Prog->GetLevel();
  FFastArgs.clear();
  FFastSelf = nullptr;
  bool StaticMethod = false;
  // A constructor has to return its Self, which CallFast does not do, and so goes through Prepare
  // and Finish. A destructor is kept off this route as well.
  if (typeid(*this) == typeid(TMethodStaticExpr) && FuncSym->Kind != fkConstructor && FuncSym->Kind != fkDestructor &&
      SymCast<TClassSymbol>(static_cast<TMethodStaticExpr*>(this)->BaseExpr->Typ)) {
    StaticMethod = true;
    FFastSelf = static_cast<TMethodStaticExpr*>(this)->BaseExpr;
  }
  // The fast script call takes a body of the script itself, a result of one cell at most and a
  // parameter for each argument.
  FFast = (FPlainCall || StaticMethod) && FProc && !FMultiCellResult && ACount == Args.Count();
  for (int I = 0; FFast && I < ACount; ++I) {
    TParamSymbol* AParam = FuncSym->Param(I);
    const int AId = BaseTypeId(AParam->Typ);
    // A parameter by reference or of another type sends the whole call to the general path.
    // FFastArgs may then be partly filled, so it counts only while FFast is set.
    if (SymCast<TVarParamSymbol>(AParam) || !(AId >= btInteger && AId <= btBoolean && AId != btDateTime))
      FFast = false;
    else
      FFastArgs.push_back({Args.Expr(I), AParam->StackAddr, AId});
  }
  FAllIntArgs = true;
  for (const TFastArg& A : FFastArgs) FAllIntArgs = FAllIntArgs && A.BaseId == btInteger;
  FResultBaseId = BaseTypeId(FuncSym->Typ);
  if (FuncSym->Result && FuncSym->Typ) {
    // The first cell of the type's initial value is kept, so that a one-cell result can be set in
    // later calls by a plain assignment.
    TData AInit(size_t(std::max(1, FuncSym->Typ->Size)));
    FuncSym->Typ->InitData(AInit, 0);
    FResultInit = AInit[0];
  }
  FastKind = fkGeneric;
  FastIntFn = nullptr;
  FRoot = Prog->Root;
  // Instructions are left out because IntCallOf reports no step, and methods because it stores no
  // Self. What remains is a function whose whole frame is normally Integer cells.
  if (FFast && FAllIntArgs && !FFastSelf && !IsInstruction && HasResult && FResultBaseId == btInteger &&
      FuncSym->Result && int(FFastArgs.size()) <= kIntCallArgs) {
    for (size_t I = 0; I < FFastArgs.size(); ++I) {
      FIntArgs[I] = FFastArgs[I].Expr;
      FIntArgAddrs[I] = FFastArgs[I].Addr;
    }
    static constexpr int32_t (*kOneArg[])(TExpr*) = {&IntCallOf<1, okLocal>,       &IntCallOf<1, okCell>,
                                                     &IntCallOf<1, okIntOp>,       &IntCallOf<1, okFn>,
                                                     &IntCallOf<1, okNode>,        &IntCallOf<1, okLocal, false>,
                                                     &IntCallOf<1, okCell, false>, &IntCallOf<1, okIntOp, false>,
                                                     &IntCallOf<1, okFn, false>,   &IntCallOf<1, okNode, false>};
    // The deepest routines of the program are declared at the stack's
    // highest level; their callers' frames are read by nothing deeper.
    const bool ALink = FLevel < Stack->MaxLevel;
    // The number of arguments is a template argument, so each form has a loop of fixed length.
    // Only the form with one argument is also specialised for how that argument is read.
    switch (FFastArgs.size()) {
      case 0:
        FastIntFn = ALink ? &IntCallOf<0, okNode> : &IntCallOf<0, okNode, false>;
        break;
      case 1: {
        FIntArg0 = FastOperandOf(FIntArgs[0]);
        uint8_t AKind = OperandKindOf(FIntArgs[0]);
        // An operation of two simple operands is called in its specialised
        // form rather than dispatched here.
        if (AKind == okIntOp && FIntArgs[0]->FastIntFn) AKind = okFn;
        FastIntFn = kOneArg[(ALink ? 0 : kOperandKinds) + AKind];
        // A local plus or minus a constant, as recursion passes it on, is
        // computed in place.
        TExpr* const AArg = FIntArgs[0];
        auto* const ABin = dynamic_cast<TBinaryOpExpr*>(AArg);
        auto* const AConst = ABin ? dynamic_cast<TConstExpr*>(ABin->Right) : nullptr;
        // The local must belong to the same stack, since IntCallOf reads it from the running frame
        // of the callee's node before switching to the new one.
        if (AArg->FastKind == fkIntOp && (AArg->FastOp == foAdd || AArg->FastOp == foSub) && AArg->FastA.Local &&
            AArg->FastStack == Stack && AConst && AConst->FastKind == fkConst &&
            AConst->Value().Kind() == TVarKind::Integer) {
          // A subtraction becomes an addition in unsigned arithmetic. For a local minus 1 the
          // delta is 4294967295, and adding it to 5 wraps around to 4; an overflow thus wraps too,
          // instead of being undefined.
          const auto AValue = uint32_t(AConst->Value().IntegerValue());
          FArgOffset = AArg->FastA.Offset;
          FArgDelta = AArg->FastOp == foAdd ? AValue : 0u - AValue;
          FastIntFn = ALink ? &IntCallOf<1, kLocalDeltaArg> : &IntCallOf<1, kLocalDeltaArg, false>;
        }
        break;
      }
      case 2:
        FastIntFn = ALink ? &IntCallOf<2, okNode> : &IntCallOf<2, okNode, false>;
        break;
      case 3:
        FastIntFn = ALink ? &IntCallOf<3, okNode> : &IntCallOf<3, okNode, false>;
        break;
      case 4:
        FastIntFn = ALink ? &IntCallOf<4, okNode> : &IntCallOf<4, okNode, false>;
        break;
      case 5:
        FastIntFn = ALink ? &IntCallOf<5, okNode> : &IntCallOf<5, okNode, false>;
        break;
      default:
        // This form reads exactly six arguments, so a larger kIntCallArgs would need cases of its
        // own above.
        FastIntFn = ALink ? &IntCallOf<6, okNode> : &IntCallOf<6, okNode, false>;
        break;
    }
    FastKind = fkIntFn;
  }
  FHostSelf = nullptr;
  FHostSelfIsObject = false;
  FHostFast = false;
  // A host routine still gets its arguments through Pushes, so parameters by reference are
  // possible here, unlike in the fast script call. Constructors and destructors again stay on the
  // general path.
  if (!FProc && FuncSym->Executable && !FMultiCellResult) {
    if (FPlainCall) {
      FHostFast = true;
    } else if (typeid(*this) == typeid(TMethodStaticExpr) && FuncSym->Kind != fkConstructor &&
               FuncSym->Kind != fkDestructor) {
      FHostFast = true;
      FHostSelf = static_cast<TMethodStaticExpr*>(this)->BaseExpr;
      FHostSelfIsObject = SymCast<TClassSymbol>(FHostSelf->Typ) != nullptr;
    }
  }
  FHostMethod = nullptr;
  FHostMethodOf = nullptr;
  FHostObj = nullptr;
  // A class method gets a class name as Self, so there is no object to look up beforehand.
  if (FHostFast && FHostSelfIsObject && !static_cast<TMethodSymbol*>(FuncSym)->IsClassMethod) {
    FHostMethod = HostMethodCallOf(FuncSym->Executable.get());
    // Remembers which executable the host method was taken from; CallHost uses the method only
    // while the routine still has that executable.
    if (FHostMethod) FHostMethodOf = FuncSym->Executable.get();
  }
  FHostPushes = int(Pushes.size());
  // The result's push is the last one, so lowering the count by one skips just that. CallHost then
  // writes the initial value without a virtual call.
  if (FHostFast && FuncSym->Result && FuncSym->Typ && FuncSym->Typ->Size == 1) --FHostPushes;
  // A "GET_" accessor takes no argument and gives one cell, a "SET_"
  // accessor takes its value by value and gives nothing; any other shape
  // keeps the host call.
  FDirect.reset();
  FastExec = nullptr;
  FDirectWrite = false;
  if (FHostMethod)
    if (std::shared_ptr<const TDirectAccess> ADirect = HostDirectAccessOf(FuncSym->Executable.get())) {
      const bool ARead = ADirect->Read && HasResult && !FMultiCellResult && Args.Count() == 0 && FHostPushes == 0;
      // EvalArg is reached by an unchecked cast of Pushes[0], which is why the exact type of the
      // push is tested here.
      const bool AWrite = ADirect->Write && !HasResult && Args.Count() == 1 && FuncSym->ParamCount() == 1 &&
                          Pushes.size() == 1 && typeid(*Pushes[0]) == typeid(TPushResultExpr);
      if (ARead || AWrite) {
        FDirect = std::move(ADirect);
        FDirectWrite = AWrite;
        // The parents' direct forms: an Integer operand, a statement.
        if (ARead && FResultBaseId == btInteger) {
          FastKind = fkIntFn;
          FastIntFn = &DirectInteger;
        }
        if (AWrite && IsInstruction) FastExec = &DirectStatement;
      }
    }
  FTwin = nullptr;
  // The Eval methods use the twin in place of the call and report no step for it, so an
  // instruction gets none.
  if (FPlainCall && !IsInstruction)
    if (auto* ABuiltin = dynamic_cast<TBuiltinFunction*>(FuncSym->Executable.get())) FTwin = ABuiltin->CallTwin(this);
}

void TFuncExpr::FlowError(TFlow Flow) {
  Prog->RuntimeError(Pos, Flow == TFlow::Break ? "break without for/while/repeat or case"
                                               : "continue without for/while/repeat or case");
}

// The call of CallFast and EvalAsInteger, for what an Integer function of
// Integer parameters needs only: the arguments in fixed places, no Self.
template <int N, uint8_t K0, bool Link>
int32_t TFuncExpr::IntCallOf(TExpr* E) {
  auto* const F = static_cast<TFuncExpr*>(E);
  TProgram* const ARoot = F->FRoot;
  // EvalAsInteger leads to the general path while debugging, which tells the debugger that the
  // function is entered and left.
  if (__builtin_expect(ARoot->IsDebugging, 0)) return F->EvalAsInteger();
  if (__builtin_expect(++ARoot->CallDepth > ARoot->MaxRecursionDepth || NativeStackLow(), 0)) F->DepthError();
  TStack* const AStack = F->Stack;
  try {
    // From here each way out has to undo what was done so far: a failed push only the depth, a
    // failed argument the frame as well, and a failed body also the base pointer and the level's
    // entry.
    AStack->Push(F->ParamSize);
  } catch (...) {
    --ARoot->CallDepth;
    throw;
  }
  const int Top = AStack->StackPointer;
  // The stack's cells never move: the frame's address holds while the
  // arguments and the body push frames of their own above it.
  Variant* const AFrame = AStack->Cells + Top;
  if constexpr (N > 0) {
    try {
      if constexpr (N == 1 && K0 == kLocalDeltaArg) {
        // The caller's frame is still the running one.
        const int32_t V = int32_t(uint32_t(AStack->Frame[F->FArgOffset].AsInteger()) + F->FArgDelta);
        AFrame[F->FIntArgAddrs[0]].InitInteger(V);
      } else if constexpr (N == 1) {
        const int32_t V = IntOperand<K0>(E, F->FIntArgs[0], F->FIntArg0);
        AFrame[F->FIntArgAddrs[0]].InitInteger(V);
      } else {
        for (int I = 0; I < N; ++I) {
          const int32_t V = EvalInt(F->FIntArgs[I]);
          AFrame[F->FIntArgAddrs[I]].InitInteger(V);
        }
      }
    } catch (...) {
      AStack->PopCells(F->ParamSize);
      --ARoot->CallDepth;
      throw;
    }
  }
  // A function that does not assign its result returns 0.
  AFrame[F->ResultAddr].InitInteger(0);
  // What the return restores; everything else is read from the node again.
  const int OldBp = AStack->BasePointer;
  AStack->BasePointer = Top;
  AStack->Frame = AFrame;
  int OldEntry = 0;
  // The entry that SwitchFrame returns must be put back on both ways out, or the level would keep
  // what this call stored there.
  if constexpr (Link) OldEntry = AStack->SwitchFrame(F->FLevel, OldBp);
  TExpr* const ACurrent = ARoot->CurrentExpr;
  TFlow Flow;
  try {
    TProcedure* const AProc = F->FProc;
    Flow = AProc->DirectBody() ? AProc->RunDirectBody() : AProc->ExecuteBody();
  } catch (...) {
    // The pointer goes back to this frame's end first, so that PopCells releases the right cells
    // however far the body had moved it.
    AStack->StackPointer = Top;
    AStack->SetBasePointer(OldBp);
    if constexpr (Link) AStack->RestoreFrame(F->FLevel, OldEntry);
    AStack->PopCells(F->ParamSize);
    --ARoot->CallDepth;
    throw;
  }
  AStack->SetBasePointer(OldBp);
  if constexpr (Link) AStack->RestoreFrame(F->FLevel, OldEntry);
  --ARoot->CallDepth;
  ARoot->CurrentExpr = ACurrent;
  // A break or continue that reaches the end of a body had no loop to take it. The frame is
  // released before the error is raised; the other flows simply end the call.
  if (__builtin_expect(Flow == TFlow::Break || Flow == TFlow::Continue, 0)) {
    AStack->StackPointer = Top;
    AStack->PopCells(F->ParamSize);
    F->FlowError(Flow);
  }
  Variant& ACell = AFrame[F->ResultAddr];
  if (__builtin_expect(ACell.Kind() == TVarKind::Integer && F->ParamSize == N + 1, 1)) {
    // The usual frame is the arguments and the result alone, and the
    // result holds nothing to release.
    const int32_t V = ACell.IntegerValue();
    ACell.ClearUnmanaged();
    for (int I = 0; I < N; ++I) AFrame[F->FIntArgAddrs[I]].Clear();
    // Top lies just past the frame's cells, so with two arguments and the result the pointer goes
    // back by 3.
    AStack->StackPointer = Top - (N + 1);
    return V;
  }
  AStack->StackPointer = Top;
  // The value leaves the cell before the frame is cleared and is converted afterwards, so a
  // failing conversion finds the stack already balanced.
  Variant V = std::move(ACell);
  AStack->PopCells(F->ParamSize);
  return V.AsInteger();
}

void TFuncExpr::DepthError() {
  // Takes back the refused call's count, so callers must not do it again. With a limit of 1000,
  // the call that would be number 1001 is refused and the message names 1000; if the native stack
  // ran low first, it names the depth reached.
  --Prog->Root->CallDepth;
  Prog->RuntimeError(Pos, Format("Maximal call depth exceeded (%d calls)", Prog->Root->CallDepth));
}

// On success the frame is left on the stack with the result in it, and the caller takes the result
// and pops ParamSize cells. On an error the frame is already gone and the depth restored.
[[gnu::always_inline]] inline void TFuncExpr::CallFast() {
  TProgram* ARoot = Prog->Root;
  if (++ARoot->CallDepth > ARoot->MaxRecursionDepth || NativeStackLow()) DepthError();
  // The object first, then the arguments, as the general path does.
  int32_t ASelf = 0;
  if (FFastSelf) {
    try {
      ASelf = EvalInt(FFastSelf);
      // A script method body would run with a Self that names no object.
      if (ASelf == 0) Prog->RuntimeError(Pos, "Invalid object reference");
    } catch (...) {
      --ARoot->CallDepth;
      throw;
    }
  }
  TStack* AStack = Stack;
  try {
    AStack->Push(ParamSize);
  } catch (...) {
    --ARoot->CallDepth;
    throw;
  }
  const int Top = AStack->StackPointer;
  try {
    // The stack's cells never move, so the frame's address holds while the
    // arguments run (and push frames of their own above it).
    Variant* const AFrame = AStack->Cells + Top;
    // With Integer parameters alone, the choice by type is skipped for each argument.
    if (FAllIntArgs) {
      for (const TFastArg& A : FFastArgs) {
        const int32_t V = EvalInt(A.Expr);
        AFrame[A.Addr].SetInteger(V);
      }
    } else {
      for (const TFastArg& A : FFastArgs) {
        switch (A.BaseId) {
          case btInteger: {
            const int32_t V = EvalInt(A.Expr);
            AFrame[A.Addr].SetInteger(V);
            break;
          }
          case btFloat: {
            const double V = EvalFloat(A.Expr);
            AFrame[A.Addr].SetFloat(V);
            break;
          }
          case btBoolean: {
            const bool V = EvalBool(A.Expr);
            AFrame[A.Addr].SetBoolean(V);
            break;
          }
          // Initialize lets four base types through, so what is left here is a string.
          default: {
            ScriptString V;
            EvalStr(A.Expr, V);
            AFrame[A.Addr].SetString(std::move(V));
            break;
          }
        }
      }
    }
  } catch (...) {
    AStack->PopCells(ParamSize);
    --ARoot->CallDepth;
    throw;
  }
  // Self was evaluated before the frame existed and waits in a local until the arguments are in
  // place.
  if (FFastSelf) AStack->Cells[Top + SelfAddr].SetInteger(ASelf);
  if (HasResult) {
    Variant& AResult = AStack->Cells[Top + ResultAddr];
    if (FResultBaseId == btInteger)
      AResult.SetInteger(0);
    else
      AResult = FResultInit;
  }
  const int OldBp = AStack->BasePointer;
  AStack->SetBasePointer(Top);
  const int OldEntry = AStack->SwitchFrame(FLevel, OldBp);
  TExpr* const ACurrent = ARoot->CurrentExpr;
  TFlow Flow;
  try {
    // A body that can be run as a single statement skips ExecuteBody; both ways report how the
    // flow ended.
    TExpr* const Body = FProc->DirectBody();
    Flow = Body ? RunStatement(Body) : FProc->ExecuteBody();
  } catch (...) {
    AStack->StackPointer = Top;
    AStack->SetBasePointer(OldBp);
    AStack->SwitchFrame(FLevel, OldEntry);
    AStack->PopCells(ParamSize);
    --ARoot->CallDepth;
    throw;
  }
  // Callers find the result from StackPointer, so it must point to this frame's end again.
  AStack->StackPointer = Top;
  AStack->SetBasePointer(OldBp);
  AStack->RestoreFrame(FLevel, OldEntry);
  --ARoot->CallDepth;
  ARoot->CurrentExpr = ACurrent;
  if (__builtin_expect(Flow == TFlow::Break || Flow == TFlow::Continue, 0)) {
    // Callers pop the frame only after a normal return, so it is released here before the error
    // leaves.
    AStack->PopCells(ParamSize);
    Prog->RuntimeError(Pos, Flow == TFlow::Break ? "break without for/while/repeat or case"
                                                 : "continue without for/while/repeat or case");
  }
}

void TFuncExpr::CallHost() {
  TProgram* const ARoot = FRoot;
  // The object first, then the depth, then the arguments, as the general
  // path does; a host method decides itself what a nil Self means.
  Variant ASelf;
  int32_t ASelfId = 0;
  // Self is evaluated before the depth is counted and the frame pushed, so an error in it needs
  // nothing undone.
  if (FHostSelf) {
    // An object is its id; other bases keep the value they have.
    if (FHostSelfIsObject)
      ASelfId = EvalInt(FHostSelf);
    else
      FHostSelf->Eval(ASelf);
  }
  if (__builtin_expect(++ARoot->CallDepth > ARoot->MaxRecursionDepth || NativeStackLow(), 0)) DepthError();
  TStack* const AStack = Stack;
  try {
    AStack->Push(ParamSize);
  } catch (...) {
    --ARoot->CallDepth;
    throw;
  }
  const int Top = AStack->StackPointer;
  try {
    const std::unique_ptr<TPushExpr>* APush = Pushes.data();
    for (const auto* const AEnd = APush + FHostPushes; APush != AEnd; ++APush) (*APush)->Execute(Top);
    // A shorter count means that the result's push was left out, so its cell gets the initial
    // value here.
    if (FHostPushes != int(Pushes.size())) {
      Variant& AResult = AStack->Cells[Top + ResultAddr];
      if (FResultBaseId == btInteger)
        AResult.SetInteger(0);
      else
        AResult = FResultInit;
    }
    if (FHostSelfIsObject)
      AStack->Cells[Top + SelfAddr].SetInteger(ASelfId);
    else if (FHostSelf)
      AStack->Cells[Top + SelfAddr] = std::move(ASelf);
  } catch (...) {
    AStack->Pop(ParamSize);
    --ARoot->CallDepth;
    throw;
  }
  int OldBp;
  AStack->PushBp(OldBp);
  const int OldEntry = AStack->SwitchFrame(FLevel, OldBp);
  TExpr* const ACurrent = ARoot->CurrentExpr;
  TFlow Flow = TFlow::Normal;
  try {
    // Host code signals exit, break and continue by exceptions. Exit ends the call normally and
    // the other two become a flow that is reported once the stack is restored; any other exception
    // passes on to the outer handler.
    try {
      // Read at the call: a routine's executable may be bound after its
      // callers were built.
      IExecutable* const AExecutable = FuncSym->Executable.get();
      if (FHostMethod && AExecutable == FHostMethodOf) {
        // The object found last is kept in the node. It is looked up again for another id, when
        // none was found before, or when ObjectGeneration has changed since the lookup. A nil Self
        // is therefore looked up on each call.
        if (ASelfId != FHostObjId || !FHostObj || FHostObjGeneration != ARoot->ObjectGeneration) {
          FHostObj = Prog->GetScriptObj(ASelfId);
          FHostObjId = ASelfId;
          FHostObjGeneration = ARoot->ObjectGeneration;
        }
        FHostMethod->CallWithObject(Prog, static_cast<TMethodSymbol*>(FuncSym), FHostObj);
      } else {
        AExecutable->Call(Prog, FuncSym);
      }
    } catch (const EExit&) {
    } catch (const EBreak&) {
      Flow = TFlow::Break;
    } catch (const EContinue&) {
      Flow = TFlow::Continue;
    }
  } catch (...) {
    AStack->PopBp(OldBp);
    AStack->RestoreFrame(FLevel, OldEntry);
    // What the callee changed goes back into the argument even if it raised an error, and this has
    // to happen before the pop, since AfterCall reads the parameter cells.
    if (FPushesAfterCall)
      for (const auto& APush : Pushes) APush->AfterCall(Top);
    AStack->Pop(ParamSize);
    --ARoot->CallDepth;
    throw;
  }
  AStack->PopBp(OldBp);
  AStack->RestoreFrame(FLevel, OldEntry);
  if (FPushesAfterCall)
    for (const auto& APush : Pushes) APush->AfterCall(Top);
  --ARoot->CallDepth;
  // Restored after a normal return only; after an exception the expression that was running stays
  // the current one.
  ARoot->CurrentExpr = ACurrent;
  if (__builtin_expect(Flow == TFlow::Break || Flow == TFlow::Continue, 0)) {
    AStack->Pop(ParamSize);
    FlowError(Flow);
  }
}

// The object, then the value of a write (AEvalValue), then the object's
// script object, in the order of the host call; AAccess gets the handle and
// the binding.
template <class V, class F>
inline void TFuncExpr::WithDirectSelf(V&& AEvalValue, F&& AAccess) {
  // Unlike CallHost, this pushes no frame and counts no call depth, so nothing has to be undone on
  // an error. The step is reported here because the direct routes skip the code that does it
  // otherwise.
  if (IsInstruction) Prog->DoStep(this);
  const int32_t ASelfId = EvalInt(FHostSelf);
  AEvalValue();
  TProgram* const ARoot = FRoot;
  // The check comes after the value was evaluated, because that may run script code that creates
  // or destroys objects. The remembered object is shared with CallHost.
  if (ASelfId != FHostObjId || !FHostObj || FHostObjGeneration != ARoot->ObjectGeneration) {
    FHostObj = Prog->GetScriptObj(ASelfId);
    FHostObjId = ASelfId;
    FHostObjGeneration = ARoot->ObjectGeneration;
  }
  TProgramInfo AInfo = TProgramInfoAccess::Make(FuncSym->Params.get(), Prog);
  TProgramInfoAccess::SetFuncSym(AInfo, FuncSym);
  TProgramInfoAccess::ScriptObj(AInfo) = FHostObj;
  // Without an object the accessor gets a null handle and decides itself what that means.
  TExternalObject* const AExternal = FHostObj ? &FHostObj->ExternalObject : nullptr;
  TExpr* const ACurrent = ARoot->CurrentExpr;
  AAccess(AInfo, AExternal);
  ARoot->CurrentExpr = ACurrent;
}

// AValue is filled from the argument and handed to the host for a write, and receives the host's
// value for a read.
void TFuncExpr::CallDirect(Variant& AValue) {
  const auto AEvalValue = [&] {
    if (FDirectWrite) static_cast<TPushResultExpr*>(Pushes[0].get())->EvalArg(AValue);
  };
  WithDirectSelf(AEvalValue, [&](TProgramInfo& AInfo, TExternalObject* AExternal) {
    if (FDirectWrite) {
      FDirect->Write(*FDirect, AInfo, AExternal, AValue);
    } else {
      FDirect->Read(*FDirect, AInfo, AExternal, AValue);
      // As the host call's result cell takes it.
      if (FResultBaseId >= btInteger && FResultBaseId <= btDateTime &&
          !(FResultBaseId == btInteger && AValue.Kind() == TVarKind::Integer))
        AValue.CoerceToBaseType(FResultBaseId);
    }
  });
}

// A read of an Integer result: the host's integer form when it has one for
// this object, else the general read as CallDirect does it.
int32_t TFuncExpr::CallDirectInteger() {
  int32_t AResult = 0;
  WithDirectSelf([] {},
                 [&](TProgramInfo& AInfo, TExternalObject* AExternal) {
                   if (FDirect->ReadInteger(*FDirect, AInfo, AExternal, AResult)) return;
                   Variant V;
                   FDirect->Read(*FDirect, AInfo, AExternal, V);
                   if (V.Kind() != TVarKind::Integer) V.CoerceToBaseType(btInteger);
                   AResult = V.Kind() == TVarKind::Integer ? V.IntegerValue() : V.AsInteger();
                 });
  return AResult;
}

// A write of an Integer value: the host's integer form when it has one for
// this object, else the value in a cell as CallDirect hands it.
void TFuncExpr::CallDirectWriteInteger() {
  int32_t AValue = 0;
  // The push's expression is evaluated as an Integer without looking at its type, so callers must
  // have checked WritesInteger first.
  WithDirectSelf([&] { AValue = EvalInt(static_cast<TPushResultExpr*>(Pushes[0].get())->ArgExpr); },
                 [&](TProgramInfo& AInfo, TExternalObject* AExternal) {
                   if (FDirect->WriteInteger(*FDirect, AInfo, AExternal, AValue)) return;
                   Variant V;
                   V.SetInteger(AValue);
                   FDirect->Write(*FDirect, AInfo, AExternal, V);
                 });
}

// Whether a write takes the host's integer form.
static bool WritesInteger(const TDirectAccess& ADirect, const TExpr& APush) {
  // The cast relies on the push being a TPushResultExpr, which Initialize has tested for a direct
  // write.
  return ADirect.WriteInteger && static_cast<const TPushResultExpr&>(APush).BaseId() == btInteger;
}

int32_t TFuncExpr::DirectInteger(TExpr* E) {
  auto* const F = static_cast<TFuncExpr*>(E);
  // This cannot loop: EvalAsInteger comes back here only when not debugging.
  if (__builtin_expect(F->FRoot->IsDebugging, 0)) return F->EvalAsInteger();
  if (!F->FDirectWrite && F->FResultBaseId == btInteger && F->FDirect->ReadInteger) return F->CallDirectInteger();
  Variant V;
  F->CallDirect(V);
  return V.Kind() == TVarKind::Integer ? V.IntegerValue() : V.AsInteger();
}

double TFuncExpr::DirectFloat() {
  Variant V;
  CallDirect(V);
  return V.AsFloat();
}

void TFuncExpr::DirectInto(Variant& AResult) {
  // A write yields no value, so the result is cleared. The written value is kept in a local, so
  // that it does not show up as the call's result.
  if (FDirectWrite && WritesInteger(*FDirect, *Pushes[0])) {
    CallDirectWriteInteger();
    AResult.Clear();
  } else if (FDirectWrite) {
    Variant V;
    CallDirect(V);
    AResult.Clear();
  } else {
    CallDirect(AResult);
  }
}

TFlow TFuncExpr::DirectStatement(TExpr* E) {
  auto* const F = static_cast<TFuncExpr*>(E);
  if (__builtin_expect(F->FRoot->IsDebugging, 0)) return F->Execute();
  if (F->FDirectWrite && WritesInteger(*F->FDirect, *F->Pushes[0])) {
    F->CallDirectWriteInteger();
    return TFlow::Normal;
  }
  // For a write V carries the argument; for a read used as a statement it takes the value, which
  // is then dropped.
  Variant V;
  F->CallDirect(V);
  return TFlow::Normal;
}

TExpr* TFuncExpr::Optimize() {
  // The arguments are optimised first, so that an executable which replaces the call sees their
  // final form. Empty entries are skipped.
  for (int I = 0; I < Args.Count(); ++I)
    if (Args[I]) Args[I] = Args[I]->Optimize();
  return FuncSym->Optimize(this);
}

// Derived nodes override this to choose the routine and Self at run time. Begin bypasses it for a
// plain call, so the two must fill in the same fields.
void TFuncExpr::Prepare(TCallState& AState) {
  AState.Func = FuncSym;
  AState.Proc = FProc;
}

// The general call, which works for all shapes of parameters and results and serves the debugger.
// After a normal return the frame is still on the stack, and Finish or its caller must take the
// result and pop it.
void TFuncExpr::CallProper(TCallState& AState) {
  TProgram* ARoot = Prog->Root;
  TFuncSymbol* AFunc = AState.Func;
  if (ARoot->IsDebugging && ARoot->Debugger) ARoot->Debugger->EnterFunc(Prog, this);
  // The guard pairs the debugger's enter with a leave and the counted call with its release on
  // each way out, including a refused call. Therefore the error paths below only have to restore
  // the stack.
  struct LeaveGuard {
    TProgram* Root;
    TProgram* Prog;
    TExpr* Call;
    ~LeaveGuard() {
      --Root->CallDepth;
      if (Root->IsDebugging && Root->Debugger) Root->Debugger->LeaveFunc(Prog, Call);
    }
  } ALeave{ARoot, Prog, this};
  // The refused call is already counted, so 1 is subtracted to name the same number as DepthError
  // does.
  if (++ARoot->CallDepth > ARoot->MaxRecursionDepth || NativeStackLow())
    Prog->RuntimeError(Pos, Format("Maximal call depth exceeded (%d calls)", ARoot->CallDepth - 1));

  TStack* AStack = Stack;
  AStack->Push(ParamSize);
  const int FrameTop = AStack->StackPointer;
  const int ALevel = Prog->GetLevel();
  TFlow Flow = TFlow::Normal;
  try {
    // All the pushes run here, so the result's initial value comes from its own push and not from
    // FResultInit.
    for (const auto& APush : Pushes) APush->Execute(FrameTop);
    if (HasSelf) AStack->Data[size_t(FrameTop + SelfAddr)] = AState.Self;
  } catch (...) {
    AStack->Pop(ParamSize);
    throw;
  }
  int OldBp;
  AStack->PushBp(OldBp);
  const int OldEntry = AStack->SwitchFrame(ALevel, OldBp);
  TExpr* const ACurrent = ARoot->CurrentExpr;
  try {
    // A script body reports its flow by return value, a host routine by exceptions. With neither
    // there is nothing to run, and the message tells an abstract method from a routine without an
    // implementation.
    if (AState.Proc) {
      Flow = AState.Proc->ExecuteBody();
    } else if (AFunc->Executable) {
      try {
        AFunc->Executable->Call(Prog, AFunc);
      } catch (const EExit&) {
      } catch (const EBreak&) {
        Flow = TFlow::Break;
      } catch (const EContinue&) {
        Flow = TFlow::Continue;
      }
    } else {
      auto* Meth = SymCast<TMethodSymbol>(AFunc);
      if (Meth && Meth->IsAbstract)
        Prog->RuntimeError(
            Pos, Format("Abstract method \"%s.%s\" called", Meth->ClassSym->Name.c_str(), Meth->Name.c_str()));
      Prog->RuntimeError(Pos, Format("Routine \"%s\" is not implemented", AFunc->Name.c_str()));
    }
  } catch (...) {
    AStack->PopBp(OldBp);
    AStack->SwitchFrame(ALevel, OldEntry);
    if (FPushesAfterCall)
      for (const auto& APush : Pushes) APush->AfterCall(FrameTop);
    AStack->Pop(ParamSize);
    throw;
  }
  AStack->PopBp(OldBp);
  AStack->SwitchFrame(ALevel, OldEntry);
  if (FPushesAfterCall)
    for (const auto& APush : Pushes) APush->AfterCall(FrameTop);
  ARoot->CurrentExpr = ACurrent;
  if (Flow == TFlow::Break || Flow == TFlow::Continue) {
    AStack->Pop(ParamSize);
    Prog->RuntimeError(Pos, Flow == TFlow::Break ? "break without for/while/repeat or case"
                                                 : "continue without for/while/repeat or case");
  }
}

void TFuncExpr::Finish(TCallState& AState, Variant& AResult) {
  TStack* AStack = Stack;
  // A constructor's value is the object itself, so Self is returned and the frame's result cell is
  // ignored.
  if (AState.ValueIsSelf) {
    AResult = AState.Self;
    ResultData->Data[0] = AState.Self;
  } else if (HasResult) {
    const int At = AStack->StackPointer + ResultAddr;
    // A larger result is copied whole into the node's own cells, where Locate can refer to it
    // after the pop. As a value, just the cell at Offset is given.
    if (FMultiCellResult) {
      FuncSym->Typ->CopyData(AStack->Data, At, ResultData->Data, 0);
      AResult = ResultData->Data[size_t(Offset)];
    } else {
      AResult = std::move(AStack->Data[size_t(At)]);
    }
  } else {
    AResult.Clear();
  }
  // The order matters: the result is read while the frame exists, the frame goes next, and
  // AfterCall comes last, because for a destructor it destroys the object.
  PopFrame();
  AfterCall(AState);
}

void TFuncExpr::Begin(TCallState& AState) {
  if (IsInstruction) Prog->DoStep(this);
  if (FPlainCall) {
    AState.Func = FuncSym;
    AState.Proc = FProc;
  } else {
    Prepare(AState);
  }
  CallProper(AState);
}

// Tries the routes from the cheapest to the general one. The fast routes move the result out of
// its cell before the pop that clears it, and leave an empty value if the routine has no result.
void TFuncExpr::CallInto(Variant& AResult) {
  if (FDirect && !FRoot->IsDebugging) return DirectInto(AResult);
  if (FFast && !Prog->Root->IsDebugging) {
    if (IsInstruction) Prog->DoStep(this);
    CallFast();
    TStack* AStack = Stack;
    if (HasResult)
      AResult = std::move(AStack->Cells[AStack->StackPointer + ResultAddr]);
    else
      AResult.Clear();
    AStack->PopCells(ParamSize);
    return;
  }
  if (FHostFast && !FRoot->IsDebugging) {
    if (IsInstruction) Prog->DoStep(this);
    CallHost();
    TStack* AStack = Stack;
    if (HasResult)
      AResult = std::move(AStack->Cells[AStack->StackPointer + ResultAddr]);
    else
      AResult.Clear();
    AStack->PopCells(ParamSize);
    return;
  }
  TCallState AState;
  Begin(AState);
  Finish(AState, AResult);
}

void TFuncExpr::Eval(Variant& AResult) {
  if (FTwin && !FRoot->IsDebugging) return FTwin->Eval(AResult);
  CallInto(AResult);
}

// Takes the result of a fast call and releases its frame. A result of another kind is moved out
// and converted after the pop, so that a conversion error does not leave the frame behind.
inline int32_t TFuncExpr::PopIntegerResult() {
  TStack* AStack = Stack;
  Variant& ACell = AStack->Cells[AStack->StackPointer + ResultAddr];
  if (ACell.Kind() == TVarKind::Integer) {
    const int32_t V = ACell.IntegerValue();
    AStack->PopCells(ParamSize);
    return V;
  }
  Variant V = std::move(ACell);
  AStack->PopCells(ParamSize);
  return V.AsInteger();
}

int32_t TFuncExpr::EvalAsInteger() {
  if (FTwin && !FRoot->IsDebugging) return FTwin->EvalAsInteger();
  if (FDirect && !FRoot->IsDebugging) return DirectInteger(this);
  if (FFast && !Prog->Root->IsDebugging) {
    if (IsInstruction) Prog->DoStep(this);
    CallFast();
    return PopIntegerResult();
  }
  if (FHostFast && !FRoot->IsDebugging) {
    if (IsInstruction) Prog->DoStep(this);
    CallHost();
    return PopIntegerResult();
  }
  TCallState AState;
  Begin(AState);
  // An Integer result of one cell is read straight from the frame. This repeats the end of Finish,
  // popping first and then calling AfterCall, so the two must be kept alike.
  if (!AState.ValueIsSelf && HasResult && !FMultiCellResult) {
    const Variant& ACell = Stack->Data[size_t(Stack->StackPointer + ResultAddr)];
    if (ACell.Kind() == TVarKind::Integer) {
      const int32_t V = ACell.IntegerValue();
      PopFrame();
      AfterCall(AState);
      return V;
    }
  }
  Variant V;
  Finish(AState, V);
  return V.AsInteger();
}

double TFuncExpr::EvalAsFloat() {
  if (FTwin && !FRoot->IsDebugging) return FTwin->EvalAsFloat();
  if (FDirect && !FRoot->IsDebugging) return DirectFloat();
  if (FHostFast && !FRoot->IsDebugging) {
    if (IsInstruction) Prog->DoStep(this);
    CallHost();
    TStack* AStack = Stack;
    Variant& ACell = AStack->Cells[AStack->StackPointer + ResultAddr];
    if (HasResult && ACell.Kind() == TVarKind::Float) {
      const double V = ACell.FloatValue();
      AStack->PopCells(ParamSize);
      return V;
    }
    Variant V;
    // A routine without a result leaves V empty, and what that gives as a number is up to AsFloat.
    if (HasResult) V = std::move(ACell);
    AStack->PopCells(ParamSize);
    return V.AsFloat();
  }
  TCallState AState;
  Begin(AState);
  if (!AState.ValueIsSelf && HasResult && !FMultiCellResult) {
    const Variant& ACell = Stack->Data[size_t(Stack->StackPointer + ResultAddr)];
    if (ACell.Kind() == TVarKind::Float) {
      const double V = ACell.FloatValue();
      PopFrame();
      AfterCall(AState);
      return V;
    }
  }
  Variant V;
  Finish(AState, V);
  return V.AsFloat();
}

bool TFuncExpr::EvalAsBoolean() {
  if (FTwin && !FRoot->IsDebugging) return FTwin->EvalAsBoolean();
  Variant V;
  CallInto(V);
  return V.AsBoolean();
}

void TFuncExpr::EvalAsString(ScriptString& AResult) {
  if (FTwin && !FRoot->IsDebugging) return FTwin->EvalAsString(AResult);
  Variant V;
  CallInto(V);
  AResult = V.AsScriptString();
}

// The flow returned is Normal on all routes: a stray break or continue in the callee has become an
// error by then and cannot end a loop of the caller.
TFlow TFuncExpr::Execute() {
  if (FDirect && !FRoot->IsDebugging) return DirectStatement(this);
  if (FFast && !Prog->Root->IsDebugging) {
    if (IsInstruction) Prog->DoStep(this);
    CallFast();
    Stack->PopCells(ParamSize);
    return TFlow::Normal;
  }
  if (FHostFast && !FRoot->IsDebugging) {
    if (IsInstruction) Prog->DoStep(this);
    CallHost();
    Stack->PopCells(ParamSize);
    return TFlow::Normal;
  }
  Variant V;
  CallInto(V);
  return TFlow::Normal;
}

TCellRef TFuncExpr::Locate() {
  Variant V;
  CallInto(V);
  // A larger result needs no copy here: it excludes the fast routes, so Finish has already put it
  // into ResultData.
  if (!FMultiCellResult) ResultData->Data[0] = std::move(V);
  return {ResultData.Get(), FMultiCellResult ? Offset : 0};
}

// ---- methods ----

TMethodStaticExpr::TMethodStaticExpr(TProgram* AProg, const TScriptPos& APos, bool AIsInstruction,
                                     TMethodSymbol* MethSym, TExpr* ABaseExpr)
    : TFuncExpr(AProg, APos, AIsInstruction, MethSym), BaseExpr(ABaseExpr) {
  HasSelf = true;
  SelfAddr = MethSym->SelfSym->StackAddr;
}

void TMethodStaticExpr::Initialize() {
  TFuncExpr::Initialize();
  BaseExpr->Initialize();
}

TExpr* TMethodStaticExpr::Optimize() {
  // The base is optimised before the call itself, so that the routine's executable sees the final
  // base as well as the arguments.
  BaseExpr = BaseExpr->Optimize();
  return TFuncExpr::Optimize();
}

void TMethodStaticExpr::Prepare(TCallState& AState) {
  BaseExpr->Eval(AState.Self);
  // Script bodies need an object; host methods decide themselves what a nil
  // Self means (Free does nothing for it).
  if (FProc && (AState.Self.Kind() != TVarKind::Integer || AState.Self.AsInteger() == 0))
    Prog->RuntimeError(Pos, "Invalid object reference");
  AState.Func = FuncSym;
  AState.Proc = FProc;
  // A constructor called on an existing object returns that object instead of creating one.
  AState.ValueIsSelf = FuncSym->Kind == fkConstructor;
}

namespace {
// Accepts both a class and a reference to a class, and gives null for any other type.
TClassSymbol* StaticClassOf(TSymbol* ATyp) {
  if (auto* Cls = SymCast<TClassSymbol>(ATyp)) return Cls;
  if (auto* ARef = SymCast<TClassOfSymbol>(ATyp)) return ARef->Class();
  return nullptr;
}
}  // namespace

// The base is not evaluated: its declared type alone gives the class, whose name the method gets
// as Self.
void TClassMethodStaticExpr::Prepare(TCallState& AState) {
  TClassSymbol* Cls = StaticClassOf(BaseExpr->Typ);
  AState.Self = AnsiCell(Cls ? Cls->Name : std::string());
  AState.Func = FuncSym;
  AState.Proc = FProc;
}

TConstructorStaticExpr::TConstructorStaticExpr(TProgram* AProg, const TScriptPos& APos, bool AIsInstruction,
                                               TMethodSymbol* MethSym, TExpr* ABaseExpr)
    : TMethodStaticExpr(AProg, APos, AIsInstruction, MethSym, ABaseExpr) {
  // The call's value is the new object, so the node has the type of the class named in the base
  // and not the routine's own.
  Typ = StaticClassOf(ABaseExpr->Typ);
}

void TConstructorStaticExpr::Prepare(TCallState& AState) {
  auto* Cls = static_cast<TClassSymbol*>(Typ);
  // Checked before anything is created, so a refused call leaves no object registered.
  if (Cls->HasAbstractMethods()) Prog->RuntimeError(Pos, "Can't call a method of an abstract class!");
  TRef<TScriptObj> AObj(new TScriptObj(Cls));
  AObj->ExternalObject = ExternalObject;
  // Script code knows an object by its id, so registration has to come first; the id then serves
  // both as Self in the body and as the value of the call.
  const int AId = Prog->RegisterScriptObj(AObj.Get());
  AState.Self.SetInteger(AId);
  AState.Func = FuncSym;
  AState.Proc = FProc;
  AState.ValueIsSelf = true;
}

void TDestructorStaticExpr::AfterCall(TCallState& AState) {
  // Runs after the frame is popped, so the destructor's body still finds its object while it runs.
  Prog->DestroyScriptObj(AState.Self.AsInteger());
}

TMethodVirtualExpr::TMethodVirtualExpr(TProgram* AProg, const TScriptPos& APos, bool AIsInstruction,
                                       TMethodSymbol* MethSym, TExpr* ABaseExpr)
    : TMethodStaticExpr(AProg, APos, AIsInstruction, MethSym, ABaseExpr), MethodName(MethSym->Name) {}

TMethodSymbol* TMethodVirtualExpr::FindVirtualMethod(TClassSymbol* AClassSym, TProcedure*& AProc) {
  // Repeated calls on objects of one class skip the search by name. The class is compared by
  // address, and one class is remembered for each call node.
  if (AClassSym == FCachedClass && FCachedMethod) {
    AProc = FCachedProc;
    return FCachedMethod;
  }
  TMethodSymbol* Meth = AClassSym->FindVirtualMethod(MethodName);
  if (!Meth)
    Prog->RuntimeError(Pos,
                       Format("Method \"%s\" not found in class \"%s\"", MethodName.c_str(), AClassSym->Name.c_str()));
  // The arguments were laid out for the declared method; an implementation
  // with another frame cannot take them.
  const int DeclaredResult = FuncSym->Result ? FuncSym->Result->StackAddr : 0;
  const int AResult = Meth->Result ? Meth->Result->StackAddr : 0;
  // For example, an implementation with one parameter more has a larger ParamSize, and the pushes
  // made for the declared method would not match its frame.
  if (Meth->ParamSize() != FuncSym->ParamSize() || AResult != DeclaredResult)
    Prog->RuntimeError(Pos, "Parameter list doesn't match the inherited method");
  // Stored only after the checks, so a hit above need not repeat them. The remembered procedure is
  // null for a host method, which CallProper then runs through its executable.
  FCachedClass = AClassSym;
  FCachedMethod = Meth;
  FCachedProc = dynamic_cast<TProcedure*>(Meth->Executable.get());
  AProc = FCachedProc;
  return Meth;
}

TClassSymbol* TMethodVirtualExpr::ClassByName(const Variant& AName) {
  const ScriptString AText = AName.AsScriptString();
  // The strings are compared by the address of their text and not by content. FCachedName holds on
  // to its string, so that the address remains valid; an equal name stored elsewhere merely causes
  // a new lookup, as does another symbol table.
  if (FCachedNamedClass && FCachedTable == Prog->Table && AText.Raw() && AText.Raw() == FCachedName.Raw())
    return FCachedNamedClass;
  auto* Cls = SymCast<TClassSymbol>(Prog->Table->FindSymbol(AText.View()));
  if (!Cls) Prog->RuntimeError(Pos, Format("Class \"%s\" not found", AText.ToUtf8().c_str()));
  FCachedName = AText;
  FCachedTable = Prog->Table;
  FCachedNamedClass = Cls;
  return Cls;
}

namespace {
// The object a virtual call goes through. A host call through a class alone
// has the class's name as its base, which names no object either.
TScriptObj* CallObject(TExpr* ACall, TExpr* ABaseExpr, int32_t& AId) {
  Variant ABase;
  ABaseExpr->Eval(ABase);
  // A base that holds no Integer counts as id 0, so it ends in the error below and not in a
  // conversion.
  AId = ABase.Kind() == TVarKind::Integer ? ABase.IntegerValue() : 0;
  TScriptObj* AObj = ACall->Prog->GetScriptObj(AId);
  if (!AObj) ACall->Prog->RuntimeError(ACall->Pos, "Invalid object reference");
  return AObj;
}
}  // namespace

void TMethodVirtualExpr::Prepare(TCallState& AState) {
  int32_t AId = 0;
  TScriptObj* AObj = CallObject(this, BaseExpr, AId);
  // The class comes from the object itself and not from the declared type of the base, which is
  // what makes the call virtual.
  AState.Func = FindVirtualMethod(AObj->ClassSym, AState.Proc);
  AState.Self.SetInteger(AId);
  AState.ValueIsSelf = AState.Func->Kind == fkConstructor;
}

void TClassMethodVirtualExpr::Prepare(TCallState& AState) {
  Variant AName;
  BaseExpr->Eval(AName);
  TClassSymbol* Cls = ClassByName(AName);
  AState.Func = FindVirtualMethod(Cls, AState.Proc);
  // The method gets the class name as it was given by the base, so Self names the class used for
  // the call.
  AState.Self = AName.AsScriptString();
}

void TClassMethodObjVirtualExpr::Prepare(TCallState& AState) {
  int32_t AId = 0;
  TScriptObj* AObj = CallObject(this, BaseExpr, AId);
  AState.Func = FindVirtualMethod(AObj->ClassSym, AState.Proc);
  // The base is an object, but a class method expects a class: Self becomes the name of the
  // object's actual class, which may be a descendant of the declared one.
  AState.Self = AnsiCell(AObj->ClassSym->Name);
}

TConstructorVirtualExpr::TConstructorVirtualExpr(TProgram* AProg, const TScriptPos& APos, bool AIsInstruction,
                                                 TMethodSymbol* MethSym, TExpr* ABaseExpr)
    : TMethodVirtualExpr(AProg, APos, AIsInstruction, MethSym, ABaseExpr) {
  Typ = StaticClassOf(ABaseExpr->Typ);
}

void TConstructorVirtualExpr::Prepare(TCallState& AState) {
  Variant AName;
  BaseExpr->Eval(AName);
  TClassSymbol* Cls = ClassByName(AName);
  if (Cls->HasAbstractMethods()) Prog->RuntimeError(Pos, "Can't call a method of an abstract class!");
  // The constructor is looked up before the object is made, so that a failed lookup registers
  // nothing.
  AState.Func = FindVirtualMethod(Cls, AState.Proc);
  TRef<TScriptObj> AObj(new TScriptObj(Cls));
  AObj->ExternalObject = ExternalObject;
  AState.Self.SetInteger(Prog->RegisterScriptObj(AObj.Get()));
  AState.ValueIsSelf = true;
}

// As for the static destructor, the object is destroyed only after its body has returned and the
// frame is gone.
void TDestructorVirtualExpr::AfterCall(TCallState& AState) {
  Prog->DestroyScriptObj(AState.Self.AsInteger());
}

// ---- factories ----

TFuncExpr* CreateMethodExpr(TExprPool& APool, TProgram* AProg, TMethodSymbol* MethSym, TExpr* ABaseExpr,
                            TRefKind RefKind, bool AIsInstruction, const TScriptPos& APos) {
  const bool OnClass = RefKind == TRefKind::Class;
  switch (MethSym->Kind) {
    case fkFunction:
    case fkProcedure:
      // A class method needs a class name as Self. A virtual one takes it from the class reference
      // at run time or from the object's class, a static one from the declared type.
      if (MethSym->IsClassMethod) {
        if (MethSym->IsVirtual && OnClass)
          return APool.New<TClassMethodVirtualExpr>(AProg, APos, AIsInstruction, MethSym, ABaseExpr);
        if (MethSym->IsVirtual)
          return APool.New<TClassMethodObjVirtualExpr>(AProg, APos, AIsInstruction, MethSym, ABaseExpr);
        return APool.New<TClassMethodStaticExpr>(AProg, APos, AIsInstruction, MethSym, ABaseExpr);
      }
      if (MethSym->IsVirtual) return APool.New<TMethodVirtualExpr>(AProg, APos, AIsInstruction, MethSym, ABaseExpr);
      return APool.New<TMethodStaticExpr>(AProg, APos, AIsInstruction, MethSym, ABaseExpr);
    case fkConstructor: {
      // Called on a class, a constructor creates an instance. Called on an object, it runs like an
      // ordinary method on the instance that is already there.
      if (OnClass) {
        TClassSymbol* Cls = StaticClassOf(ABaseExpr->Typ);
        // Only creating an instance is refused; calls through variables of an
        // abstract class type stay possible.
        if (Cls && Cls->HasAbstractMethods() && dynamic_cast<TConstExpr*>(ABaseExpr))
          throw EHostError("Can't call a method of an abstract class!");
        if (MethSym->IsVirtual)
          return APool.New<TConstructorVirtualExpr>(AProg, APos, AIsInstruction, MethSym, ABaseExpr);
        return APool.New<TConstructorStaticExpr>(AProg, APos, AIsInstruction, MethSym, ABaseExpr);
      }
      TFuncExpr* ACall =
          MethSym->IsVirtual
              ? static_cast<TFuncExpr*>(APool.New<TMethodVirtualExpr>(AProg, APos, AIsInstruction, MethSym, ABaseExpr))
              : APool.New<TMethodStaticExpr>(AProg, APos, AIsInstruction, MethSym, ABaseExpr);
      // The value of such a call is the object it was called on, so it takes the type of the base.
      ACall->Typ = ABaseExpr->Typ;
      return ACall;
    }
    case fkDestructor:
      if (MethSym->IsVirtual) return APool.New<TDestructorVirtualExpr>(AProg, APos, AIsInstruction, MethSym, ABaseExpr);
      return APool.New<TDestructorStaticExpr>(AProg, APos, AIsInstruction, MethSym, ABaseExpr);
  }
  return nullptr;
}

TFuncExpr* CreateFuncExpr(TExprPool& APool, TProgram* AProg, TFuncSymbol* AFuncSym, TScriptObj* AScriptObj,
                          TClassSymbol* AClassSym, const TScriptPos& APos) {
  auto* Meth = SymCast<TMethodSymbol>(AFuncSym);
  // The nodes made here are instructions, so their calls report a step to the program.
  if (!Meth) return APool.New<TFuncExpr>(AProg, APos, true, AFuncSym);
  if (AScriptObj) {
    // The object's id becomes a constant base, so that the call finds its object in the same way
    // as one written in a script.
    auto* ABase = APool.New<TConstExpr>(AProg, APos, AScriptObj->ClassSym, Variant(AScriptObj->Id));
    return CreateMethodExpr(APool, AProg, Meth, ABase, TRefKind::Object, true, APos);
  }
  // Without a class given, the one that declares the method is used.
  TClassSymbol* Cls = AClassSym ? AClassSym : Meth->ClassSym;
  // A class reference is the class's name, so that virtual constructors and
  // class methods called through the class resolve.
  auto* ABase = APool.New<TConstExpr>(AProg, APos, Cls->ClassOfSymbol.get(), AnsiCell(Cls->Name));
  return CreateMethodExpr(APool, AProg, Meth, ABase, TRefKind::Class, true, APos);
}

}  // namespace vindral
