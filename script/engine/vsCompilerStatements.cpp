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
  // ParseExpr and ParseFactor compare the same counter with a literal 600, so a change here has to
  // be made there too.
  static constexpr int kMaxNesting = 600;
  TvsCompiler* Compiler;
  explicit TCompilerNesting(TvsCompiler* ACompiler) : Compiler(ACompiler) {
    if (++Compiler->FNesting > kMaxNesting) {
      // A constructor that fails does not get its destructor run, so the increment is undone here.
      --Compiler->FNesting;
      Compiler->Error("Statement or expression nested too deeply");
    }
  }
  ~TCompilerNesting() { --Compiler->FNesting; }
};

// Reads to the end of the text. A `;` is required between statements but may be missing after the
// last one, and a null result from ParseTopLevel adds nothing to the block.
TBlockExpr* TvsCompiler::ParseStatementList() {
  TCompilerNesting Nesting(this);
  auto* Block = New<TBlockExpr>(FProg, FTok->DefaultPos());
  while (FTok->HasMore()) {
    if (TExpr* Statement = ParseTopLevel()) Block->AddStatement(Statement);
    if (!Accept(tkSemicolon) && FTok->HasMore()) Error("\";\" expected.");
  }
  return Block;
}

// Parses up to the first of EndKinds, consumes that token and reports it through EndKind if asked.
// Names declared inside go to the block's own table, whose parent is the table current on entry.
TBlockExpr* TvsCompiler::ParseBlockUntil(const std::vector<TTokenKind>& EndKinds, TTokenKind* EndKind) {
  TCompilerNesting Nesting(this);
  auto* Block = New<TBlockExpr>(FProg, HotPos());
  // Must come before FProg->Table is switched, since the current table becomes the parent. The
  // address generator is the program's, shared with the enclosing scope.
  Block->Table = std::make_unique<TSymbolTable>(FProg->Table, &FProg->AddrGenerator);
  // Puts the outer table back even when an error leaves the block halfway.
  struct RestoreTable {
    TProgram* Prog;
    TSymbolTable* Saved;
    ~RestoreTable() { Prog->Table = Saved; }
  } ARestore{FProg, FProg->Table};
  FProg->Table = Block->Table.get();
  const auto IsEnd = [&](TTokenKind K) { return std::find(EndKinds.begin(), EndKinds.end(), K) != EndKinds.end(); };
  for (;;) {
    if (!FTok->HasMore()) Error("End of block expected");
    const TTokenKind ACurrent = FTok->Current()->Kind;
    if (IsEnd(ACurrent)) {
      // Called for its effect on the current position, not for its answer, before the token is
      // dropped.
      Peek(ACurrent);
      if (EndKind) *EndKind = ACurrent;
      FTok->Discard();
      break;
    }
    if (TExpr* Statement = ParseDeclOrInstruction()) Block->AddStatement(Statement);
    if (!Accept(tkSemicolon)) {
      // Going round again reaches the check at the top, which reports the missing end of the block
      // instead of a missing `;`.
      if (!FTok->HasMore()) continue;
      // An end token may follow directly without `;`; it is left in place for the next round to
      // consume.
      if (!IsEnd(FTok->Current()->Kind)) Error("\";\" expected.");
    }
  }
  return Block;
}

// Parses one instruction, or a whole `begin` block as one. It returns null at the end of the text,
// so callers can receive an empty branch or body.
TExpr* TvsCompiler::ParseInstruction() {
  TCompilerNesting Nesting(this);
  if (Accept(tkBegin)) return ParseBlockUntil({tkEnd}, nullptr);
  if (!FTok->HasMore()) return nullptr;
  return ParseSimpleInstruction();
}

// A value without a type, such as a call of a procedure, is refused before any node is built.
TExpr* TvsCompiler::MakeAssign(TDataExpr* Target, TExpr* AValue, const TScriptPos& APos) {
  if (!AValue->Typ) ErrorAt(APos, "Assignment's right-side-argument has no returntype!");
  TAssignExpr* AAssign;
  // Values wider than one cell that come from a data expression are assigned by TAssignDataExpr;
  // single cells and computed values go through TAssignExpr.
  if (Target->Typ && Target->Typ->Size > 1 && dynamic_cast<TDataExpr*>(AValue))
    AAssign = New<TAssignDataExpr>(FProg, APos, Target, AValue);
  else
    AAssign = New<TAssignExpr>(FProg, APos, Target, AValue);
  AAssign->TypeCheck();
  return AAssign;
}

// Expects the `:=` to be consumed already. The position is saved first, because parsing the value
// moves it on.
TExpr* TvsCompiler::ParseAssign(TDataExpr* Target) {
  const TScriptPos APos = HotPos();
  TExpr* AValue = ParseExpr();
  return MakeAssign(Target, AValue, APos);
}

