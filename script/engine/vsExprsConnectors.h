#pragma once
// Calls, reads and writes of members of connector-typed values (objects of
// an outside object model reached by late binding). The connector type
// resolves the name at compile time; at run time the expression hands the
// base value and the argument cells to the connector's call or member.

#include "script/engine/vsExprs.h"

namespace vindral {

class TConnectorCallExpr : public TDataExpr {
 public:
  TConnectorCallExpr(TProgram* AProg, const TScriptPos& APos, const std::string& AName, TExpr* ABaseExpr,
                     bool AIsInstruction);
  void AddArg(TExpr* AExpr) { Args.Add(AExpr); }
  bool AssignConnectorSym(TConnectorSymbol* AConnectorType);
  void Eval(Variant& AResult) override;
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
  TConnectorReadExpr(TProgram* AProg, const TScriptPos& APos, const std::string& AName, TExpr* ABaseExpr);
  bool AssignConnectorSym(TConnectorSymbol* AConnectorType);
  TCellRef Locate() override;
  void Initialize() override;
  TExpr* BaseExpr;
  std::shared_ptr<IConnectorMember> ConnectorMember;
  std::string Name;
  TRef<TCellStore> ResultData;
};

class TConnectorWriteExpr : public TExpr {
 public:
  TConnectorWriteExpr(TProgram* AProg, const TScriptPos& APos, const std::string& AName, TExpr* ABaseExpr,
                      TExpr* AValueExpr);
  bool AssignConnectorSym(TConnectorSymbol* AConnectorType);
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override;
  void Initialize() override;
  TExpr* BaseExpr;
  TExpr* ValueExpr;
  std::shared_ptr<IConnectorMember> ConnectorMember;
  std::string Name;
};

}  // namespace vindral
