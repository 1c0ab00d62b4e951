#include "script/engine/vsExprsArrays.h"

#include "script/engine/vsExprsOperators.h"

namespace vindral {

TArrayObject* CellArray(const Variant& cell) { return cell.ArrayValue(); }

TCustomArrayExpr::TCustomArrayExpr(TProgram* prog, const TScriptPos& pos, TDataExpr* baseExpr)
    : TDataExpr(prog, pos, baseExpr ? baseExpr->Typ : nullptr), BaseExpr(baseExpr) {
  if (baseExpr) IsWritable = baseExpr->IsWritable;
}

void TCustomArrayExpr::Initialize() {
  TDataExpr::Initialize();
  if (BaseExpr) BaseExpr->Initialize();
  IndexExprs.Initialize();
}

TExpr* TCustomArrayExpr::Optimize() {
  IndexExprs.Optimize(false);
  if (BaseExpr)
    if (auto* base = dynamic_cast<TDataExpr*>(BaseExpr->Optimize())) BaseExpr = base;
  return this;
}

// ---- indexing ----

void TArrayExpr::AddIndex(TExpr* expr) {
  auto* arr = dynamic_cast<TCustomArraySymbol*>(Typ);
  if (!arr || !arr->Typ) Prog->Msgs->AddSyntaxErrorAndStop(expr->Pos, "Not an array!");
  IndexExprs.Add(expr);
  if (auto* sa = dynamic_cast<TArraySymbol*>(arr))
    dims_.push_back({true, sa->LowBound, sa->ElementCount(), arr->Typ->Size});
  else
    dims_.push_back({false, 0, 0, arr->Typ->Size});
  Typ = arr->Typ;
}

void TArrayExpr::Eval(Variant& result) {
  if (Typ && Typ->Size == 1 && !dynamic_cast<TArraySymbol*>(Typ)) {
    result = Locate().Cell();
    return;
  }
  TDataExpr::Eval(result);
}

int32_t TArrayExpr::EvalAsInteger() { return Locate().Cell().AsInteger(); }
double TArrayExpr::EvalAsFloat() { return Locate().Cell().AsFloat(); }

TCellRef TArrayExpr::Locate() {
  // The indexes are taken before the array is looked at, so that nothing
  // they run can free the array under the reference.
  const int count = IndexExprs.Count();
  int32_t small[8];
  std::vector<int32_t> large;
  int32_t* values = small;
  if (count > 8) {
    large.resize(size_t(count));
    values = large.data();
  }
  for (int i = 0; i < count; ++i) values[i] = EvalInt(IndexExprs.Expr(i));

  TCellRef r = BaseExpr->Locate();
  for (int i = 0; i < count; ++i) {
    const int32_t v = values[i];
    const TDimension& d = dims_[size_t(i)];
    if (d.IsStatic) {
      if (v < d.LowBound) Prog->RuntimeError(IndexExprs.Expr(i)->Pos, Format("Lower bound exceeded! Index %d", i));
      if (int64_t(v) - d.LowBound >= d.Count)
        Prog->RuntimeError(IndexExprs.Expr(i)->Pos, Format("Upper bound exceeded! Index %d", i));
      r.Index += 3 + (v - d.LowBound) * d.ElementSize;
    } else {
      TArrayObject* arr = CellArray(r.Cell());
      if (v < 0) Prog->RuntimeError(IndexExprs.Expr(i)->Pos, Format("Lower bound exceeded! Index %d", i));
      if (!arr || v >= arr->Count())
        Prog->RuntimeError(IndexExprs.Expr(i)->Pos, Format("Upper bound exceeded! Index %d", i));
      if (arr->ElementSize != d.ElementSize) Prog->RuntimeError(IndexExprs.Expr(i)->Pos, "Invalid array reference");
      r = {arr, v * d.ElementSize};
    }
  }
  r.Index += Offset;
  return r;
}

// ---- constructors ----

TStaticArrayExpr::TStaticArrayExpr(TProgram* prog, const TScriptPos& pos, TDataExpr* baseExpr)
    : TCustomArrayExpr(prog, pos, baseExpr) {
  IsWritable = false;
  if (!Typ) {
    auto* typ = new TStaticArraySymbol("", 0, -1, nullptr);
    prog->Table->AddToOwnedList(typ);
    Typ = typ;
  }
}

TArraySymbol* TStaticArrayExpr::ArrayType() const { return static_cast<TArraySymbol*>(Typ); }

void TStaticArrayExpr::Prepare(TSymbol* elementType) {
  if (!elementType) return;
  for (int i = 0; i < IndexExprs.Count(); ++i)
    if (auto* inner = dynamic_cast<TStaticArrayExpr*>(IndexExprs.Expr(i)))
      if (dynamic_cast<TCustomArraySymbol*>(elementType)) inner->Prepare(elementType->Typ);
  ArrayType()->Reshape(elementType, 0, IndexExprs.Count() - 1);
}

void TStaticArrayExpr::TypeCheck() {
  TSymbol* element = ArrayType()->Typ;
  if (!element) return;
  for (int i = 0; i < IndexExprs.Count(); ++i) {
    TExpr*& e = IndexExprs[i];
    if (dynamic_cast<TStaticArrayExpr*>(e)) e->TypeCheck();
    if (element == Prog->TypFloat && e->Typ == Prog->TypInteger) e = WrapIntegerAsFloat(Prog, e);
    if (!e->Typ || !element->IsCompatible(e->Typ))
      Prog->Msgs->AddSyntaxErrorAndStop(e->Pos, Format("Incompatible types: \"%s\" and \"%s\"",
                                                       TypeCaption(element).c_str(), TypeCaption(e->Typ).c_str()));
  }
}

namespace {
void StoreElement(TExpr* e, TSymbol* element, TData& cells, int at) {
  const int size = element ? element->Size : 1;
  if (size > 1) {
    if (auto* data = dynamic_cast<TDataExpr*>(e)) {
      const TCellRef r = data->Locate();
      TRef<TCellStore> keep(r.Store);
      element->CopyData(r.Store->Data, r.Index, cells, at);
      return;
    }
  }
  Variant v;
  e->Eval(v);
  const int id = BaseTypeId(element);
  if (id >= btInteger && id <= btDateTime) v.CoerceToBaseType(id);
  cells[size_t(at)] = std::move(v);
}
}  // namespace

void TStaticArrayExpr::Eval(Variant& result) {
  TSymbol* element = ArrayType()->Typ;
  const int size = element ? element->Size : 1;
  TRef<TArrayObject> arr(new TArrayObject(size, IndexExprs.Count()));
  if (element && size > 1)
    for (int i = 0; i < IndexExprs.Count(); ++i) element->InitData(arr->Data, i * size);
  for (int i = 0; i < IndexExprs.Count(); ++i) StoreElement(IndexExprs.Expr(i), element, arr->Data, i * size);
  result = Variant::Array(arr.Get());
}

TCellRef TStaticArrayExpr::Locate() {
  TArraySymbol* typ = ArrayType();
  TSymbol* element = typ->Typ;
  const int size = element ? element->Size : 1;
  TRef<TCellStore> cells(new TCellStore(size_t(std::max(3, typ->Size))));
  typ->InitData(cells->Data, 0);
  for (int i = 0; i < IndexExprs.Count() && element; ++i)
    StoreElement(IndexExprs.Expr(i), element, cells->Data, 3 + i * size);
  // The last evaluation's cells stay alive until the next one; callers copy
  // them at once.
  ResultCells = cells;
  return {cells.Get(), Offset};
}

// ---- length ----

TArrayLengthExpr::TArrayLengthExpr(TProgram* prog, const TScriptPos& pos, TDataExpr* arrayExpr)
    : TDataExpr(prog, pos, prog->TypInteger), ArrayExpr(arrayExpr), scratch_(new TCellStore(1)) {
  IsWritable = false;
}

int32_t TArrayLengthExpr::EvalAsInteger() {
  TArrayObject* arr = CellArray(ArrayExpr->Locate().Cell());
  return arr ? arr->Count() : 0;
}

TCellRef TArrayLengthExpr::Locate() {
  scratch_->Data[0].SetInteger(EvalAsInteger());
  return {scratch_.Get(), 0};
}

}  // namespace vindral
