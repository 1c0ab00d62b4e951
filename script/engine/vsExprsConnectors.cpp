/*
 * Turns late-bound member access into calls on a connector's own objects. For each node
 * AssignConnectorSym must succeed first, since it stores the resolved call or member that the
 * run-time methods use unchecked. At run time the base and the arguments or value are evaluated
 * into cells, handed over, and a result is kept in the node's ResultData. Calls turn outside
 * errors into script exceptions here, while reads and writes let them pass as they are.
 */
#include "script/engine/vsExprsConnectors.h"

#include "script/engine/vsExprsProgram.h"

namespace vindral {

TConnectorCallExpr::TConnectorCallExpr(TProgram* AProg, const TScriptPos& APos, const std::string& AName,
                                       TExpr* ABaseExpr, bool AIsInstruction)
    : TDataExpr(AProg, APos, nullptr),
      BaseExpr(ABaseExpr),
      IsInstruction(AIsInstruction),
      Name(AName),
      ResultData(new TCellStore(1)) {
  // A call result is no variable, so when this node is itself an argument of another connector
  // call, the write-back there skips it.
  IsWritable = false;
}

// Needs all arguments added and typed, because the method is looked up by name and argument list.
// Returns false with Typ unchanged when the connector finds no such method.
bool TConnectorCallExpr::AssignConnectorSym(TConnectorSymbol* AConnectorType) {
  ConnectorParams.clear();
  for (int I = 0; I < Args.Count(); ++I)
    ConnectorParams.push_back({dynamic_cast<TDataExpr*>(Args.Expr(I)) != nullptr, Args.Expr(I)->Typ});
  TSymbol* AResultType = nullptr;
  ConnectorCall = AConnectorType->ConnectorType->FindMethod(Name, ConnectorParams, AResultType);
  if (!ConnectorCall) return false;
  // Builds the cell layout that each call copies: a three-cell record gets three cells, an
  // argument without type or with size 0 gets one.
  ConnectorArgs.assign(size_t(Args.Count()), TData());
  for (int I = 0; I < Args.Count(); ++I) {
    TSymbol* ATyp = Args.Expr(I)->Typ;
    ConnectorArgs[size_t(I)].resize(size_t(std::max(1, ATyp ? ATyp->Size : 1)));
  }
  Typ = AResultType;
  return true;
}

void TConnectorCallExpr::Initialize() {
  TDataExpr::Initialize();
  Args.Initialize();
  BaseExpr->Initialize();
}

// Steps and informs the debugger, fills the argument cells, calls the connector, copies writable
// arguments back and stores the result. A call that ends in an exception skips both the write-back
// and the new result.
void TConnectorCallExpr::DoCall() {
  TProgram* ARoot = Prog->Root;
  if (IsInstruction) Prog->DoStep(this);
  if (ARoot->IsDebugging && ARoot->Debugger) ARoot->Debugger->EnterFunc(Prog, this);
  // LeaveFunc sits in a destructor so that EnterFunc is matched even when an argument or the call
  // throws.
  struct Leave {
    TProgram* Root;
    TProgram* Prog;
    TExpr* Call;
    ~Leave() {
      if (Root->IsDebugging && Root->Debugger) Root->Debugger->LeaveFunc(Prog, Call);
    }
  } ALeave{ARoot, Prog, this};
  // Fresh argument cells per call: the call may run again while it runs.
  TConnectorArgs AArgs = ConnectorArgs;
  for (int I = 0; I < Args.Count(); ++I) {
    TExpr* Arg = Args.Expr(I);
    TSymbol* ATyp = Arg->Typ;
    auto* AData = dynamic_cast<TDataExpr*>(Arg);
    // Values of several cells are copied whole from where they live; Eval yields just one Variant.
    if (ATyp && ATyp->Size > 1 && AData) {
      const TCellRef R = AData->Locate();
      ATyp->CopyData(R.Store->Data, R.Index, AArgs[size_t(I)], 0);
    } else {
      Arg->Eval(AArgs[size_t(I)][0]);
    }
  }
  Variant ABase;
  BaseExpr->Eval(ABase);
  TData AResult;
  // Script and engine exceptions go on unchanged, ahead of the general handler. An EExit ends the
  // call normally, so the write-back below still happens.
  try {
    ConnectorCall->Call(ABase, AArgs, AResult);
  } catch (const EScriptError&) {
    throw;
  } catch (const EScriptException&) {
    throw;
  } catch (const EExit&) {
  } catch (const EBreak&) {
    Prog->RuntimeError(Pos, "break without for/while/repeat or case");
  } catch (const EContinue&) {
    Prog->RuntimeError(Pos, "continue without for/while/repeat or case");
  } catch (const std::exception& E) {
    // Errors of the outside call reach the script as EHostException at once.
    const std::string AClassName = HostExceptionClassName(E);
    const std::string AMessage = E.what();
    TScriptObj* AObj = CreateHostExceptionObj(AClassName, AMessage);
    // The exception carries id 0 when no wrapper object could be made.
    throw EScriptException(AMessage, AObj ? AObj->Id : 0, Pos);
  }
  // The connector may have changed its argument cells, so each writable argument gets its cells
  // back, changed or not.
  for (int I = 0; I < Args.Count(); ++I) {
    auto* AData = dynamic_cast<TDataExpr*>(Args.Expr(I));
    if (!AData || !AData->IsWritable) continue;
    TSymbol* ATyp = AData->Typ;
    const TCellRef R = AData->Locate();
    if (ATyp && ATyp->Size > 1)
      ATyp->CopyData(AArgs[size_t(I)], 0, R.Store->Data, R.Index);
    else
      AData->AssignValue(AArgs[size_t(I)][0]);
  }
  // Eval reads cell 0 unconditionally, so an empty result becomes one default cell.
  if (AResult.empty()) AResult.resize(1);
  ResultData->Data = std::move(AResult);
}

void TConnectorCallExpr::Eval(Variant& AResult) {
  DoCall();
  AResult = ResultData->Data[0];
}

TFlow TConnectorCallExpr::Execute() {
  DoCall();
  return TFlow::Normal;
}

// Every Locate runs the outside call again, and the next run replaces the cells this reference
// points to.
TCellRef TConnectorCallExpr::Locate() {
  DoCall();
  return {ResultData.Get(), Offset};
}

TConnectorReadExpr::TConnectorReadExpr(TProgram* AProg, const TScriptPos& APos, const std::string& AName,
                                       TExpr* ABaseExpr)
    : TDataExpr(AProg, APos, nullptr), BaseExpr(ABaseExpr), Name(AName), ResultData(new TCellStore(1)) {
  IsWritable = false;
}

bool TConnectorReadExpr::AssignConnectorSym(TConnectorSymbol* AConnectorType) {
  TSymbol* ATyp = nullptr;
  ConnectorMember = AConnectorType->ConnectorType->FindMember(Name, ATyp);
  Typ = ATyp;
  return ConnectorMember != nullptr;
}

void TConnectorReadExpr::Initialize() {
  TDataExpr::Initialize();
  BaseExpr->Initialize();
}

// Reads the member afresh each time; the reference is good until the next Locate on this node.
TCellRef TConnectorReadExpr::Locate() {
  Variant ABase;
  BaseExpr->Eval(ABase);
  TData AResult;
  ConnectorMember->Read(ABase, AResult);
  if (AResult.empty()) AResult.resize(1);
  ResultData->Data = std::move(AResult);
  return {ResultData.Get(), Offset};
}

TConnectorWriteExpr::TConnectorWriteExpr(TProgram* AProg, const TScriptPos& APos, const std::string& AName,
                                         TExpr* ABaseExpr, TExpr* AValueExpr)
    : TExpr(AProg, APos), BaseExpr(ABaseExpr), ValueExpr(AValueExpr), Name(AName) {}

// False means the name is unknown. A type mismatch is reported as a syntax error but still returns
// true, since the member was found.
bool TConnectorWriteExpr::AssignConnectorSym(TConnectorSymbol* AConnectorType) {
  TSymbol* ATyp = nullptr;
  ConnectorMember = AConnectorType->ConnectorType->FindMember(Name, ATyp);
  if (!ConnectorMember) return false;
  Typ = ATyp;
  if (!ATyp || !ValueExpr->Typ || !ATyp->IsCompatible(ValueExpr->Typ))
    Prog->Msgs->AddSyntaxError(Pos, "Type missmatch in connector");
  return true;
}

void TConnectorWriteExpr::Initialize() {
  BaseExpr->Initialize();
  ValueExpr->Initialize();
}

// The value is evaluated before the base, so side effects of the value expression come first.
TFlow TConnectorWriteExpr::Execute() {
  TData AValue;
  TSymbol* ATyp = ValueExpr->Typ;
  auto* AData = dynamic_cast<TDataExpr*>(ValueExpr);
  if (AData && ATyp && ATyp->Size > 1) {
    AValue.resize(size_t(ATyp->Size));
    const TCellRef R = AData->Locate();
    ATyp->CopyData(R.Store->Data, R.Index, AValue, 0);
  } else {
    AValue.resize(1);
    ValueExpr->Eval(AValue[0]);
  }
  Variant ABase;
  BaseExpr->Eval(ABase);
  ConnectorMember->Write(ABase, AValue);
  return TFlow::Normal;
}

}  // namespace vindral
