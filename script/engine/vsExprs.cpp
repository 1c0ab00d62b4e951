/*
 * Implements the nodes of a compiled script and the lists, blocks and assignments built from them.
 * Type checking may wrap operands, Optimize may hand back a replacement node, and Initialize then
 * records how each operand can be reached, so a parent has to initialize its children before it
 * reads their fast kinds. At run time blocks pass statements to RunStatement, which takes the
 * specialised function chosen by Initialize or falls back to Execute. Data expressions turn a
 * variable, constant or field into a store and cell index, and assignments write through that
 * location. The nodes share the program's stack, and local cells are found relative to its current
 * frame.
 */
#include "script/engine/vsExprs.h"

#include <typeinfo>

#include "script/engine/vsExprsArrays.h"
#include "script/engine/vsExprsOperators.h"
#include "script/engine/vsExprsProgram.h"

namespace vindral {

// Copies the program's stack and root pointers into the node, so both must be set in the program
// before expressions are built for it.
TExpr::TExpr(TProgram* AProg, const TScriptPos& APos, TSymbol* ATyp)
    : Pos(APos), Prog(AProg), Typ(ATyp), FastStack(AProg->Stack), StepRoot(AProg->Root) {}

// Leaves the result cell untouched; the only effect is the step reported to the program.
void TNullExpr::Eval(Variant&) {
  Prog->DoStep(this);
}

TFlow TNullExpr::Execute() {
  Prog->DoStep(this);
  return TFlow::Normal;
}

// ---- TExpr ----

int32_t TExpr::EvalAsInteger() {
  // Fallback for nodes without a typed form of their own: the value is boxed in a temporary
  // variant and converted. The three methods after this one work alike.
  Variant V;
  Eval(V);
  return V.AsInteger();
}

double TExpr::EvalAsFloat() {
  Variant V;
  Eval(V);
  return V.AsFloat();
}

bool TExpr::EvalAsBoolean() {
  Variant V;
  Eval(V);
  return V.AsBoolean();
}

void TExpr::EvalAsString(ScriptString& AResult) {
  Variant V;
  Eval(V);
  AResult = V.AsScriptString();
}

// Evaluates for the side effects and drops the value. An expression used as a statement cannot
// break, continue or exit through its return code, so the flow is Normal.
TFlow TExpr::Execute() {
  Variant V;
  Eval(V);
  return TFlow::Normal;
}

// The built-in type is the one asked, so the test is whether it accepts Sym, not the reverse. A
// null symbol, as on an expression without a type, gives false.
bool TExpr::IsIntegerType(TSymbol* Sym) const {
  return Sym && Prog->TypInteger->IsCompatible(Sym);
}
bool TExpr::IsFloatType(TSymbol* Sym) const {
  return Sym && Prog->TypFloat->IsCompatible(Sym);
}
bool TExpr::IsStringType(TSymbol* Sym) const {
  return Sym && Prog->TypString->IsCompatible(Sym);
}
bool TExpr::IsBooleanType(TSymbol* Sym) const {
  return Sym && Prog->TypBoolean->IsCompatible(Sym);
}
bool TExpr::IsVariantType(TSymbol* Sym) const {
  return Sym && Prog->TypVariant->IsCompatible(Sym);
}

// ---- lists ----

void TExprList::Optimize(bool RemoveNulls) {
  // Runs from the end because Delete shifts the later items down. With three items, deleting index
  // 1 moves item 2 to index 1, and that item has already been handled.
  for (int I = Count() - 1; I >= 0; --I) {
    if (!FItems[size_t(I)]) continue;
    // The returned node must be stored back, since Optimize may answer with a different object.
    FItems[size_t(I)] = FItems[size_t(I)]->Optimize();
    if (RemoveNulls && dynamic_cast<TNullExpr*>(FItems[size_t(I)])) Delete(I);
  }
}

void TExprList::Initialize() {
  for (TExpr* E : FItems)
    if (E) E->Initialize();
}

// ---- data expressions ----

TDataExpr::TDataExpr(TProgram* AProg, const TScriptPos& APos, TSymbol* ATyp)
    : TExpr(AProg, APos, ATyp), Stack(AProg->Stack) {}

// Copies element by element into a new dynamic array, which has no header cells. The source
// elements begin three cells after R.Index: with R.Index 10 and two-cell elements, element 1 is
// read from cell 15 and written to cell 2. Without an element type the result has the right length
// but nothing is copied into it.
TRef<TArrayObject> StaticArrayCopy(const TArraySymbol* Arr, const TCellRef& R) {
  const int AElementSize = Arr->Typ ? Arr->Typ->Size : 1;
  TRef<TArrayObject> Copy(new TArrayObject(AElementSize, Arr->ElementCount()));
  // Holds a reference to the source store, so that it outlives the loop even if its other holders
  // let go.
  TRef<TCellStore> Keep(R.Store);
  for (int I = 0; I < Arr->ElementCount(); ++I) {
    if (Arr->Typ) Arr->Typ->CopyData(R.Store->Data, R.Index + 3 + I * AElementSize, Copy->Data, I * AElementSize);
  }
  return Copy;
}

void TDataExpr::Eval(Variant& AResult) {
  const TCellRef R = Locate();
  if (auto* Arr = SymCast<TArraySymbol>(Typ)) {
    // A static array used as one value (assigned to a dynamic array or
    // passed to an open-array parameter) becomes a dynamic copy.
    AResult = Variant::Array(StaticArrayCopy(Arr, R).Get());
    return;
  }
  // For other types of several cells this yields the first cell only; whole values are copied by
  // AssignDataExpr.
  AResult = R.Cell();
}

void TDataExpr::AssignValue(const Variant& AValue) {
  Variant& ACell = Locate().Cell();
  ACell = AValue;
  const int AId = BaseId();
  // The store above takes over the kind of the value, so the cell is converted back to its static
  // type here. Types outside this id range keep the kind they were given.
  if (AId >= btInteger && AId <= btDateTime) ACell.CoerceToBaseType(AId);
}

// The value is computed before AssignValue locates the target, so code run by the right side can
// still affect which cell is written.
void TDataExpr::AssignExpr(TExpr* AExpr) {
  Variant V;
  AExpr->Eval(V);
  AssignValue(V);
}

void TDataExpr::AssignDataExpr(TDataExpr* ADataExpr) {
  // Copy through a scratch run first: finding the target may evaluate code
  // that changes the source.
  const TCellRef Source = ADataExpr->Locate();
  // The target's type decides how many cells are copied, so Typ must be set and the source must
  // have the same layout. The scratch run has at least one cell even for a type of size 0.
  TData Scratch(size_t(std::max(1, Typ->Size)));
  Typ->CopyData(Source.Store->Data, Source.Index, Scratch, 0);
  const TCellRef Target = Locate();
  Typ->CopyData(Scratch, 0, Target.Store->Data, Target.Index);
}

TVarExpr::TVarExpr(TProgram* AProg, const TScriptPos& APos, TSymbol* ATyp, TDataSymbol* ADataSym)
    : TDataExpr(AProg, APos, ATyp), DataSym(ADataSym) {
  // The offset counts from the base pointer of the frame; IncOffset later adds the position of a
  // member within the variable.
  Offset = ADataSym->StackAddr;
}

void TVarExpr::Eval(Variant& AResult) {
  // Only one-cell values can be read straight from the frame. Larger ones take the general path,
  // which turns a static array into a dynamic copy.
  if (Typ && Typ->Size != 1) {
    TDataExpr::Eval(AResult);
    return;
  }
  AResult = Cell();
}

void TVarGlobalExpr::Eval(Variant& AResult) {
  if (Typ && Typ->Size != 1) {
    TDataExpr::Eval(AResult);
    return;
  }
  AResult = GlobalCell();
}

void TVarExpr::Initialize() {
  TDataExpr::Initialize();
  const bool OneCell = Typ && Typ->Size == 1 && !SymCast<TArraySymbol>(Typ);
  // The exact class is tested because parent-level and by-reference variables inherit this method,
  // yet their cell is not at Frame[Offset]. Marking them fkLocal would make parents read the wrong
  // cell.
  FastKind = OneCell && typeid(*this) == typeid(TVarExpr) ? fkLocal : fkGeneric;
  // A copy of the offset, so IncOffset must be finished before Initialize runs.
  FastOffset = Offset;
}

void TVarGlobalExpr::Initialize() {
  TDataExpr::Initialize();
  const bool OneCell = Typ && Typ->Size == 1 && !SymCast<TArraySymbol>(Typ);
  FastKind = OneCell ? fkGlobal : fkGeneric;
  FastOffset = Offset;
  FastConst = Stack->Cells + Offset;  // the stack's cells never move
}

void TConstExpr::Initialize() {
  TDataExpr::Initialize();
  const bool OneCell = Typ && Typ->Size == 1 && !SymCast<TArraySymbol>(Typ);
  FastKind = OneCell ? fkConst : fkGeneric;
  // Points into the constant's own store, so that store must not be resized after this.
  FastConst = &Data->Data[size_t(Offset)];
}

// Accepts null, which callers pass when their cast to a data expression fails, and answers false.
// The classes must match exactly, since the same symbol and offset lead to different cells when
// reached in different ways.
bool TVarExpr::SameLocation(const TDataExpr* Other) const {
  auto* V = dynamic_cast<const TVarExpr*>(Other);
  return V && typeid(*V) == typeid(*this) && V->DataSym == DataSym && V->Offset == Offset;
}

TVarParentExpr::TVarParentExpr(TProgram* AProg, const TScriptPos& APos, TSymbol* ATyp, TDataSymbol* ADataSym)
    : TVarExpr(AProg, APos, ATyp, ADataSym), Level(ADataSym->Level) {}

TVarParamExpr::TVarParamExpr(TProgram* AProg, const TScriptPos& APos, TSymbol* ATyp, TDataSymbol* ADataSym)
    : TVarExpr(AProg, APos, ATyp, ADataSym), StackAddr(ADataSym->StackAddr) {
  // The base constructor put the stack address here. Deref adds Offset after following the
  // reference, so it must start at 0 and hold only member offsets: a reference to cell 40 with
  // Offset 2 leads to cell 42.
  Offset = 0;
  if (auto* P = SymCast<TVarParamSymbol>(ADataSym)) IsWritable = P->IsWritable;
}

TVarParamParentExpr::TVarParamParentExpr(TProgram* AProg, const TScriptPos& APos, TSymbol* ATyp, TDataSymbol* ADataSym)
    : TVarParamExpr(AProg, APos, ATyp, ADataSym), Level(ADataSym->Level) {}

TConstExpr::TConstExpr(TProgram* AProg, const TScriptPos& APos, TSymbol* ATyp, const Variant& AValue)
    : TDataExpr(AProg, APos, ATyp), Data(new TCellStore(size_t(std::max(1, ATyp ? ATyp->Size : 1)))) {
  Data->Data[0] = AValue;
  IsWritable = false;
}

TConstExpr::TConstExpr(TProgram* AProg, const TScriptPos& APos, TSymbol* ATyp, TRef<TCellStore> AData)
    : TDataExpr(AProg, APos, ATyp), Data(std::move(AData)) {
  // Readers index the cell at Offset without a check, so an empty store is given one cell. The
  // store is shared with whoever passed it in.
  if (Data->Data.empty()) Data->Data.resize(1);
  IsWritable = false;
}

TFieldExpr::TFieldExpr(TProgram* AProg, const TScriptPos& APos, TSymbol* ATyp, TFieldSymbol* Field, TExpr* AObjExpr)
    : TDataExpr(AProg, APos, ATyp), ObjExpr(AObjExpr), FGeneration(&AProg->Root->ObjectGeneration) {
  Offset = Field->Offset;
}

// The slow path of Object(), taken when the id differs from the last one or the root's generation
// has moved on. It records id, object and generation together; all three are needed for a later
// hit, because an id alone could outlive its object.
TScriptObj* TFieldExpr::FindObject(int AId) {
  TScriptObj* AObj = Prog->GetScriptObj(AId);
  if (!AObj) Prog->RuntimeError(Pos, "Invalid object reference");
  FCachedId = AId;
  FCachedObj = AObj;
  FCachedGeneration = Prog->Root->ObjectGeneration;
  return AObj;
}

void TFieldExpr::Initialize() {
  TDataExpr::Initialize();
  // Object() reads the id through EvalInt, which relies on the fast kind set here.
  ObjExpr->Initialize();
}

TExpr* TFieldExpr::Optimize() {
  ObjExpr = ObjExpr->Optimize();
  return this;
}

TFlow TInitDataExpr::Execute() {
  const TCellRef R = DataExpr->Locate();
  DataExpr->Typ->InitData(R.Store->Data, R.Index);
  return TFlow::Normal;
}

// Picks the node class by how the cell is reached. By-reference parameters are tested first
// because they need a dereference at whatever level they live. Level 0 is tested before the
// current level, so the main program also addresses its own variables absolutely. For example, a
// plain variable of level 1 used from level 2 becomes a TVarParentExpr, which looks up the base
// pointer of level 1.
TDataExpr* MakeVarExpr(TProgram* AProg, const TScriptPos& APos, TDataSymbol* ADataSym) {
  TSymbol* ATyp = ADataSym->Typ;
  if (SymCast<TVarParamSymbol>(ADataSym)) {
    if (ADataSym->Level == AProg->GetLevel()) return AProg->NewExpr<TVarParamExpr>(AProg, APos, ATyp, ADataSym);
    return AProg->NewExpr<TVarParamParentExpr>(AProg, APos, ATyp, ADataSym);
  }
  if (ADataSym->Level == 0) return AProg->NewExpr<TVarGlobalExpr>(AProg, APos, ATyp, ADataSym);
  if (ADataSym->Level == AProg->GetLevel()) return AProg->NewExpr<TVarExpr>(AProg, APos, ATyp, ADataSym);
  return AProg->NewExpr<TVarParentExpr>(AProg, APos, ATyp, ADataSym);
}

// ---- blocks ----

TBlockExpr::TBlockExpr(TProgram* AProg, const TScriptPos& APos) : TExpr(AProg, APos) {}

TFlow TBlockExpr::Execute() {
  if (!Table || !FSwapTable) {
    for (TExpr* Statement : Statements) {
      const TFlow Flow = RunStatement(Statement);
      // A break, continue or exit skips the remaining statements and is handed on for an enclosing
      // construct to act on.
      if (Flow != TFlow::Normal) return Flow;
    }
    return TFlow::Normal;
  }
  // Name lookups during the block (class names, host access) see its
  // declarations.
  struct RestoreTable {
    TProgram* Prog;
    TSymbolTable* Saved;
    // Done in a destructor so that the table is restored on an early return and when a statement
    // throws.
    ~RestoreTable() { Prog->Table = Saved; }
  } ARestore{Prog, Prog->Table};
  Prog->Table = Table.get();
  for (TExpr* Statement : Statements) {
    const TFlow Flow = RunStatement(Statement);
    if (Flow != TFlow::Normal) return Flow;
  }
  return TFlow::Normal;
}

TExpr* TBlockExpr::Optimize() {
  // Null statements are removed first, so the counts below see only what is left to run.
  Statements.Optimize(true);
  if (Statements.Count() == 0) return Prog->NewExpr<TNullExpr>(Prog, Pos);
  if (Statements.Count() == 1 && !Table) return Statements.Expr(0);
  // A block whose table holds symbols is kept even around a single statement, because lookups
  // during that statement need the table.
  if (Statements.Count() == 1 && Table && Table->Count() == 0) return Statements.Expr(0);
  return this;
}

// ---- assignments ----

TAssignExpr::TAssignExpr(TProgram* AProg, const TScriptPos& APos, TDataExpr* ALeft, TExpr* ARight)
    : TExpr(AProg, APos), Left(ALeft), Right(ARight) {}

void TAssignExpr::TypeCheck() {
  // An array constructor has no element type of its own choosing here: it takes that of the
  // target, and must do so before the types are compared.
  if (auto* Ctor = dynamic_cast<TStaticArrayExpr*>(Right)) {
    if (auto* Arr = SymCast<TCustomArraySymbol>(Left->Typ)) {
      Ctor->Prepare(Arr->Typ);
      Ctor->TypeCheck();
    }
  }
  // Has to stop rather than just report, because the checks below dereference both types.
  if (!Left->Typ || !Right->Typ)
    Prog->Msgs->AddSyntaxErrorAndStop(Pos, Format("Incompatible types: Cannot assign \"%s\" to \"%s\"",
                                                  TypeCaption(Right->Typ).c_str(), TypeCaption(Left->Typ).c_str()));
  // With the wrapper both sides are Float, which lets Initialize choose the typed Float mode
  // instead of the generic one.
  if (Left->Typ == Prog->TypFloat && Right->Typ == Prog->TypInteger) Right = WrapIntegerAsFloat(Prog, Right);
  if (!Left->Typ->IsCompatible(Right->Typ))
    Prog->Msgs->AddSyntaxError(Pos, Format("Incompatible types: Cannot assign \"%s\" to \"%s\"",
                                           TypeCaption(Right->Typ).c_str(), TypeCaption(Left->Typ).c_str()));
}

// Chooses the way Execute will work. The operands come first because ChooseFastExec reads their
// fast kinds, and the mode and append state are reset so that a repeated call starts afresh. Sides
// with different base types stay Generic, where AssignValue does the conversion.
void TAssignExpr::Initialize() {
  Left->Initialize();
  Right->Initialize();
  FMode = Mode::Generic;
  FAppendPiece = nullptr;
  FAppendChain.clear();
  const int ALeft = BaseTypeId(Left->Typ), ARight = BaseTypeId(Right->Typ);
  if (ALeft == ARight) {
    switch (ALeft) {
      case btInteger:
        FMode = Mode::Integer;
        break;
      case btFloat:
        FMode = Mode::Float;
        break;
      case btBoolean:
        FMode = Mode::Boolean;
        break;
      case btString: {
        FMode = Mode::String;
        auto* AVar = dynamic_cast<TVarExpr*>(Left);
        if (!AVar) break;
        // Walk down the left spine of string additions; the chain qualifies
        // when its left end is the assigned variable itself.
        std::vector<TExpr*> APieces;
        TExpr* AEnd = Right;
        // For s := s + a + b the tree is (s + a) + b, so the walk collects b, then a, and ends at
        // s; the reversed copy below restores a, b. For s := a + s it ends at a, and the mode
        // stays String.
        while (auto* AAdd = dynamic_cast<TAddExpr*>(AEnd)) {
          if (!AAdd->IsStringAdd()) break;
          APieces.push_back(AAdd->Right);
          AEnd = AAdd->Left;
        }
        if (APieces.empty() || !AVar->SameLocation(dynamic_cast<TDataExpr*>(AEnd))) break;
        FMode = Mode::Append;
        FAppendChain.assign(APieces.rbegin(), APieces.rend());
        FAppendBase = AEnd;
        if (FAppendChain.size() == 1) FAppendPiece = FAppendChain.front();
        break;
      }
      default:
        break;
    }
  }
  ChooseFastExec();
}

// Integer assignment with the target and operand kinds fixed at compile time. It reports the step,
// reads the value and only then finds the target, the same order as Execute.
template <uint8_t TK, uint8_t RK>
TFlow TAssignExpr::IntAssignOf(TExpr* E) {
  auto* const A = static_cast<TAssignExpr*>(E);
  A->StepRoot->StepOn(A->Prog, A);
  const int32_t V = IntOperand<RK>(A, A->Right, A->FastA);
  if constexpr (TK == tkLocal)
    A->FastStack->Frame[A->FastOffset].SetInteger(V);
  else if constexpr (TK == tkFixed)
    const_cast<Variant*>(A->FastConst)->SetInteger(V);
  else if constexpr (TK == tkCellFn)
    A->Left->FastCellFn(A->Left).SetInteger(V);
  else
    A->Left->LocateCell().SetInteger(V);
  return TFlow::Normal;
}

void TAssignExpr::ChooseFastExec() {
  FastExec = nullptr;
  // A derived class may have its own Execute, which the specialised function would bypass, so only
  // the exact class gets one.
  if (FMode != Mode::Integer || typeid(*this) != typeid(TAssignExpr)) return;
  uint8_t ATarget = tkOther;
  if (Left->FastKind == fkLocal) {
    ATarget = tkLocal;
    FastOffset = Left->FastOffset;
  } else if (Left->FastKind == fkGlobal) {
    ATarget = tkFixed;
    FastConst = Left->FastConst;
  } else if (Left->FastCellFn) {
    ATarget = tkCellFn;
  }
  FastA = FastOperandOf(Right);
#define VINDRAL_RIGHT_KINDS(T)                                                                        \
  &IntAssignOf<T, okLocal>, &IntAssignOf<T, okCell>, &IntAssignOf<T, okIntOp>, &IntAssignOf<T, okFn>, \
      &IntAssignOf<T, okNode>
  // Rows follow the tk enumeration and columns the operand kinds, so the order here must match
  // both. With five columns per row, the tkCellFn row starts at entry 10.
  static constexpr TFlow (*kFns[])(TExpr*) = {VINDRAL_RIGHT_KINDS(tkLocal), VINDRAL_RIGHT_KINDS(tkFixed),
                                              VINDRAL_RIGHT_KINDS(tkCellFn), VINDRAL_RIGHT_KINDS(tkOther)};
#undef VINDRAL_RIGHT_KINDS
  FastExec = kFns[ATarget * kOperandKinds + OperandKindOf(Right)];
}

// In the typed modes the right side is evaluated before the target cell is fetched. Fetching it
// earlier could leave a reference to a cell that the right side has since moved or replaced.
TFlow TAssignExpr::Execute() {
  Prog->DoStep(this);
  switch (FMode) {
    case Mode::Integer: {
      const int32_t V = EvalInt(Right);
      if (Variant* ACell = Left->FastTarget())
        ACell->SetInteger(V);
      else
        TargetCell(Left).SetInteger(V);
      break;
    }
    case Mode::Float: {
      const double V = EvalFloat(Right);
      if (Variant* ACell = Left->FastTarget())
        ACell->SetFloat(V);
      else
        TargetCell(Left).SetFloat(V);
      break;
    }
    case Mode::Boolean: {
      const bool V = EvalBool(Right);
      if (Variant* ACell = Left->FastTarget())
        ACell->SetBoolean(V);
      else
        TargetCell(Left).SetBoolean(V);
      break;
    }
    case Mode::String: {
      ScriptString V;
      EvalStr(Right, V);
      TargetCell(Left).SetString(std::move(V));
      break;
    }
    case Mode::Append: {
      // s := s + a + b grows s in place when nothing else holds its text.
      // A single piece that runs no code (a constant or a variable) is
      // appended directly; otherwise the order of evaluation stays that of
      // the additions: s is read first, then the pieces left to right, and s
      // changes only after the last piece, so a piece that raises leaves it
      // as it was and a piece that reads or changes s sees what it saw
      // before.
      if (FAppendPiece && IsSimpleFast(FAppendPiece)) {
        const Variant& Piece = FastValue(FAppendPiece);
        if (Piece.Kind() == TVarKind::String) {
          Variant& ACell = TargetCell(Left);
          // In s := s + s the piece is the target itself, and appending would read from the text
          // being grown. That case goes on to the general path, which works from separate strings.
          if (&ACell != &Piece) {
            ACell.AppendString(Piece.StringView());
            break;
          }
        }
      }
      ScriptString ABase;
      EvalStr(FAppendBase, ABase);
      ScriptString Piece;
      EvalStr(FAppendChain.front(), Piece);
      for (size_t I = 1; I < FAppendChain.size(); ++I) {
        ScriptString ANext;
        EvalStr(FAppendChain[I], ANext);
        Piece.Append(ANext);
      }
      Variant& ACell = TargetCell(Left);
      // If s still shares its text with the copy read first, no piece changed it. Clearing the
      // copy drops the extra holder so the append can grow s in place. Otherwise the result is
      // built from the old text: with s "ab" and pieces "c" and "d" it is "abcd", even if a piece
      // set s to "x" meanwhile.
      if (ACell.SharesBuffer(ABase)) {
        ABase.Clear();
        ACell.AppendString(Piece.View());
      } else {
        ABase.Append(Piece);
        ACell.SetString(std::move(ABase));
      }
      break;
    }
    case Mode::Generic:
      Left->AssignExpr(Right);
      break;
  }
  return TFlow::Normal;
}

TExpr* TAssignExpr::Optimize() {
  // The target must remain a data expression, so any other replacement is ignored and the old node
  // stays.
  if (auto* ALeft = dynamic_cast<TDataExpr*>(Left->Optimize())) Left = ALeft;
  Right = Right->Optimize();
  auto* AVar = dynamic_cast<TVarExpr*>(Left);
  auto* AAdd = dynamic_cast<TAddExpr*>(Right);
  if (AVar && AAdd) {
    // Turns x := x + a into an increment. Only the direct left operand is compared, so s := s + a
    // + b is not rewritten and is left to the Append mode.
    if (AVar->SameLocation(dynamic_cast<TDataExpr*>(AAdd->Left)))
      return Prog->NewExpr<TIncrExpr>(Prog, Pos, Left, AAdd->Right);
    // The variable on the right, as in x := a + x, qualifies for numbers only: joining strings in
    // the other order would give a different text.
    if (AVar->SameLocation(dynamic_cast<TDataExpr*>(AAdd->Right)) &&
        (Left->Typ == Prog->TypInteger || AAdd->Typ == Prog->TypFloat))
      return Prog->NewExpr<TIncrExpr>(Prog, Pos, Left, AAdd->Left);
  }
  return this;
}

TAssignDataExpr::TAssignDataExpr(TProgram* AProg, const TScriptPos& APos, TDataExpr* ALeft, TExpr* ARight)
    : TAssignExpr(AProg, APos, ALeft, ARight), Size(ALeft->Typ ? ALeft->Typ->Size : 1) {}

// Skips the base version on purpose of mode: FMode stays Generic and FastExec null, so
// RunStatement reaches the Execute below.
void TAssignDataExpr::Initialize() {
  Left->Initialize();
  Right->Initialize();
}

TFlow TAssignDataExpr::Execute() {
  Prog->DoStep(this);
  // A source with cells of its own is copied cell run to cell run; any other result arrives as a
  // single variant.
  if (auto* Source = dynamic_cast<TDataExpr*>(Right))
    Left->AssignDataExpr(Source);
  else
    Left->AssignExpr(Right);
  return TFlow::Normal;
}

TExpr* TAssignDataExpr::Optimize() {
  if (auto* ALeft = dynamic_cast<TDataExpr*>(Left->Optimize())) Left = ALeft;
  Right = Right->Optimize();
  return this;
}

TIncrExpr::TIncrExpr(TProgram* AProg, const TScriptPos& APos, TDataExpr* ALeft, TExpr* ARight)
    : TExpr(AProg, APos), Left(ALeft), Right(ARight) {}

void TIncrExpr::Initialize() {
  Left->Initialize();
  Right->Initialize();
  const int ALeft = BaseTypeId(Left->Typ), ARight = BaseTypeId(Right->Typ);
  // Holds the common base type id when both sides agree on Integer, Float or String, and 0
  // otherwise, which sends Execute to its default branch.
  FMode = ALeft == ARight && (ALeft == btInteger || ALeft == btFloat || ALeft == btString) ? ALeft : 0;
  FastExec = nullptr;
  if (FMode != btInteger || typeid(*this) != typeid(TIncrExpr)) return;
  const bool ALocal = Left->FastKind == fkLocal;
  // Only a local or a global has a cell that can be reached without evaluating code; fields and
  // other targets use Execute.
  if (!ALocal && Left->FastKind != fkGlobal) return;
  FastOffset = Left->FastOffset;
  FastConst = Left->FastConst;
  FastA = FastOperandOf(Right);
#define VINDRAL_RIGHT_KINDS(L)                                                                                    \
  &IntIncrementOf<L, okLocal>, &IntIncrementOf<L, okCell>, &IntIncrementOf<L, okIntOp>, &IntIncrementOf<L, okFn>, \
      &IntIncrementOf<L, okNode>
  static constexpr TFlow (*kFns[])(TExpr*) = {VINDRAL_RIGHT_KINDS(false), VINDRAL_RIGHT_KINDS(true)};
#undef VINDRAL_RIGHT_KINDS
  // The row for fixed cells comes first and the one for locals second, so a local adds one full
  // row to the index.
  FastExec = kFns[(ALocal ? kOperandKinds : 0) + OperandKindOf(Right)];
}

template <bool L, uint8_t RK>
TFlow TIncrExpr::IntIncrementOf(TExpr* E) {
  auto* const A = static_cast<TIncrExpr*>(E);
  // The variable is read before the step, as the addition reads it.
  const int32_t ABase = (L ? A->FastStack->Frame[A->FastOffset] : *A->FastConst).AsInteger();
  const int32_t AStep = IntOperand<RK>(A, A->Right, A->FastA);
  // The cell is looked up again instead of being kept from the first read, since the step may have
  // run code in between.
  Variant& ACell = L ? A->FastStack->Frame[A->FastOffset] : *const_cast<Variant*>(A->FastConst);
  ACell.SetInteger(WrapAdd(ABase, AStep));
  return TFlow::Normal;
}

TFlow TIncrExpr::Execute() {
  switch (FMode) {
    case btInteger: {
      const int32_t ABase = Left->EvalAsInteger();
      const int32_t Step = Right->EvalAsInteger();
      TargetCell(Left).SetInteger(WrapAdd(ABase, Step));
      break;
    }
    case btFloat: {
      const double ABase = Left->EvalAsFloat();
      const double Step = Right->EvalAsFloat();
      TargetCell(Left).SetFloat(ABase + Step);
      break;
    }
    case btString: {
      ScriptString ABase;
      Left->EvalAsString(ABase);
      ScriptString Piece;
      Right->EvalAsString(Piece);
      Variant& ACell = TargetCell(Left);
      // Works as in the Append mode of TAssignExpr: grow in place while the text is unchanged,
      // else build from the text read before the step.
      if (ACell.SharesBuffer(ABase)) {
        ABase.Clear();
        ACell.AppendString(Piece.View());
      } else {
        ABase.Append(Piece);
        ACell.SetString(std::move(ABase));
      }
      break;
    }
    default: {
      Variant A, B, R;
      Left->Eval(A);
      Right->Eval(B);
      VarAdd(A, B, R);
      // Goes through AssignValue so that a sum of mixed kinds is converted back to the variable's
      // own type.
      Left->AssignValue(R);
      break;
    }
  }
  return TFlow::Normal;
}

}  // namespace vindral
