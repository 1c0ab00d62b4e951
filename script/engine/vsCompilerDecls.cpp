// Declarations: variables, constants, type names, records, arrays, routine
// headers with their parameters and forward declarations, routine bodies.

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsCompiler.h"
#include "script/engine/vsExprsArrays.h"
#include "script/engine/vsExprsOperators.h"
#include "script/engine/vsExprsProcedure.h"

namespace vindral {

// Parses one item of a routine body, which may be a declaration or a statement. A null result
// means the item was fully handled as a declaration and leaves no code at this spot;
// ParseRoutineBody skips nulls when it fills its block. Since that loop calls back into this
// method, types and further routines may be declared between statements, to any nesting that
// ParseRoutineBody accepts.
TExpr* TvsCompiler::ParseTopLevel() {
  if (Accept(tkType)) {
    ParseTypeDecl();
    return nullptr;
  }
  TFuncKind AKind;
  if (Accept(tkProcedure))
    AKind = fkProcedure;
  else if (Accept(tkFunction))
    AKind = fkFunction;
  else if (Accept(tkConstructor))
    AKind = fkConstructor;
  else if (Accept(tkDestructor))
    AKind = fkDestructor;
  else if (Accept(tkClass)) {
    // After CLASS a procedure or function must follow. The true passed with the header makes
    // ParseRoutineHeader insist on a class name, so a class routine can't be declared as a plain
    // one.
    if (Accept(tkProcedure))
      AKind = fkProcedure;
    else if (Accept(tkFunction))
      AKind = fkFunction;
    else
      Error("PROCEDURE or FUNCTION expected");
    ParseRoutineBody(ParseRoutineHeader(AKind, true));
    return nullptr;
  } else {
    return ParseDeclOrInstruction();
  }
  ParseRoutineBody(ParseRoutineHeader(AKind, false));
  return nullptr;
}

// A variable with an initial value comes back as an assignment that runs where it is written,
// while constants give no code.
TExpr* TvsCompiler::ParseDeclOrInstruction() {
  if (Accept(tkVar)) return ParseVarDecl();
  if (Accept(tkConst)) {
    ParseConstDecl();
    return nullptr;
  }
  return ParseInstruction();
}

std::vector<std::string> TvsCompiler::ParseNameList() {
  std::vector<std::string> Names;
  Names.push_back(ExpectName());
  while (Accept(tkComma)) Names.push_back(ExpectName());
  return Names;
}

// Looks in the current table alone, so a local name may hide one from an outer scope. Parameters
// live in a table of their own, hence the second lookup: without it a local variable could take
// the name of a parameter of the same routine.
void TvsCompiler::CheckNewName(const std::string& AName) {
  if (FProg->Table->FindLocal(AName)) Error(Format("Name \"%s\" already exists", AName.c_str()));
  if (auto* AProc = dynamic_cast<TProcedure*>(FProg); AProc && AProc->Func && AProc->Func->Params->FindLocal(AName))
    Error(Format("Name \"%s\" already exists", AName.c_str()));
}

// Queues the code that gives a variable its type's default value. It goes to InitExpr of the
// current program or procedure, not into the statement being parsed.
void TvsCompiler::AppendDefaultInit(TDataSymbol* Sym, const TScriptPos& APos) {
  TDataExpr* AVar = MakeVarExpr(FProg, APos, Sym);
  // Arrays are initialised by a dedicated expression, which avoids building a constant as large as
  // the whole array.
  if (SymCast<TArraySymbol>(Sym->Typ)) {
    FProg->InitExpr->AddStatement(New<TInitDataExpr>(FProg, APos, AVar));
    return;
  }
  // The default is laid out once in a constant store, at least one cell long even for a type of
  // size 0. A three-cell record gets three cells and a TAssignDataExpr; a one-cell type gets a
  // plain TAssignExpr.
  TRef<TCellStore> ACells(new TCellStore(size_t(std::max(1, Sym->Typ->Size))));
  Sym->Typ->InitData(ACells->Data, 0);
  auto* AValue = New<TConstExpr>(FProg, APos, Sym->Typ, ACells);
  TAssignExpr* AAssign = Sym->Typ->Size > 1 ? New<TAssignDataExpr>(FProg, APos, AVar, AValue)
                                            : New<TAssignExpr>(FProg, APos, AVar, AValue);
  FProg->InitExpr->AddStatement(AAssign);
}

// Handles VAR inside a body, such as "var a, b: Integer". The symbols are in the table before an
// initial value is parsed.
TExpr* TvsCompiler::ParseVarDecl() {
  const std::vector<std::string> Names = ParseNameList();
  // The colon is peeked at and dropped later so that its position can be taken first; the
  // initialising code carries that position.
  if (!Peek(tkColon)) Error("Colon \":\" expected");
  const TScriptPos APos = HotPos();
  FTok->Discard();
  TSymbol* ATyp = ParseType("");
  std::vector<TDataSymbol*> Syms;
  for (const std::string& AName : Names) {
    // Checked one name at a time, after the previous one was added, so "var a, a: Integer" is
    // refused too.
    CheckNewName(AName);
    auto* Sym = new TDataSymbol(AName, ATyp);
    FProg->Table->AddSymbol(Sym);
    Syms.push_back(Sym);
  }
  // An initial value is accepted for a single name. After "var a, b: Integer" an "=" stays unread,
  // and the caller then fails for want of a semicolon.
  if (Names.size() == 1 && Accept(tkEqual)) {
    TExpr* AValue = ParseExpr();
    return MakeAssign(MakeVarExpr(FProg, APos, Syms[0]), AValue, APos);
  }
  for (TDataSymbol* Sym : Syms) AppendDefaultInit(Sym, APos);
  return nullptr;
}

void TvsCompiler::ParseConstDecl() {
  const std::string AName = ExpectName();
  CheckNewName(AName);
  TSymbol* ATyp = nullptr;
  if (Accept(tkColon)) ATyp = ParseType("");
  Expect(tkEqual, "\"=\" expected");
  // Folding is requested here whatever the compiler options say, because "2 + 3" has to become one
  // constant expression to pass the cast below.
  TExpr* AExpr = ParseExpr()->Optimize();
  // Lets "const X: Float = 1" through: the integer is wrapped before the constant test and the
  // type check see it.
  if (ATyp == FProg->TypFloat && AExpr->Typ == FProg->TypInteger) AExpr = WrapIntegerAsFloat(FProg, AExpr);
  auto* AValue = dynamic_cast<TConstExpr*>(AExpr);
  if (!AValue) Error("Constant value expected");
  if (ATyp) {
    if (!ATyp->IsCompatible(AValue->Typ))
      Error(Format("Incompatible types: Cannot assign \"%s\" to \"%s\"", TypeCaption(AValue->Typ).c_str(),
                   TypeCaption(ATyp).c_str()));
  } else {
    ATyp = AValue->Typ;
  }
  // The value may be a part of a larger constant store. With Offset 4 and a type of size 2, cells
  // 4 and 5 are copied; with Offset 0 the store's data is taken as it is.
  TData AData = AValue->Data->Data;
  if (AValue->Offset > 0 && ATyp)
    AData = TData(AData.begin() + AValue->Offset, AData.begin() + AValue->Offset + ATyp->Size);
  FProg->Table->AddSymbol(new TConstSymbol(AName, ATyp, std::move(AData)));
}

void TvsCompiler::ParseTypeDecl() {
  const std::string AName = ExpectName();
  Expect(tkEqual, "\"=\" expected");
  // Looked up before ParseType runs, so that a result equal to it can be recognised as a symbol
  // that already exists and must not be added again.
  TSymbol* Existing = FindSymbol(AName);
  FClassAddedEarly = false;
  TSymbol* ATyp = ParseType(AName);
  if (ATyp == Existing || FClassAddedEarly) {
    FClassAddedEarly = false;
    return;
  }
  // Until AddSymbol succeeds no table owns the new type. On a name clash it is handed to the owned
  // list before the error goes on, otherwise it would leak.
  try {
    CheckNewName(AName);
  } catch (...) {
    FProg->Table->AddToOwnedList(ATyp);
    throw;
  }
  FProg->Table->AddSymbol(ATyp);
}

// An empty ATypeName asks for a type used in place, whose symbol already has an owner when it is
// returned. With a name, a new record, array or alias is returned unowned, and ParseTypeDecl must
// add it to a table.
TSymbol* TvsCompiler::ParseType(const std::string& ATypeName) {
  if (Accept(tkRecord)) return ParseRecordType(ATypeName);
  if (Accept(tkArray)) return ParseArrayType(ATypeName);
  if (Accept(tkClass)) return ParseClassType(ATypeName);
  const std::string AName = ExpectName("Type expected");
  TSymbol* Sym = FindSymbol(AName);
  std::string Shown = AName;
  // In "Unit.Type" the second name is searched in that unit's table alone, and error messages then
  // show the second name.
  if (auto* AUnit = SymCast<TUnitSymbol>(Sym)) {
    Expect(tkDot, "Dot \".\" expected");
    Shown = ExpectName();
    Sym = AUnit->Table->FindLocal(Shown);
  }
  if (!Sym) Error(Format("Type \"%s\" not found", Shown.c_str()));
  if (!Sym->IsType()) Error(Format("%s is not a Type!", Shown.c_str()));
  // Aliases are resolved first, so an alias of an alias refers straight to the underlying type.
  TSymbol* ATyp = UnaliasType(Sym);
  if (!ATypeName.empty()) return new TAliasSymbol(ATypeName, ATyp);
  return ATyp;
}

// The unique_ptr frees a half-built record if an error is thrown midway. The semicolon before END
// is optional, and "record end" is accepted.
TSymbol* TvsCompiler::ParseRecordType(const std::string& ATypeName) {
  auto ARec = std::make_unique<TRecordSymbol>(ATypeName);
  if (!Accept(tkEnd)) {
    for (;;) {
      const std::vector<std::string> Names = ParseNameList();
      Expect(tkColon, "Colon \":\" expected");
      TSymbol* ATyp = ParseType("");
      for (const std::string& AName : Names) {
        // A duplicate field is reported without stopping, so parsing goes on and later errors can
        // be found in the same pass.
        if (ARec->Members->FindLocal(AName))
          FMsgs->AddSyntaxError(HotPos(), Format("Name \"%s\" already exists", AName.c_str()));
        auto* AMember = new TMemberSymbol(AName, ATyp);
        ARec->AddMember(AMember);
      }
      // Tested after each group of fields, so an oversized record is refused before more is added
      // to it.
      if (ARec->Size > FProg->Stack->MaxSize)
        Error(Format("Maximal data size exceeded (%d Variants)", FProg->Stack->MaxSize));
      if (Accept(tkSemicolon)) {
        if (Accept(tkEnd)) break;
        continue;
      }
      if (Accept(tkEnd)) break;
      Error("END expected");
    }
  }
  TSymbol* AResult = ARec.release();
  if (ATypeName.empty()) FProg->Table->AddToOwnedList(AResult);
  return AResult;
}

// Without brackets the result is a dynamic array. Otherwise each "low..high" pair makes one static
// array, and several pairs make arrays of arrays.
TSymbol* TvsCompiler::ParseArrayType(const std::string& ATypeName) {
  std::vector<std::pair<int, int>> Bounds;
  if (Accept(tkOpenBracket)) {
    // Reads one bound, which must fold to an integer constant. The position is handed back so that
    // a reversed range can be reported at its lower bound.
    const auto Bound = [this](int& AValue, TScriptPos& APos) {
      TExpr* E = ParseExpr()->Optimize();
      APos = E->Pos;
      auto* C = dynamic_cast<TConstExpr*>(E);
      if (!C) ErrorAt(E->Pos, "Bound isn't a constant expression");
      if (C->Typ != FProg->TypInteger) ErrorAt(E->Pos, "Bound isn't of type integer");
      AValue = C->EvalAsInteger();
    };
    do {
      int Low, High;
      TScriptPos LowPos, HighPos;
      Bound(Low, LowPos);
      Expect(tkDotDot, "\"..\" expected");
      Bound(High, HighPos);
      if (High < Low) ErrorAt(LowPos, "Lower bound is bigger than upper bound!");
      Bounds.emplace_back(Low, High);
    } while (Accept(tkComma));
    Expect(tkCloseBracket, "\"]\" expected");
  }
  Expect(tkOf, "OF expected");
  TSymbol* AElement = ParseType("");
  if (Bounds.empty()) {
    TSymbol* Dyn = new TDynamicArraySymbol(ATypeName, AElement);
    if (ATypeName.empty()) FProg->Table->AddToOwnedList(Dyn);
    return Dyn;
  }
  TSymbol* ATyp = AElement;
  // Built from the last dimension outwards: "array[0..1, 0..2] of T" first makes 0..2 of T, then
  // 0..1 of that. The outermost array alone takes the type name and is left to the caller; inner
  // ones go to the owned list.
  for (size_t I = Bounds.size(); I-- > 0;) {
    // Computed in long long because the bounds can span more than an int holds. For 0..2 with
    // one-cell elements it gives 3 * 1 + 3 = 6, which is compared with MaxSize.
    const long long ACells = ((long long)Bounds[I].second - Bounds[I].first + 1) * (long long)ATyp->Size + 3;
    if (ACells > FProg->Stack->MaxSize)
      Error(Format("Maximal data size exceeded (%d Variants)", FProg->Stack->MaxSize));
    auto* Arr = new TArraySymbol(I == 0 ? ATypeName : std::string(), Bounds[I].first, Bounds[I].second, ATyp);
    if (I != 0 || ATypeName.empty()) FProg->Table->AddToOwnedList(Arr);
    ATyp = Arr;
  }
  return ATyp;
}

// A missing opening token and an empty pair both mean no parameters. VAR or CONST covers the whole
// name group up to the semicolon, so in "var a, b: Integer; c: Integer" c is a value parameter.
void TvsCompiler::ParseParams(TFuncSymbol* AFunc, TTokenKind Open, TTokenKind Close, const char* CloseMessage) {
  if (!Accept(Open)) return;
  if (Accept(Close)) return;
  do {
    const bool IsVar = Accept(tkVar);
    const bool IsConst = !IsVar && Accept(tkConst);
    const std::vector<std::string> Names = ParseNameList();
    Expect(tkColon, "Colon \":\" expected");
    TSymbol* ATyp = ParseType("");
    for (const std::string& AName : Names) {
      if (AFunc->Params->FindLocal(AName)) Error(Format("Name \"%s\" already exists", AName.c_str()));
      // VAR and CONST share one symbol class and differ in the flag passed last.
      if (IsVar || IsConst)
        AFunc->AddParam(new TVarParamSymbol(AName, ATyp, IsVar));
      else
        AFunc->AddParam(new TParamSymbol(AName, ATyp));
    }
  } while (Accept(tkSemicolon));
  Expect(Close, CloseMessage);
}

// Returns the symbol whose body comes next. For a routine declared forward that is the earlier
// symbol; the header parsed now serves for comparison and is then dropped, so calls already
// compiled keep a valid target.
TFuncSymbol* TvsCompiler::ParseRoutineHeader(TFuncKind AKind, bool AIsClassMethod) {
  const std::string AName = ExpectName();
  const TScriptPos NamePos = HotPos();
  TSymbol* Sym = FindSymbol(AName);
  if (auto* Cls = SymCast<TClassSymbol>(Sym)) return ParseMethodImplHeader(Cls, AKind, AIsClassMethod);
  if (AIsClassMethod || AKind == fkConstructor || AKind == fkDestructor) Error("Class name expected");
  const int ALevel = FProg->GetLevel() + 1;
  // A forward declaration of another routine level is not this one's: its
  // body would address the variables of the wrong frames.
  TFuncSymbol* Declared = nullptr;
  if (auto* F = SymCast<TFuncSymbol>(Sym); F && F->IsForwarded && !F->IsMethod() && F->AddrGenerator.Level == ALevel)
    Declared = F;
  if (!Declared) CheckNewName(AName);
  FProg->Stack->NextLevel(FProg->GetLevel());
  auto AFunc = std::make_unique<TFuncSymbol>(AName, AKind, ALevel);
  ParseParams(AFunc.get());
  if (AKind == fkFunction) {
    Expect(tkColon, "Function type expected");
    AFunc->SetType(ParseType(""));
  }
  if (Declared) CompareRoutineHeaders(Declared, AFunc.get(), true);
  if (!Peek(tkSemicolon)) Error("\";\" expected.");
  // The semicolon is consumed in both branches, but FORWARD must directly follow it. The semicolon
  // after FORWARD is left for the caller. A routine already declared forward can't be declared so
  // again.
  if (!Declared && FTok->PeekAfter(tkForward)) {
    FTok->Discard();
    Accept(tkForward);
    AFunc->IsForwarded = true;
    FForwards.push_back({AFunc.get(), NamePos});
  } else {
    FTok->Discard();
  }
  if (Declared) {
    // Clearing the flag lets ParseRoutineBody compile the body, and makes a third header of the
    // same name fail in CheckNewName.
    Declared->IsForwarded = false;
    return Declared;
  }
  TFuncSymbol* AResult = AFunc.release();
  // Added before the body is parsed, so the routine can call itself.
  FProg->Table->AddSymbol(AResult);
  return AResult;
}

// Compiles the body into a new TProcedure, with FProg pointing to it meanwhile so that names,
// types and initialisers land in the routine's own scope.
void TvsCompiler::ParseRoutineBody(TFuncSymbol* ARoutine) {
  if (ARoutine->IsForwarded) return;
  auto AProc = std::make_shared<TProcedure>(FProg, ARoutine->AddrGenerator.Level);
  AProc->AssignFuncSym(ARoutine);
  ARoutine->Executable = AProc;
  TProgram* ASaved = FProg;
  // Restores FProg on leaving by any path, including an exception. Nested routines rely on this to
  // return to the enclosing one.
  struct Restore {
    TProgram*& Prog;
    TProgram* Saved;
    ~Restore() { Prog = Saved; }
  } ARestore{FProg, ASaved};
  FProg = AProc.get();
  // Names are looked up through a bounded chain of scopes: a routine nested
  // deeper than that chain reaches is refused here, where it is declared,
  // rather than every name in it being unknown. Blocks within the routine
  // take their share of the chain as well.
  {
    constexpr int kMaxRoutineScopes = 600;
    int AScopes = 0;
    // Follows the last parent of each table and stops at 601, so a chain of 600 scopes passes and
    // a longer one isn't walked to its end.
    for (const TSymbolTable* T = FProg->Table; T && AScopes <= kMaxRoutineScopes;
         T = T->Parents.empty() ? nullptr : T->Parents.back())
      ++AScopes;
    if (AScopes > kMaxRoutineScopes) Error("Routines nested too deeply");
  }

  if (Accept(tkVar)) {
    // One VAR covers all groups up to BEGIN. Unlike ParseVarDecl, this section takes no initial
    // values, so each variable gets its type's default.
    while (!Peek(tkBegin)) {
      const std::vector<std::string> Names = ParseNameList();
      if (!Peek(tkColon)) Error("Colon \":\" expected");
      const TScriptPos APos = HotPos();
      FTok->Discard();
      TSymbol* ATyp = ParseType("");
      Expect(tkSemicolon, "\";\" expected.");
      for (const std::string& AName : Names) {
        CheckNewName(AName);
        auto* Sym = new TDataSymbol(AName, ATyp);
        FProg->Table->AddSymbol(Sym);
        AppendDefaultInit(Sym, APos);
      }
    }
  }
  Expect(tkBegin, "BEGIN expected");
  auto* Block = New<TBlockExpr>(FProg, HotPos());
  AProc->Expr = Block;
  while (!Accept(tkEnd)) {
    if (!FTok->HasMore()) Error("End of block expected");
    if (TExpr* Statement = ParseTopLevel()) Block->AddStatement(Statement);
    // The semicolon may be missing before END. In other places its absence is an error, worded
    // differently when the text has run out.
    if (!Accept(tkSemicolon) && !Peek(tkEnd)) {
      if (!FTok->HasMore()) Error("End of block expected");
      Error("\";\" expected.");
    }
  }
  if (Optimizing()) AProc->Expr = Block->Optimize();
}

// Checks an implementation against its declaration. A wrong kind stops at once; the other
// differences are collected as messages, so one pass can report several.
void TvsCompiler::CompareRoutineHeaders(TFuncSymbol* Declared, TFuncSymbol* Implemented, bool CheckParams) {
  if (Declared->Kind != Implemented->Kind) {
    // Indexed by the declared kind, so the order here must follow the values of TFuncKind.
    static const char* const AMessages[] = {"Declaration should be FUNCTION!", "Declaration should be PROCEDURE!",
                                            "Declaration should be CONSTRUCTOR!", "Declaration should be DESTRUCTOR!"};
    Error(AMessages[Declared->Kind]);
  }
  if (!CheckParams) return;
  if (Declared->Typ && (!Implemented->Typ || !Declared->Typ->IsCompatible(Implemented->Typ)))
    FMsgs->AddSyntaxError(HotPos(), Format("Result type should be \"%s\"", TypeCaption(Declared->Typ).c_str()));
  const int ACount = Declared->ParamCount();
  if (ACount != Implemented->ParamCount()) {
    FMsgs->AddSyntaxError(HotPos(),
                          Format("Expected %d parameters (instead of %d)", ACount, Implemented->ParamCount()));
    // The loop below reads both parameter lists by the same index, so it must not run when their
    // lengths differ.
    return;
  }
  for (int I = 0; I < ACount; ++I) {
    TParamSymbol* D = Declared->Param(I);
    TParamSymbol* M = Implemented->Param(I);
    if (!SameText(D->Name, M->Name))
      FMsgs->AddSyntaxError(HotPos(), Format("Parameter %d - Name \"%s\" expected", I, D->Name.c_str()));
    if (!D->Typ || !M->Typ || !D->Typ->IsCompatible(M->Typ))
      FMsgs->AddSyntaxError(HotPos(), Format("Parameter %d - Type \"%s\" expected (instead of \"%s\")", I,
                                             TypeCaption(D->Typ).c_str(), TypeCaption(M->Typ).c_str()));
    const bool DRef = SymCast<TVarParamSymbol>(D) != nullptr;
    const bool MRef = SymCast<TVarParamSymbol>(M) != nullptr;
    if (DRef && !MRef) FMsgs->AddSyntaxError(HotPos(), Format("Parameter %d - Var-parameter expected", I));
    if (!DRef && MRef) FMsgs->AddSyntaxError(HotPos(), Format("Parameter %d - Value-parameter expected", I));
  }
}

}  // namespace vindral
