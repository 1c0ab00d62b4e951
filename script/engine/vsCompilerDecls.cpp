// Declarations: variables, constants, type names, records, arrays, routine
// headers with their parameters and forward declarations, routine bodies.

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsCompiler.h"
#include "script/engine/vsExprsArrays.h"
#include "script/engine/vsExprsOperators.h"
#include "script/engine/vsExprsProcedure.h"

namespace vindral {

TExpr* TvsCompiler::ParseTopLevel() {
  if (Accept(tkType)) {
    ParseTypeDecl();
    return nullptr;
  }
  TFuncKind kind;
  if (Accept(tkProcedure))
    kind = fkProcedure;
  else if (Accept(tkFunction))
    kind = fkFunction;
  else if (Accept(tkConstructor))
    kind = fkConstructor;
  else if (Accept(tkDestructor))
    kind = fkDestructor;
  else if (Accept(tkClass)) {
    if (Accept(tkProcedure))
      kind = fkProcedure;
    else if (Accept(tkFunction))
      kind = fkFunction;
    else
      Error("PROCEDURE or FUNCTION expected");
    ParseRoutineBody(ParseRoutineHeader(kind, true));
    return nullptr;
  } else {
    return ParseDeclOrInstruction();
  }
  ParseRoutineBody(ParseRoutineHeader(kind, false));
  return nullptr;
}

TExpr* TvsCompiler::ParseDeclOrInstruction() {
  if (Accept(tkVar)) return ParseVarDecl();
  if (Accept(tkConst)) {
    ParseConstDecl();
    return nullptr;
  }
  return ParseInstruction();
}

std::vector<std::string> TvsCompiler::ParseNameList() {
  std::vector<std::string> names;
  names.push_back(ExpectName());
  while (Accept(tkComma)) names.push_back(ExpectName());
  return names;
}

void TvsCompiler::CheckNewName(const std::string& name) {
  if (prog_->Table->FindLocal(name)) Error(Format("Name \"%s\" already exists", name.c_str()));
  if (auto* proc = dynamic_cast<TProcedure*>(prog_); proc && proc->Func && proc->Func->Params->FindLocal(name))
    Error(Format("Name \"%s\" already exists", name.c_str()));
}

void TvsCompiler::AppendDefaultInit(TDataSymbol* sym, const TScriptPos& pos) {
  TDataExpr* var = MakeVarExpr(prog_, pos, sym);
  if (dynamic_cast<TArraySymbol*>(sym->Typ)) {
    prog_->InitExpr->AddStatement(New<TInitDataExpr>(prog_, pos, var));
    return;
  }
  TRef<TCellStore> cells(new TCellStore(size_t(std::max(1, sym->Typ->Size))));
  sym->Typ->InitData(cells->Data, 0);
  auto* value = New<TConstExpr>(prog_, pos, sym->Typ, cells);
  TAssignExpr* assign = sym->Typ->Size > 1 ? New<TAssignDataExpr>(prog_, pos, var, value)
                                           : New<TAssignExpr>(prog_, pos, var, value);
  prog_->InitExpr->AddStatement(assign);
}

TExpr* TvsCompiler::ParseVarDecl() {
  const std::vector<std::string> names = ParseNameList();
  if (!Peek(tkColon)) Error("Colon \":\" expected");
  const TScriptPos pos = HotPos();
  tok_->Discard();
  TSymbol* typ = ParseType("");
  std::vector<TDataSymbol*> syms;
  for (const std::string& name : names) {
    CheckNewName(name);
    auto* sym = new TDataSymbol(name, typ);
    prog_->Table->AddSymbol(sym);
    syms.push_back(sym);
  }
  if (names.size() == 1 && Accept(tkEqual)) {
    TExpr* value = ParseExpr();
    return MakeAssign(MakeVarExpr(prog_, pos, syms[0]), value, pos);
  }
  for (TDataSymbol* sym : syms) AppendDefaultInit(sym, pos);
  return nullptr;
}

void TvsCompiler::ParseConstDecl() {
  const std::string name = ExpectName();
  CheckNewName(name);
  TSymbol* typ = nullptr;
  if (Accept(tkColon)) typ = ParseType("");
  Expect(tkEqual, "\"=\" expected");
  TExpr* expr = ParseExpr()->Optimize();
  if (typ == prog_->TypFloat && expr->Typ == prog_->TypInteger) expr = WrapIntegerAsFloat(prog_, expr);
  auto* value = dynamic_cast<TConstExpr*>(expr);
  if (!value) Error("Constant value expected");
  if (typ) {
    if (!typ->IsCompatible(value->Typ))
      Error(Format("Incompatible types: Cannot assign \"%s\" to \"%s\"", TypeCaption(value->Typ).c_str(),
                   TypeCaption(typ).c_str()));
  } else {
    typ = value->Typ;
  }
  TData data = value->Data->Data;
  if (value->Offset > 0 && typ) data = TData(data.begin() + value->Offset, data.begin() + value->Offset + typ->Size);
  prog_->Table->AddSymbol(new TConstSymbol(name, typ, std::move(data)));
}

void TvsCompiler::ParseTypeDecl() {
  const std::string name = ExpectName();
  Expect(tkEqual, "\"=\" expected");
  TSymbol* existing = FindSymbol(name);
  classAddedEarly_ = false;
  TSymbol* typ = ParseType(name);
  if (typ == existing || classAddedEarly_) {
    classAddedEarly_ = false;
    return;
  }
  try {
    CheckNewName(name);
  } catch (...) {
    prog_->Table->AddToOwnedList(typ);
    throw;
  }
  prog_->Table->AddSymbol(typ);
}

TSymbol* TvsCompiler::ParseType(const std::string& typeName) {
  if (Accept(tkRecord)) return ParseRecordType(typeName);
  if (Accept(tkArray)) return ParseArrayType(typeName);
  if (Accept(tkClass)) return ParseClassType(typeName);
  const std::string name = ExpectName("Type expected");
  TSymbol* sym = FindSymbol(name);
  std::string shown = name;
  if (auto* unit = dynamic_cast<TUnitSymbol*>(sym)) {
    Expect(tkDot, "Dot \".\" expected");
    shown = ExpectName();
    sym = unit->Table->FindLocal(shown);
  }
  if (!sym) Error(Format("Type \"%s\" not found", shown.c_str()));
  if (!sym->IsType()) Error(Format("%s is not a Type!", shown.c_str()));
  TSymbol* typ = UnaliasType(sym);
  if (!typeName.empty()) return new TAliasSymbol(typeName, typ);
  return typ;
}

TSymbol* TvsCompiler::ParseRecordType(const std::string& typeName) {
  auto rec = std::make_unique<TRecordSymbol>(typeName);
  if (!Accept(tkEnd)) {
    for (;;) {
      const std::vector<std::string> names = ParseNameList();
      Expect(tkColon, "Colon \":\" expected");
      TSymbol* typ = ParseType("");
      for (const std::string& name : names) {
        if (rec->Members->FindLocal(name)) msgs_->AddSyntaxError(HotPos(), Format("Name \"%s\" already exists", name.c_str()));
        auto* member = new TMemberSymbol(name, typ);
        rec->AddMember(member);
      }
      if (rec->Size > prog_->Stack->MaxSize) Error(Format("Maximal data size exceeded (%d Variants)", prog_->Stack->MaxSize));
      if (Accept(tkSemicolon)) {
        if (Accept(tkEnd)) break;
        continue;
      }
      if (Accept(tkEnd)) break;
      Error("END expected");
    }
  }
  TSymbol* result = rec.release();
  if (typeName.empty()) prog_->Table->AddToOwnedList(result);
  return result;
}

TSymbol* TvsCompiler::ParseArrayType(const std::string& typeName) {
  std::vector<std::pair<int, int>> bounds;
  if (Accept(tkOpenBracket)) {
    const auto bound = [this](int& value, TScriptPos& pos) {
      TExpr* e = ParseExpr()->Optimize();
      pos = e->Pos;
      auto* c = dynamic_cast<TConstExpr*>(e);
      if (!c) ErrorAt(e->Pos, "Bound isn't a constant expression");
      if (c->Typ != prog_->TypInteger) ErrorAt(e->Pos, "Bound isn't of type integer");
      value = c->EvalAsInteger();
    };
    do {
      int low, high;
      TScriptPos lowPos, highPos;
      bound(low, lowPos);
      Expect(tkDotDot, "\"..\" expected");
      bound(high, highPos);
      if (high < low) ErrorAt(lowPos, "Lower bound is bigger than upper bound!");
      bounds.emplace_back(low, high);
    } while (Accept(tkComma));
    Expect(tkCloseBracket, "\"]\" expected");
  }
  Expect(tkOf, "OF expected");
  TSymbol* element = ParseType("");
  if (bounds.empty()) {
    TSymbol* dyn = new TDynamicArraySymbol(typeName, element);
    if (typeName.empty()) prog_->Table->AddToOwnedList(dyn);
    return dyn;
  }
  TSymbol* typ = element;
  for (size_t i = bounds.size(); i-- > 0;) {
    const long long cells = ((long long)bounds[i].second - bounds[i].first + 1) * (long long)typ->Size + 3;
    if (cells > prog_->Stack->MaxSize) Error(Format("Maximal data size exceeded (%d Variants)", prog_->Stack->MaxSize));
    auto* arr = new TArraySymbol(i == 0 ? typeName : std::string(), bounds[i].first, bounds[i].second, typ);
    if (i != 0 || typeName.empty()) prog_->Table->AddToOwnedList(arr);
    typ = arr;
  }
  return typ;
}

void TvsCompiler::ParseParams(TFuncSymbol* func, TTokenKind open, TTokenKind close, const char* closeMessage) {
  if (!Accept(open)) return;
  if (Accept(close)) return;
  do {
    const bool isVar = Accept(tkVar);
    const bool isConst = !isVar && Accept(tkConst);
    const std::vector<std::string> names = ParseNameList();
    Expect(tkColon, "Colon \":\" expected");
    TSymbol* typ = ParseType("");
    for (const std::string& name : names) {
      if (func->Params->FindLocal(name)) Error(Format("Name \"%s\" already exists", name.c_str()));
      if (isVar || isConst)
        func->AddParam(new TVarParamSymbol(name, typ, isVar));
      else
        func->AddParam(new TParamSymbol(name, typ));
    }
  } while (Accept(tkSemicolon));
  Expect(close, closeMessage);
}

TFuncSymbol* TvsCompiler::ParseRoutineHeader(TFuncKind kind, bool isClassMethod) {
  const std::string name = ExpectName();
  const TScriptPos namePos = HotPos();
  TSymbol* sym = FindSymbol(name);
  if (auto* cls = dynamic_cast<TClassSymbol*>(sym)) return ParseMethodImplHeader(cls, kind, isClassMethod);
  if (isClassMethod || kind == fkConstructor || kind == fkDestructor) Error("Class name expected");
  const int level = prog_->GetLevel() + 1;
  // A forward declaration of another routine level is not this one's: its
  // body would address the variables of the wrong frames.
  TFuncSymbol* declared = nullptr;
  if (auto* f = dynamic_cast<TFuncSymbol*>(sym); f && f->IsForwarded && !f->IsMethod() && f->AddrGenerator.Level == level)
    declared = f;
  if (!declared) CheckNewName(name);
  prog_->Stack->NextLevel(prog_->GetLevel());
  auto func = std::make_unique<TFuncSymbol>(name, kind, level);
  ParseParams(func.get());
  if (kind == fkFunction) {
    Expect(tkColon, "Function type expected");
    func->SetType(ParseType(""));
  }
  if (declared) CompareRoutineHeaders(declared, func.get(), true);
  if (!Peek(tkSemicolon)) Error("\";\" expected.");
  if (!declared && tok_->PeekAfter(tkForward)) {
    tok_->Discard();
    Accept(tkForward);
    func->IsForwarded = true;
    forwards_.push_back({func.get(), namePos});
  } else {
    tok_->Discard();
  }
  if (declared) {
    declared->IsForwarded = false;
    return declared;
  }
  TFuncSymbol* result = func.release();
  prog_->Table->AddSymbol(result);
  return result;
}

void TvsCompiler::ParseRoutineBody(TFuncSymbol* routine) {
  if (routine->IsForwarded) return;
  auto proc = std::make_shared<TProcedure>(prog_, routine->AddrGenerator.Level);
  proc->AssignFuncSym(routine);
  routine->Executable = proc;
  TProgram* saved = prog_;
  struct Restore {
    TProgram*& Prog;
    TProgram* Saved;
    ~Restore() { Prog = Saved; }
  } restore{prog_, saved};
  prog_ = proc.get();

  if (Accept(tkVar)) {
    while (!Peek(tkBegin)) {
      const std::vector<std::string> names = ParseNameList();
      if (!Peek(tkColon)) Error("Colon \":\" expected");
      const TScriptPos pos = HotPos();
      tok_->Discard();
      TSymbol* typ = ParseType("");
      Expect(tkSemicolon, "\";\" expected.");
      for (const std::string& name : names) {
        CheckNewName(name);
        auto* sym = new TDataSymbol(name, typ);
        prog_->Table->AddSymbol(sym);
        AppendDefaultInit(sym, pos);
      }
    }
  }
  Expect(tkBegin, "BEGIN expected");
  auto* block = New<TBlockExpr>(prog_, HotPos());
  proc->Expr = block;
  while (!Accept(tkEnd)) {
    if (!tok_->HasMore()) Error("End of block expected");
    if (TExpr* statement = ParseTopLevel()) block->AddStatement(statement);
    if (!Accept(tkSemicolon) && !Peek(tkEnd)) {
      if (!tok_->HasMore()) Error("End of block expected");
      Error("\";\" expected.");
    }
  }
  if (Optimizing()) proc->Expr = block->Optimize();
}

void TvsCompiler::CompareRoutineHeaders(TFuncSymbol* declared, TFuncSymbol* implemented, bool checkParams) {
  if (declared->Kind != implemented->Kind) {
    static const char* const messages[] = {"Declaration should be FUNCTION!", "Declaration should be PROCEDURE!",
                                           "Declaration should be CONSTRUCTOR!", "Declaration should be DESTRUCTOR!"};
    Error(messages[declared->Kind]);
  }
  if (!checkParams) return;
  if (declared->Typ && (!implemented->Typ || !declared->Typ->IsCompatible(implemented->Typ)))
    msgs_->AddSyntaxError(HotPos(), Format("Result type should be \"%s\"", TypeCaption(declared->Typ).c_str()));
  const int count = declared->ParamCount();
  if (count != implemented->ParamCount()) {
    msgs_->AddSyntaxError(HotPos(), Format("Expected %d parameters (instead of %d)", count, implemented->ParamCount()));
    return;
  }
  for (int i = 0; i < count; ++i) {
    TParamSymbol* d = declared->Param(i);
    TParamSymbol* m = implemented->Param(i);
    if (!SameText(d->Name, m->Name))
      msgs_->AddSyntaxError(HotPos(), Format("Parameter %d - Name \"%s\" expected", i, d->Name.c_str()));
    if (!d->Typ || !m->Typ || !d->Typ->IsCompatible(m->Typ))
      msgs_->AddSyntaxError(HotPos(), Format("Parameter %d - Type \"%s\" expected (instead of \"%s\")", i,
                                             TypeCaption(d->Typ).c_str(), TypeCaption(m->Typ).c_str()));
    const bool dRef = dynamic_cast<TVarParamSymbol*>(d) != nullptr;
    const bool mRef = dynamic_cast<TVarParamSymbol*>(m) != nullptr;
    if (dRef && !mRef) msgs_->AddSyntaxError(HotPos(), Format("Parameter %d - Var-parameter expected", i));
    if (!dRef && mRef) msgs_->AddSyntaxError(HotPos(), Format("Parameter %d - Value-parameter expected", i));
  }
}

}  // namespace vindral
