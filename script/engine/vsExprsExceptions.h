#pragma once
// raise, try ... except (with on handlers and an else part) and
// try ... finally. Script exceptions are script objects carried through
// native code by EScriptException; exceptions of host code become objects of
// the script class EHostException when a handler catches them. Engine errors
// are never handled by scripts.

#include "script/engine/vsExprs.h"

namespace vindral {

class TRaiseExpr : public TExpr {
 public:
  TRaiseExpr(TProgram* AProg, const TScriptPos& APos, TExpr* AExceptionExpr)
      : TExpr(AProg, APos), ExceptionExpr(AExceptionExpr) {}
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override;
  void Initialize() override { ExceptionExpr->Initialize(); }
  void TypeCheck() override { ExceptionExpr->TypeCheck(); }
  TExpr* ExceptionExpr;
};

class TExceptionExpr : public TExpr {
 public:
  TExceptionExpr(TProgram* AProg, const TScriptPos& APos) : TExpr(AProg, APos) {}
  void Eval(Variant&) override { Execute(); }
  void Initialize() override;
  TExpr* TryExpr = nullptr;
  TExpr* HandlerExpr = nullptr;
};

class TExceptDoExpr : public TExpr {
 public:
  TExceptDoExpr(TProgram* AProg, const TScriptPos& APos) : TExpr(AProg, APos) {}
  ~TExceptDoExpr() override;
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override { return DoBlockExpr ? DoBlockExpr->Execute() : TFlow::Normal; }
  void Initialize() override;
  TDataSymbol* ExceptionVar = nullptr;  // owned
  TDataExpr* VarExpr = nullptr;         // where the handled object's id goes
  TExpr* DoBlockExpr = nullptr;
  // The handler's scope while it was compiled (what its statement left there).
  std::unique_ptr<TSymbolTable> Table;
};

class TExceptExpr : public TExceptionExpr {
 public:
  using TExceptionExpr::TExceptionExpr;
  TFlow Execute() override;
  void Initialize() override;
  std::vector<TExceptDoExpr*> DoExprs;
  TExpr* ElseExpr = nullptr;
};

class TFinallyExpr : public TExceptionExpr {
 public:
  using TExceptionExpr::TExceptionExpr;
  TFlow Execute() override;
};

}  // namespace vindral