// Reads the current token without checking that there is one, so callers must test HasMore first,
// as ParseInstruction does.
TExpr* TvsCompiler::ParseSimpleInstruction() {
  const TScriptPos APos = HotPos();
  const TTokenKind AKind = FTok->Current()->Kind;
  switch (AKind) {
    case tkIf: {
      FTok->Discard();
      TExpr* Cond = ParseExpr();
      Expect(tkThen, "Then expected");
      TExpr* AThenExpr = ParseInstruction();
      // The inner instruction is parsed first and takes an `else` if it can, so in `if a then if b
      // then X else Y` the `else` belongs to `if b`.
      TExpr* AElseExpr = Accept(tkElse) ? ParseInstruction() : nullptr;
      auto* E = New<TIfExpr>(FProg, APos, Cond, AThenExpr, AElseExpr);
      E->TypeCheck();
      return E;
    }
    case tkCase:
      return ParseCase();
    case tkFor:
      return ParseFor();
    case tkWhile: {
      FTok->Discard();
      auto* E = New<TWhileExpr>(FProg, APos);
      E->CondExpr = ParseExpr();
      Expect(tkDo, "DO expected");
      E->LoopExpr = ParseInstruction();
      E->TypeCheck();
      return E;
    }
    case tkRepeat: {
      FTok->Discard();
      auto* E = New<TRepeatExpr>(FProg, APos);
      E->LoopExpr = ParseBlockUntil({tkUntil}, nullptr);
      // The body's scope has been left by now, so names declared inside the loop are not visible
      // in the condition.
      E->CondExpr = ParseExpr();
      E->TypeCheck();
      return E;
    }
    case tkTry:
      return ParseTry();
    case tkRaise: {
      FTok->Discard();
      if (!Peek(tkName) && !Peek(tkInherited)) Error("Constructor expected");
      TExpr* E = ParseName(false);
      // Only a constructor call may be raised; an exception object held in a variable is refused.
      if (!dynamic_cast<TConstructorStaticExpr*>(E) && !dynamic_cast<TConstructorVirtualExpr*>(E))
        Error("Constructor expected");
      auto* R = New<TRaiseExpr>(FProg, APos, E);
      R->TypeCheck();
      return R;
    }
    case tkBreak:
      FTok->Discard();
      return New<TBreakExpr>(FProg, APos);
    case tkExit:
      FTok->Discard();
      return New<TExitExpr>(FProg, APos);
    case tkContinue:
      FTok->Discard();
      return New<TContinueExpr>(FProg, APos);
    case tkName:
    case tkInherited: {
      // With IsWrite true, property, external variable, connector and string element writes come
      // back complete; a `:=` still standing here means a plain data target.
      TExpr* E = ParseName(true);
      if (Peek(tkAssign)) {
        auto* Target = dynamic_cast<TDataExpr*>(E);
        if (!Target || !Target->IsWritable) Error("Can't assign a value to the left-side argument!");
        FTok->Discard();
        return ParseAssign(Target);
      }
      // The expression must do something: calls and writes pass, while a lone variable such as
      // `x;` is rejected.
      if (dynamic_cast<TFuncExpr*>(E) || dynamic_cast<TAssignExpr*>(E) || dynamic_cast<TConnectorCallExpr*>(E) ||
          dynamic_cast<TConnectorWriteExpr*>(E) || dynamic_cast<TStringArraySetExpr*>(E))
        return E;
      Error("Invalid Instruction - function or assignment expected");
    }
    case tkSwitch:
      return ParseSwitch();
    default:
      // The empty statement consumes nothing; the caller then checks whether the token that
      // follows is allowed.
      return New<TNullExpr>(FProg, APos);
  }
}

TExpr* TvsCompiler::ParseCase() {
  const TScriptPos APos = HotPos();
  FTok->Discard();
  TExpr* AValue = ParseExpr();
  Expect(tkOf, "OF expected");
  // The one AValue node is shared by the case and by the conditions built below.
  auto* E = New<TCaseExpr>(FProg, APos, AValue);
  while (!Accept(tkEnd)) {
    if (Accept(tkElse)) {
      // This block consumes the closing `end` itself, so the loop must be left without looking for
      // another.
      E->ElseExpr = ParseBlockUntil({tkEnd}, nullptr);
      break;
    }
    std::vector<std::unique_ptr<TCaseCondition>> Labels;
    do {
      if (!FTok->HasMore()) Error("Expression expected");
      TExpr* From = ParseExpr();
      if (Accept(tkDotDot)) {
        TExpr* To = ParseExpr();
        Labels.push_back(std::make_unique<TRangeCaseCondition>(AValue, From, To));
      } else {
        Labels.push_back(std::make_unique<TCompareCaseCondition>(AValue, From));
      }
    } while (Accept(tkComma));
    Expect(tkColon, "Colon \":\" expected");
    TExpr* Statement = ParseInstruction();
    for (size_t I = 0; I < Labels.size(); ++I) {
      Labels[I]->TrueExpr = Statement;
      // Labels of one branch share its statement, and the first one owns it: `1, 3..5: X` gives
      // two conditions pointing at X, with the flag set for `1` and clear for `3..5`.
      Labels[I]->OwnsTrueExpr = I == 0;
      Labels[I]->TypeCheck(AValue->Typ);
      E->AddCondition(std::move(Labels[I]));
    }
    // The `;` may be left out after the last branch, before `else` or `end`.
    if (!Peek(tkElse) && !Peek(tkEnd)) Expect(tkSemicolon, "\";\" expected.");
  }
  return E;
}

