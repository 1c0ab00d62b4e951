#include "script/engine/vsExprsConnectors.h"

#include "script/engine/vsExprsProgram.h"

namespace vindral {

TConnectorCallExpr::TConnectorCallExpr(TProgram* prog, const TScriptPos& pos, const std::string& name,
                                       TExpr* baseExpr, bool isInstruction)
    : TDataExpr(prog, pos, nullptr), BaseExpr(baseExpr), IsInstruction(isInstruction), Name(name),
      ResultData(new TCellStore(1)) {
  IsWritable = false;
}

bool TConnectorCallExpr::AssignConnectorSym(TConnectorSymbol* connectorType) {
  ConnectorParams.clear();
  for (int i = 0; i < Args.Count(); ++i)
    ConnectorParams.push_back({dynamic_cast<TDataExpr*>(Args.Expr(i)) != nullptr, Args.Expr(i)->Typ});
  TSymbol* resultType = nullptr;
  ConnectorCall = connectorType->ConnectorType->FindMethod(Name, ConnectorParams, resultType);
  if (!ConnectorCall) return false;
  ConnectorArgs.assign(size_t(Args.Count()), TData());
  for (int i = 0; i < Args.Count(); ++i) {
    TSymbol* typ = Args.Expr(i)->Typ;
    ConnectorArgs[size_t(i)].resize(size_t(std::max(1, typ ? typ->Size : 1)));
  }
  Typ = resultType;
  return true;
}

void TConnectorCallExpr::Initialize() {
  TDataExpr::Initialize();
  Args.Initialize();
  BaseExpr->Initialize();
}

void TConnectorCallExpr::DoCall() {
  TProgram* root = Prog->Root;
  if (IsInstruction) Prog->DoStep(this);
  if (root->IsDebugging && root->Debugger) root->Debugger->EnterFunc(Prog, this);
  struct Leave {
    TProgram* Root;
    TProgram* Prog;
    TExpr* Call;
    ~Leave() {
      if (Root->IsDebugging && Root->Debugger) Root->Debugger->LeaveFunc(Prog, Call);
    }
  } leave{root, Prog, this};
  // Fresh argument cells per call: the call may run again while it runs.
  TConnectorArgs args = ConnectorArgs;
  for (int i = 0; i < Args.Count(); ++i) {
    TExpr* arg = Args.Expr(i);
    TSymbol* typ = arg->Typ;
    auto* data = dynamic_cast<TDataExpr*>(arg);
    if (typ && typ->Size > 1 && data) {
      const TCellRef r = data->Locate();
      typ->CopyData(r.Store->Data, r.Index, args[size_t(i)], 0);
    } else {
      arg->Eval(args[size_t(i)][0]);
    }
  }
  Variant base;
  BaseExpr->Eval(base);
  TData result;
  try {
    ConnectorCall->Call(base, args, result);
  } catch (const EScriptError&) {
    throw;
  } catch (const EScriptException&) {
    throw;
  } catch (const EExit&) {
  } catch (const EBreak&) {
    Prog->RuntimeError(Pos, "break without for/while/repeat or case");
  } catch (const EContinue&) {
    Prog->RuntimeError(Pos, "continue without for/while/repeat or case");
  } catch (const std::exception& e) {
    // Errors of the outside call reach the script as EHostException at once.
    const std::string className = HostExceptionClassName(e);
    const std::string message = e.what();
    TScriptObj* obj = CreateHostExceptionObj(className, message);
    throw EScriptException(message, obj ? obj->Id : 0, Pos);
  }
  for (int i = 0; i < Args.Count(); ++i) {
    auto* data = dynamic_cast<TDataExpr*>(Args.Expr(i));
    if (!data || !data->IsWritable) continue;
    TSymbol* typ = data->Typ;
    const TCellRef r = data->Locate();
    if (typ && typ->Size > 1)
      typ->CopyData(args[size_t(i)], 0, r.Store->Data, r.Index);
    else
      data->AssignValue(args[size_t(i)][0]);
  }
  if (result.empty()) result.resize(1);
  ResultData->Data = std::move(result);
}

void TConnectorCallExpr::Eval(Variant& result) {
  DoCall();
  result = ResultData->Data[0];
}

TFlow TConnectorCallExpr::Execute() {
  DoCall();
  return TFlow::Normal;
}

TCellRef TConnectorCallExpr::Locate() {
  DoCall();
  return {ResultData.Get(), Offset};
}

TConnectorReadExpr::TConnectorReadExpr(TProgram* prog, const TScriptPos& pos, const std::string& name, TExpr* baseExpr)
    : TDataExpr(prog, pos, nullptr), BaseExpr(baseExpr), Name(name), ResultData(new TCellStore(1)) {
  IsWritable = false;
}

bool TConnectorReadExpr::AssignConnectorSym(TConnectorSymbol* connectorType) {
  TSymbol* typ = nullptr;
  ConnectorMember = connectorType->ConnectorType->FindMember(Name, typ);
  Typ = typ;
  return ConnectorMember != nullptr;
}

void TConnectorReadExpr::Initialize() {
  TDataExpr::Initialize();
  BaseExpr->Initialize();
}

TCellRef TConnectorReadExpr::Locate() {
  Variant base;
  BaseExpr->Eval(base);
  TData result;
  ConnectorMember->Read(base, result);
  if (result.empty()) result.resize(1);
  ResultData->Data = std::move(result);
  return {ResultData.Get(), Offset};
}

TConnectorWriteExpr::TConnectorWriteExpr(TProgram* prog, const TScriptPos& pos, const std::string& name,
                                         TExpr* baseExpr, TExpr* valueExpr)
    : TExpr(prog, pos), BaseExpr(baseExpr), ValueExpr(valueExpr), Name(name) {}

bool TConnectorWriteExpr::AssignConnectorSym(TConnectorSymbol* connectorType) {
  TSymbol* typ = nullptr;
  ConnectorMember = connectorType->ConnectorType->FindMember(Name, typ);
  if (!ConnectorMember) return false;
  Typ = typ;
  if (!typ || !ValueExpr->Typ || !typ->IsCompatible(ValueExpr->Typ))
    Prog->Msgs->AddSyntaxError(Pos, "Type missmatch in connector");
  return true;
}

void TConnectorWriteExpr::Initialize() {
  BaseExpr->Initialize();
  ValueExpr->Initialize();
}

TFlow TConnectorWriteExpr::Execute() {
  TData value;
  TSymbol* typ = ValueExpr->Typ;
  auto* data = dynamic_cast<TDataExpr*>(ValueExpr);
  if (data && typ && typ->Size > 1) {
    value.resize(size_t(typ->Size));
    const TCellRef r = data->Locate();
    typ->CopyData(r.Store->Data, r.Index, value, 0);
  } else {
    value.resize(1);
    ValueExpr->Eval(value[0]);
  }
  Variant base;
  BaseExpr->Eval(base);
  ConnectorMember->Write(base, value);
  return TFlow::Normal;
}

}  // namespace vindral
