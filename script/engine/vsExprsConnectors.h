#pragma once
// Calls, reads and writes of members of connector-typed values (objects of
// an outside object model reached by late binding). The connector type
// resolves the name at compile time; at run time the expression hands the
// base value and the argument cells to the connector's call or member.

#include "script/engine/vsExprs.h"

namespace vindral {

class TConnectorCallExpr : public TDataExpr {
 public:
  TConnectorCallExpr(TProgram* prog, const TScriptPos& pos, const std::string& name, TExpr* baseExpr,
                     bool isInstruction);
  void AddArg(TExpr* expr) { Args.Add(expr); }
  bool AssignConnectorSym(TConnectorSymbol* connectorType);
  void Eval(Variant& result) override;
  TFlow Execute() override;
  TCellRef Locate() override;
  void Initialize() override;

  TExprList Args;
  TExpr* BaseExpr;
  TConnectorArgs ConnectorArgs;
  std::shared_ptr<IConnectorCall> ConnectorCall;
  TConnectorParams ConnectorParams;
  bool IsInstruction;
  std::string Name;
  TRef<TCellStore> ResultData;

 private:
  void DoCall();
};

class TConnectorReadExpr : public TDataExpr {
 public:
  TConnectorReadExpr(TProgram* prog, const TScriptPos& pos, const std::string& name, TExpr* baseExpr);
  bool AssignConnectorSym(TConnectorSymbol* connectorType);
  TCellRef Locate() override;
  void Initialize() override;
  TExpr* BaseExpr;
  std::shared_ptr<IConnectorMember> ConnectorMember;
  std::string Name;
  TRef<TCellStore> ResultData;
};

class TConnectorWriteExpr : public TExpr {
 public:
  TConnectorWriteExpr(TProgram* prog, const TScriptPos& pos, const std::string& name, TExpr* baseExpr,
                      TExpr* valueExpr);
  bool AssignConnectorSym(TConnectorSymbol* connectorType);
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override;
  void Initialize() override;
  TExpr* BaseExpr;
  TExpr* ValueExpr;
  std::shared_ptr<IConnectorMember> ConnectorMember;
  std::string Name;
};

}  // namespace vindral