TExpr* TvsCompiler::ParseFor() {
  const TScriptPos APos = HotPos();
  FTok->Discard();
  if (!Peek(tkName)) Error("Variable expected");
  // Parsed with IsWrite false so that the `:=` stays unread for the Expect below.
  auto* AVar = dynamic_cast<TDataExpr*>(ParseName(false));
  if (!AVar || !AVar->IsWritable) Error("Variable expected");
  Expect(tkAssign, "\":=\" expected");
  auto* E = New<TForExpr>(FProg, APos);
  E->VarExpr = AVar;
  E->FromExpr = ParseExpr();
  if (Accept(tkTo))
    E->IsUpward = true;
  else if (Accept(tkDownto))
    E->IsUpward = false;
  else
    Error("TO or DOWNTO expected");
  E->ToExpr = ParseExpr();
  Expect(tkDo, "DO expected");
  E->DoExpr = ParseInstruction();
  E->TypeCheck();
  return E;
}

TExpr* TvsCompiler::ParseTry() {
  const TScriptPos APos = HotPos();
  FTok->Discard();
  TTokenKind EndKind = tkNone;
  // Either keyword ends the protected block, and EndKind tells which kind of handler follows.
  TBlockExpr* TryBlock = ParseBlockUntil({tkExcept, tkFinally}, &EndKind);
  if (EndKind == tkFinally) {
    auto* E = New<TFinallyExpr>(FProg, APos);
    E->TryExpr = TryBlock;
    E->HandlerExpr = ParseBlockUntil({tkEnd}, nullptr);
    return E;
  }
  auto* E = New<TExceptExpr>(FProg, APos);
  E->TryExpr = TryBlock;
  // Without `on`, the whole rest up to `end` is one handler that names no exception class.
  if (!Peek(tkOn)) {
    E->HandlerExpr = ParseBlockUntil({tkEnd}, nullptr);
    return E;
  }
  while (Peek(tkOn)) {
    const TScriptPos OnPos = HotPos();
    FTok->Discard();
    const std::string AName = ExpectName();
    Expect(tkColon, "Colon \":\" expected");
    const std::string AClassName = ExpectName();
    TSymbol* Cls = UnaliasType(FindSymbol(AClassName));
    if (!Cls) Error(Format("Class \"%s\" not found", AClassName.c_str()));
    Expect(tkDo, "DO expected");
    auto* Handler = New<TExceptDoExpr>(FProg, OnPos);
    auto* AVar = new TDataSymbol(AName, Cls);
    Handler->ExceptionVar = AVar;
    // The variable lives in a scope of the handler's own: a table's lookup
    // cache would let an earlier symbol of that name in the current table
    // (a variable, an outer handler's) hide it.
    Handler->Table = std::make_unique<TSymbolTable>(FProg->Table, &FProg->AddrGenerator);
    Handler->Table->AddSymbol(AVar);
    // Runs at the end of each `on` clause and on errors. Taking the variable out of the table
    // leaves the handler as its single owner, so it is not deleted twice.
    struct LeaveScope {
      TProgram* Prog;
      TSymbolTable* Saved;
      TSymbolTable* Scope;
      TDataSymbol* Var;
      ~LeaveScope() {
        Prog->Table = Saved;
        Scope->Remove(Var);  // the handler owns it
      }
    } ALeaveScope{FProg, FProg->Table, Handler->Table.get(), AVar};
    FProg->Table = Handler->Table.get();
    Handler->VarExpr = MakeVarExpr(FProg, OnPos, AVar);
    Handler->DoBlockExpr = ParseInstruction();
    E->DoExprs.push_back(Handler);
    if (!Peek(tkEnd) && !Peek(tkElse)) Expect(tkSemicolon, "\";\" expected.");
  }
  // The `else` block consumes the closing `end`; without it the `end` has to be read here.
  if (Accept(tkElse))
    E->ElseExpr = ParseBlockUntil({tkEnd}, nullptr);
  else
    Expect(tkEnd, "END expected");
  return E;
}

}  // namespace vindral
