// Statements: statement lists, begin blocks with their own scope, if, case,
// for, while, repeat, try with except or finally, raise, break, exit,
// continue, assignments, calls and the empty statement.

#include <algorithm>

#include "script/engine/vsCompiler.h"
#include "script/engine/vsExprsCalls.h"
#include "script/engine/vsExprsConnectors.h"
#include "script/engine/vsExprsExceptions.h"
#include "script/engine/vsExprsOperators.h"
#include "script/engine/vsExprsStatements.h"

namespace vindral {

// Bounds the depth of nested constructs: the parser, the type checks and
// the interpreter all recurse over it, and text must not be able to exhaust
// the native stack.
struct TCompilerNesting {
  static constexpr int kMaxNesting = 600;
  TvsCompiler* Compiler;
  explicit TCompilerNesting(TvsCompiler* compiler) : Compiler(compiler) {
    if (++Compiler->nesting_ > kMaxNesting) {
      --Compiler->nesting_;
      Compiler->Error("Statement or expression nested too deeply");
    }
  }
  ~TCompilerNesting() { --Compiler->nesting_; }
};

TBlockExpr* TvsCompiler::ParseStatementList() {
  TCompilerNesting nesting(this);
  auto* block = New<TBlockExpr>(prog_, tok_->DefaultPos());
  while (tok_->HasMore()) {
    if (TExpr* statement = ParseTopLevel()) block->AddStatement(statement);
    if (!Accept(tkSemicolon) && tok_->HasMore()) Error("\";\" expected.");
  }
  return block;
}

TBlockExpr* TvsCompiler::ParseBlockUntil(const std::vector<TTokenKind>& endKinds, TTokenKind* endKind) {
  TCompilerNesting nesting(this);
  auto* block = New<TBlockExpr>(prog_, HotPos());
  block->Table = std::make_unique<TSymbolTable>(prog_->Table, &prog_->AddrGenerator);
  struct RestoreTable {
    TProgram* Prog;
    TSymbolTable* Saved;
    ~RestoreTable() { Prog->Table = Saved; }
  } restore{prog_, prog_->Table};
  prog_->Table = block->Table.get();
  const auto isEnd = [&](TTokenKind k) { return std::find(endKinds.begin(), endKinds.end(), k) != endKinds.end(); };
  for (;;) {
    if (!tok_->HasMore()) Error("End of block expected");
    const TTokenKind current = tok_->Current()->Kind;
    if (isEnd(current)) {
      Peek(current);
      if (endKind) *endKind = current;
      tok_->Discard();
      break;
    }
    if (TExpr* statement = ParseDeclOrInstruction()) block->AddStatement(statement);
    if (!Accept(tkSemicolon)) {
      if (!tok_->HasMore()) continue;
      if (!isEnd(tok_->Current()->Kind)) Error("\";\" expected.");
    }
  }
  return block;
}

TExpr* TvsCompiler::ParseInstruction() {
  TCompilerNesting nesting(this);
  if (Accept(tkBegin)) return ParseBlockUntil({tkEnd}, nullptr);
  if (!tok_->HasMore()) return nullptr;
  return ParseSimpleInstruction();
}

TExpr* TvsCompiler::MakeAssign(TDataExpr* target, TExpr* value, const TScriptPos& pos) {
  if (!value->Typ) ErrorAt(pos, "Assignment's right-side-argument has no returntype!");
  TAssignExpr* assign;
  if (target->Typ && target->Typ->Size > 1 && dynamic_cast<TDataExpr*>(value))
    assign = New<TAssignDataExpr>(prog_, pos, target, value);
  else
    assign = New<TAssignExpr>(prog_, pos, target, value);
  assign->TypeCheck();
  return assign;
}

TExpr* TvsCompiler::ParseAssign(TDataExpr* target) {
  const TScriptPos pos = HotPos();
  TExpr* value = ParseExpr();
  return MakeAssign(target, value, pos);
}

TExpr* TvsCompiler::ParseSimpleInstruction() {
  const TScriptPos pos = HotPos();
  const TTokenKind kind = tok_->Current()->Kind;
  switch (kind) {
    case tkIf: {
      tok_->Discard();
      TExpr* cond = ParseExpr();
      Expect(tkThen, "Then expected");
      TExpr* thenExpr = ParseInstruction();
      TExpr* elseExpr = Accept(tkElse) ? ParseInstruction() : nullptr;
      auto* e = New<TIfExpr>(prog_, pos, cond, thenExpr, elseExpr);
      e->TypeCheck();
      return e;
    }
    case tkCase:
      return ParseCase();
    case tkFor:
      return ParseFor();
    case tkWhile: {
      tok_->Discard();
      auto* e = New<TWhileExpr>(prog_, pos);
      e->CondExpr = ParseExpr();
      Expect(tkDo, "DO expected");
      e->LoopExpr = ParseInstruction();
      e->TypeCheck();
      return e;
    }
    case tkRepeat: {
      tok_->Discard();
      auto* e = New<TRepeatExpr>(prog_, pos);
      e->LoopExpr = ParseBlockUntil({tkUntil}, nullptr);
      e->CondExpr = ParseExpr();
      e->TypeCheck();
      return e;
    }
    case tkTry:
      return ParseTry();
    case tkRaise: {
      tok_->Discard();
      if (!Peek(tkName) && !Peek(tkInherited)) Error("Constructor expected");
      TExpr* e = ParseName(false);
      if (!dynamic_cast<TConstructorStaticExpr*>(e) && !dynamic_cast<TConstructorVirtualExpr*>(e))
        Error("Constructor expected");
      auto* r = New<TRaiseExpr>(prog_, pos, e);
      r->TypeCheck();
      return r;
    }
    case tkBreak:
      tok_->Discard();
      return New<TBreakExpr>(prog_, pos);
    case tkExit:
      tok_->Discard();
      return New<TExitExpr>(prog_, pos);
    case tkContinue:
      tok_->Discard();
      return New<TContinueExpr>(prog_, pos);
    case tkName:
    case tkInherited: {
      TExpr* e = ParseName(true);
      if (Peek(tkAssign)) {
        auto* target = dynamic_cast<TDataExpr*>(e);
        if (!target || !target->IsWritable) Error("Can't assign a value to the left-side argument!");
        tok_->Discard();
        return ParseAssign(target);
      }
      if (dynamic_cast<TFuncExpr*>(e) || dynamic_cast<TAssignExpr*>(e) || dynamic_cast<TConnectorCallExpr*>(e) ||
          dynamic_cast<TConnectorWriteExpr*>(e) || dynamic_cast<TStringArraySetExpr*>(e))
        return e;
      Error("Invalid Instruction - function or assignment expected");
    }
    case tkSwitch:
      return ParseSwitch();
    default:
      return New<TNullExpr>(prog_, pos);
  }
}

TExpr* TvsCompiler::ParseCase() {
  const TScriptPos pos = HotPos();
  tok_->Discard();
  TExpr* value = ParseExpr();
  Expect(tkOf, "OF expected");
  auto* e = New<TCaseExpr>(prog_, pos, value);
  while (!Accept(tkEnd)) {
    if (Accept(tkElse)) {
      e->ElseExpr = ParseBlockUntil({tkEnd}, nullptr);
      break;
    }
    std::vector<std::unique_ptr<TCaseCondition>> labels;
    do {
      if (!tok_->HasMore()) Error("Expression expected");
      TExpr* from = ParseExpr();
      if (Accept(tkDotDot)) {
        TExpr* to = ParseExpr();
        labels.push_back(std::make_unique<TRangeCaseCondition>(value, from, to));
      } else {
        labels.push_back(std::make_unique<TCompareCaseCondition>(value, from));
      }
    } while (Accept(tkComma));
    Expect(tkColon, "Colon \":\" expected");
    TExpr* statement = ParseInstruction();
    for (size_t i = 0; i < labels.size(); ++i) {
      labels[i]->TrueExpr = statement;
      labels[i]->OwnsTrueExpr = i == 0;
      labels[i]->TypeCheck(value->Typ);
      e->AddCondition(std::move(labels[i]));
    }
    if (!Peek(tkElse) && !Peek(tkEnd)) Expect(tkSemicolon, "\";\" expected.");
  }
  return e;
}

TExpr* TvsCompiler::ParseFor() {
  const TScriptPos pos = HotPos();
  tok_->Discard();
  if (!Peek(tkName)) Error("Variable expected");
  auto* var = dynamic_cast<TDataExpr*>(ParseName(false));
  if (!var || !var->IsWritable) Error("Variable expected");
  Expect(tkAssign, "\":=\" expected");
  auto* e = New<TForExpr>(prog_, pos);
  e->VarExpr = var;
  e->FromExpr = ParseExpr();
  if (Accept(tkTo))
    e->IsUpward = true;
  else if (Accept(tkDownto))
    e->IsUpward = false;
  else
    Error("TO or DOWNTO expected");
  e->ToExpr = ParseExpr();
  Expect(tkDo, "DO expected");
  e->DoExpr = ParseInstruction();
  e->TypeCheck();
  return e;
}

TExpr* TvsCompiler::ParseTry() {
  const TScriptPos pos = HotPos();
  tok_->Discard();
  TTokenKind endKind = tkNone;
  TBlockExpr* tryBlock = ParseBlockUntil({tkExcept, tkFinally}, &endKind);
  if (endKind == tkFinally) {
    auto* e = New<TFinallyExpr>(prog_, pos);
    e->TryExpr = tryBlock;
    e->HandlerExpr = ParseBlockUntil({tkEnd}, nullptr);
    return e;
  }
  auto* e = New<TExceptExpr>(prog_, pos);
  e->TryExpr = tryBlock;
  if (!Peek(tkOn)) {
    e->HandlerExpr = ParseBlockUntil({tkEnd}, nullptr);
    return e;
  }
  while (Peek(tkOn)) {
    const TScriptPos onPos = HotPos();
    tok_->Discard();
    const std::string name = ExpectName();
    Expect(tkColon, "Colon \":\" expected");
    const std::string className = ExpectName();
    TSymbol* cls = UnaliasType(FindSymbol(className));
    if (!cls) Error(Format("Class \"%s\" not found", className.c_str()));
    Expect(tkDo, "DO expected");
    auto* handler = New<TExceptDoExpr>(prog_, onPos);
    auto* var = new TDataSymbol(name, cls);
    handler->ExceptionVar = var;
    // The variable lives in a scope of the handler's own: a table's lookup
    // cache would let an earlier symbol of that name in the current table
    // (a variable, an outer handler's) hide it.
    handler->Table = std::make_unique<TSymbolTable>(prog_->Table, &prog_->AddrGenerator);
    handler->Table->AddSymbol(var);
    struct LeaveScope {
      TProgram* Prog;
      TSymbolTable* Saved;
      TSymbolTable* Scope;
      TDataSymbol* Var;
      ~LeaveScope() {
        Prog->Table = Saved;
        Scope->Remove(Var);  // the handler owns it
      }
    } leaveScope{prog_, prog_->Table, handler->Table.get(), var};
    prog_->Table = handler->Table.get();
    handler->VarExpr = MakeVarExpr(prog_, onPos, var);
    handler->DoBlockExpr = ParseInstruction();
    e->DoExprs.push_back(handler);
    if (!Peek(tkEnd) && !Peek(tkElse)) Expect(tkSemicolon, "\";\" expected.");
  }
  if (Accept(tkElse))
    e->ElseExpr = ParseBlockUntil({tkEnd}, nullptr);
  else
    Expect(tkEnd, "END expected");
  return e;
}

}  // namespace vindral
