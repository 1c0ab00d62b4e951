#include "script/engine/vsExprs.h"

#include "script/engine/vsExprsArrays.h"
#include "script/engine/vsExprsOperators.h"
#include "script/engine/vsExprsProgram.h"

namespace vindral {

TExpr::TExpr(TProgram* prog, const TScriptPos& pos, TSymbol* typ)
    : Pos(pos), Prog(prog), Typ(typ), FastStack(prog->Stack) {}

void TNullExpr::Eval(Variant&) { Prog->DoStep(this); }

TFlow TNullExpr::Execute() {
  Prog->DoStep(this);
  return TFlow::Normal;
}

// ---- TExpr ----

int32_t TExpr::EvalAsInteger() {
  Variant v;
  Eval(v);
  return v.AsInteger();
}

double TExpr::EvalAsFloat() {
  Variant v;
  Eval(v);
  return v.AsFloat();
}

bool TExpr::EvalAsBoolean() {
  Variant v;
  Eval(v);
  return v.AsBoolean();
}

void TExpr::EvalAsString(ScriptString& result) {
  Variant v;
  Eval(v);
  result = v.AsScriptString();
}

TFlow TExpr::Execute() {
  Variant v;
  Eval(v);
  return TFlow::Normal;
}

bool TExpr::IsIntegerType(TSymbol* sym) const { return sym && Prog->TypInteger->IsCompatible(sym); }
bool TExpr::IsFloatType(TSymbol* sym) const { return sym && Prog->TypFloat->IsCompatible(sym); }
bool TExpr::IsStringType(TSymbol* sym) const { return sym && Prog->TypString->IsCompatible(sym); }
bool TExpr::IsBooleanType(TSymbol* sym) const { return sym && Prog->TypBoolean->IsCompatible(sym); }
bool TExpr::IsVariantType(TSymbol* sym) const { return sym && Prog->TypVariant->IsCompatible(sym); }

// ---- lists ----

void TExprList::Optimize(bool removeNulls) {
  for (int i = Count() - 1; i >= 0; --i) {
    if (!items_[size_t(i)]) continue;
    items_[size_t(i)] = items_[size_t(i)]->Optimize();
    if (removeNulls && dynamic_cast<TNullExpr*>(items_[size_t(i)])) Delete(i);
  }
}

void TExprList::Initialize() {
  for (TExpr* e : items_)
    if (e) e->Initialize();
}

// ---- data expressions ----

TDataExpr::TDataExpr(TProgram* prog, const TScriptPos& pos, TSymbol* typ) : TExpr(prog, pos, typ), Stack(prog->Stack) {}

void TDataExpr::Eval(Variant& result) {
  const TCellRef r = Locate();
  if (auto* arr = dynamic_cast<TArraySymbol*>(Typ)) {
    // A static array used as one value (assigned to a dynamic array or
    // passed to an open-array parameter) becomes a dynamic copy.
    const int elementSize = arr->Typ ? arr->Typ->Size : 1;
    TRef<TArrayObject> copy(new TArrayObject(elementSize, arr->ElementCount()));
    TRef<TCellStore> keep(r.Store);
    for (int i = 0; i < arr->ElementCount(); ++i) {
      if (arr->Typ)
        arr->Typ->CopyData(r.Store->Data, r.Index + 3 + i * elementSize, copy->Data, i * elementSize);
    }
    result = Variant::Array(copy.Get());
    return;
  }
  result = r.Cell();
}

void TDataExpr::AssignValue(const Variant& value) {
  Variant& cell = Locate().Cell();
  cell = value;
  const int id = BaseId();
  if (id >= btInteger && id <= btDateTime) cell.CoerceToBaseType(id);
}

void TDataExpr::AssignExpr(TExpr* expr) {
  Variant v;
  expr->Eval(v);
  AssignValue(v);
}

void TDataExpr::AssignDataExpr(TDataExpr* dataExpr) {
  // Copy through a scratch run first: finding the target may evaluate code
  // that changes the source.
  const TCellRef source = dataExpr->Locate();
  TData scratch(size_t(std::max(1, Typ->Size)));
  Typ->CopyData(source.Store->Data, source.Index, scratch, 0);
  const TCellRef target = Locate();
  Typ->CopyData(scratch, 0, target.Store->Data, target.Index);
}

TVarExpr::TVarExpr(TProgram* prog, const TScriptPos& pos, TSymbol* typ, TDataSymbol* dataSym)
    : TDataExpr(prog, pos, typ), DataSym(dataSym) {
  Offset = dataSym->StackAddr;
}

void TVarExpr::Eval(Variant& result) {
  if (Typ && Typ->Size != 1) {
    TDataExpr::Eval(result);
    return;
  }
  result = Cell();
}

void TVarGlobalExpr::Eval(Variant& result) {
  if (Typ && Typ->Size != 1) {
    TDataExpr::Eval(result);
    return;
  }
  result = GlobalCell();
}

void TVarExpr::Initialize() {
  TDataExpr::Initialize();
  const bool oneCell = Typ && Typ->Size == 1 && !dynamic_cast<TArraySymbol*>(Typ);
  FastKind = oneCell && typeid(*this) == typeid(TVarExpr) ? fkLocal : fkGeneric;
  FastOffset = Offset;
}

void TVarGlobalExpr::Initialize() {
  TDataExpr::Initialize();
  const bool oneCell = Typ && Typ->Size == 1 && !dynamic_cast<TArraySymbol*>(Typ);
  FastKind = oneCell ? fkGlobal : fkGeneric;
  FastOffset = Offset;
  FastConst = Stack->Cells + Offset;  // the stack's cells never move
}

void TConstExpr::Initialize() {
  TDataExpr::Initialize();
  const bool oneCell = Typ && Typ->Size == 1 && !dynamic_cast<TArraySymbol*>(Typ);
  FastKind = oneCell ? fkConst : fkGeneric;
  FastConst = &Data->Data[size_t(Offset)];
}

bool TVarExpr::SameLocation(const TDataExpr* other) const {
  auto* v = dynamic_cast<const TVarExpr*>(other);
  return v && typeid(*v) == typeid(*this) && v->DataSym == DataSym && v->Offset == Offset;
}

TVarParentExpr::TVarParentExpr(TProgram* prog, const TScriptPos& pos, TSymbol* typ, TDataSymbol* dataSym)
    : TVarExpr(prog, pos, typ, dataSym), Level(dataSym->Level) {}

TVarParamExpr::TVarParamExpr(TProgram* prog, const TScriptPos& pos, TSymbol* typ, TDataSymbol* dataSym)
    : TVarExpr(prog, pos, typ, dataSym), StackAddr(dataSym->StackAddr) {
  Offset = 0;
  if (auto* p = dynamic_cast<TVarParamSymbol*>(dataSym)) IsWritable = p->IsWritable;
}

TVarParamParentExpr::TVarParamParentExpr(TProgram* prog, const TScriptPos& pos, TSymbol* typ, TDataSymbol* dataSym)
    : TVarParamExpr(prog, pos, typ, dataSym), Level(dataSym->Level) {}

TConstExpr::TConstExpr(TProgram* prog, const TScriptPos& pos, TSymbol* typ, const Variant& value)
    : TDataExpr(prog, pos, typ), Data(new TCellStore(size_t(std::max(1, typ ? typ->Size : 1)))) {
  Data->Data[0] = value;
  IsWritable = false;
}

TConstExpr::TConstExpr(TProgram* prog, const TScriptPos& pos, TSymbol* typ, TRef<TCellStore> data)
    : TDataExpr(prog, pos, typ), Data(std::move(data)) {
  if (Data->Data.empty()) Data->Data.resize(1);
  IsWritable = false;
}

TFieldExpr::TFieldExpr(TProgram* prog, const TScriptPos& pos, TSymbol* typ, TFieldSymbol* field, TExpr* objExpr)
    : TDataExpr(prog, pos, typ), ObjExpr(objExpr), generation_(&prog->Root->ObjectGeneration) {
  Offset = field->Offset;
}

TScriptObj* TFieldExpr::FindObject(int id) {
  TScriptObj* obj = Prog->GetScriptObj(id);
  if (!obj) Prog->RuntimeError(Pos, "Invalid object reference");
  cachedId_ = id;
  cachedObj_ = obj;
  cachedGeneration_ = Prog->Root->ObjectGeneration;
  return obj;
}

void TFieldExpr::Initialize() {
  TDataExpr::Initialize();
  ObjExpr->Initialize();
}

TExpr* TFieldExpr::Optimize() {
  ObjExpr = ObjExpr->Optimize();
  return this;
}

TFlow TInitDataExpr::Execute() {
  const TCellRef r = DataExpr->Locate();
  DataExpr->Typ->InitData(r.Store->Data, r.Index);
  return TFlow::Normal;
}

TDataExpr* MakeVarExpr(TProgram* prog, const TScriptPos& pos, TDataSymbol* dataSym) {
  TSymbol* typ = dataSym->Typ;
  if (dynamic_cast<TVarParamSymbol*>(dataSym)) {
    if (dataSym->Level == prog->GetLevel()) return prog->NewExpr<TVarParamExpr>(prog, pos, typ, dataSym);
    return prog->NewExpr<TVarParamParentExpr>(prog, pos, typ, dataSym);
  }
  if (dataSym->Level == 0) return prog->NewExpr<TVarGlobalExpr>(prog, pos, typ, dataSym);
  if (dataSym->Level == prog->GetLevel()) return prog->NewExpr<TVarExpr>(prog, pos, typ, dataSym);
  return prog->NewExpr<TVarParentExpr>(prog, pos, typ, dataSym);
}

// ---- blocks ----

TBlockExpr::TBlockExpr(TProgram* prog, const TScriptPos& pos) : TExpr(prog, pos) {}

TFlow TBlockExpr::Execute() {
  if (!Table || !swapTable_) {
    for (TExpr* statement : Statements) {
      const TFlow flow = statement->Execute();
      if (flow != TFlow::Normal) return flow;
    }
    return TFlow::Normal;
  }
  // Name lookups during the block (class names, host access) see its
  // declarations.
  struct RestoreTable {
    TProgram* Prog;
    TSymbolTable* Saved;
    ~RestoreTable() { Prog->Table = Saved; }
  } restore{Prog, Prog->Table};
  Prog->Table = Table.get();
  for (TExpr* statement : Statements) {
    const TFlow flow = statement->Execute();
    if (flow != TFlow::Normal) return flow;
  }
  return TFlow::Normal;
}

TExpr* TBlockExpr::Optimize() {
  Statements.Optimize(true);
  if (Statements.Count() == 0) return Prog->NewExpr<TNullExpr>(Prog, Pos);
  if (Statements.Count() == 1 && !Table) return Statements.Expr(0);
  if (Statements.Count() == 1 && Table && Table->Count() == 0) return Statements.Expr(0);
  return this;
}

// ---- assignments ----

TAssignExpr::TAssignExpr(TProgram* prog, const TScriptPos& pos, TDataExpr* left, TExpr* right)
    : TExpr(prog, pos), Left(left), Right(right) {}

void TAssignExpr::TypeCheck() {
  if (auto* ctor = dynamic_cast<TStaticArrayExpr*>(Right)) {
    if (auto* arr = dynamic_cast<TCustomArraySymbol*>(Left->Typ)) {
      ctor->Prepare(arr->Typ);
      ctor->TypeCheck();
    }
  }
  if (!Left->Typ || !Right->Typ)
    Prog->Msgs->AddSyntaxErrorAndStop(Pos, Format("Incompatible types: Cannot assign \"%s\" to \"%s\"",
                                                  TypeCaption(Right->Typ).c_str(), TypeCaption(Left->Typ).c_str()));
  if (Left->Typ == Prog->TypFloat && Right->Typ == Prog->TypInteger) Right = WrapIntegerAsFloat(Prog, Right);
  if (!Left->Typ->IsCompatible(Right->Typ))
    Prog->Msgs->AddSyntaxError(Pos, Format("Incompatible types: Cannot assign \"%s\" to \"%s\"",
                                           TypeCaption(Right->Typ).c_str(), TypeCaption(Left->Typ).c_str()));
}

void TAssignExpr::Initialize() {
  Left->Initialize();
  Right->Initialize();
  mode_ = Mode::Generic;
  appendPiece_ = nullptr;
  const int left = BaseTypeId(Left->Typ), right = BaseTypeId(Right->Typ);
  if (left == right) {
    switch (left) {
      case btInteger: mode_ = Mode::Integer; break;
      case btFloat: mode_ = Mode::Float; break;
      case btBoolean: mode_ = Mode::Boolean; break;
      case btString: {
        mode_ = Mode::String;
        auto* add = dynamic_cast<TAddExpr*>(Right);
        auto* var = dynamic_cast<TVarExpr*>(Left);
        if (add && add->IsStringAdd() && var && var->SameLocation(dynamic_cast<TDataExpr*>(add->Left))) {
          mode_ = Mode::Append;
          appendPiece_ = add->Right;
        }
        break;
      }
      default: break;
    }
  }
}

TFlow TAssignExpr::Execute() {
  Prog->DoStep(this);
  switch (mode_) {
    case Mode::Integer: {
      const int32_t v = EvalInt(Right);
      if (Variant* cell = Left->FastTarget())
        cell->SetInteger(v);
      else
        Left->Locate().Cell().SetInteger(v);
      break;
    }
    case Mode::Float: {
      const double v = EvalFloat(Right);
      if (Variant* cell = Left->FastTarget())
        cell->SetFloat(v);
      else
        Left->Locate().Cell().SetFloat(v);
      break;
    }
    case Mode::Boolean: {
      const bool v = EvalBool(Right);
      if (Variant* cell = Left->FastTarget())
        cell->SetBoolean(v);
      else
        Left->Locate().Cell().SetBoolean(v);
      break;
    }
    case Mode::String: {
      ScriptString v;
      EvalStr(Right, v);
      Left->Locate().Cell().SetString(std::move(v));
      break;
    }
    case Mode::Append: {
      // s := s + piece grows s in place when nothing else holds its text.
      // A piece that runs no code (a constant or a variable) is appended
      // directly; otherwise the order of evaluation stays that of the
      // addition: s is read first.
      if (IsSimpleFast(appendPiece_)) {
        const Variant& piece = FastValue(appendPiece_);
        if (piece.Kind() == TVarKind::String) {
          Variant& cell = Left->Locate().Cell();
          if (&cell != &piece) {
            cell.AppendString(piece.StringView());
            break;
          }
        }
      }
      ScriptString base;
      EvalStr(static_cast<TAddExpr*>(Right)->Left, base);
      ScriptString piece;
      EvalStr(appendPiece_, piece);
      Variant& cell = Left->Locate().Cell();
      if (cell.SharesBuffer(base)) {
        base.Clear();
        cell.AppendString(piece.View());
      } else {
        base.Append(piece);
        cell.SetString(std::move(base));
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
  if (auto* left = dynamic_cast<TDataExpr*>(Left->Optimize())) Left = left;
  Right = Right->Optimize();
  auto* var = dynamic_cast<TVarExpr*>(Left);
  auto* add = dynamic_cast<TAddExpr*>(Right);
  if (var && add) {
    if (var->SameLocation(dynamic_cast<TDataExpr*>(add->Left)))
      return Prog->NewExpr<TIncrExpr>(Prog, Pos, Left, add->Right);
    if (var->SameLocation(dynamic_cast<TDataExpr*>(add->Right)) &&
        (Left->Typ == Prog->TypInteger || add->Typ == Prog->TypFloat))
      return Prog->NewExpr<TIncrExpr>(Prog, Pos, Left, add->Left);
  }
  return this;
}

TAssignDataExpr::TAssignDataExpr(TProgram* prog, const TScriptPos& pos, TDataExpr* left, TExpr* right)
    : TAssignExpr(prog, pos, left, right), Size(left->Typ ? left->Typ->Size : 1) {}

void TAssignDataExpr::Initialize() {
  Left->Initialize();
  Right->Initialize();
}

TFlow TAssignDataExpr::Execute() {
  Prog->DoStep(this);
  if (auto* source = dynamic_cast<TDataExpr*>(Right))
    Left->AssignDataExpr(source);
  else
    Left->AssignExpr(Right);
  return TFlow::Normal;
}

TExpr* TAssignDataExpr::Optimize() {
  if (auto* left = dynamic_cast<TDataExpr*>(Left->Optimize())) Left = left;
  Right = Right->Optimize();
  return this;
}

TIncrExpr::TIncrExpr(TProgram* prog, const TScriptPos& pos, TDataExpr* left, TExpr* right)
    : TExpr(prog, pos), Left(left), Right(right) {}

void TIncrExpr::Initialize() {
  Left->Initialize();
  Right->Initialize();
  const int left = BaseTypeId(Left->Typ), right = BaseTypeId(Right->Typ);
  mode_ = left == right && (left == btInteger || left == btFloat || left == btString) ? left : 0;
}

TFlow TIncrExpr::Execute() {
  switch (mode_) {
    case btInteger: {
      const int32_t base = Left->EvalAsInteger();
      const int32_t step = Right->EvalAsInteger();
      Left->Locate().Cell().SetInteger(WrapAdd(base, step));
      break;
    }
    case btFloat: {
      const double base = Left->EvalAsFloat();
      const double step = Right->EvalAsFloat();
      Left->Locate().Cell().SetFloat(base + step);
      break;
    }
    case btString: {
      ScriptString base;
      Left->EvalAsString(base);
      ScriptString piece;
      Right->EvalAsString(piece);
      Variant& cell = Left->Locate().Cell();
      if (cell.SharesBuffer(base)) {
        base.Clear();
        cell.AppendString(piece.View());
      } else {
        base.Append(piece);
        cell.SetString(std::move(base));
      }
      break;
    }
    default: {
      Variant a, b, r;
      Left->Eval(a);
      Right->Eval(b);
      VarAdd(a, b, r);
      Left->AssignValue(r);
      break;
    }
  }
  return TFlow::Normal;
}

}  // namespace vindral
