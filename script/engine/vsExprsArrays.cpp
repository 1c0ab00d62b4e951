/*
 * Turns indexed access, array constructors and array length into cells or values. While the tree
 * is built, AddIndex records one dimension at a time and narrows the node's type to the element
 * type. Initialize then picks a specialised function if one index goes into a plain variable;
 * otherwise Locate walks the dimensions from the base's cell. A constructor must get its element
 * type through Prepare before its checks and evaluation can use it: Eval gives a new heap array,
 * while Locate gives static array cells that the node keeps until its next Locate.
 */
#include "script/engine/vsExprsArrays.h"

#include <typeinfo>

#include "script/engine/vsExprsOperators.h"

namespace vindral {

TArrayObject* CellArray(const Variant& ACell) {
  return ACell.ArrayValue();
}

// The base may be null, as for a constructor written on its own; the type then starts out null and
// writability stays as TDataExpr set it.
TCustomArrayExpr::TCustomArrayExpr(TProgram* AProg, const TScriptPos& APos, TDataExpr* ABaseExpr)
    : TDataExpr(AProg, APos, ABaseExpr ? ABaseExpr->Typ : nullptr), BaseExpr(ABaseExpr) {
  if (ABaseExpr) IsWritable = ABaseExpr->IsWritable;
}

void TCustomArrayExpr::Initialize() {
  TDataExpr::Initialize();
  if (BaseExpr) BaseExpr->Initialize();
  IndexExprs.Initialize();
}

TExpr* TCustomArrayExpr::Optimize() {
  IndexExprs.Optimize(false);
  // The base is replaced only if its optimised form is still a TDataExpr, because Locate is called
  // on it later; otherwise the old base stays.
  if (BaseExpr)
    if (auto* ABase = dynamic_cast<TDataExpr*>(BaseExpr->Optimize())) BaseExpr = ABase;
  return this;
}

// ---- indexing ----

void TArrayExpr::AddIndex(TExpr* AExpr) {
  // Typ is the type reached so far, so each index peels off one dimension. For a static array of
  // rows, the first index leaves Typ at the row type and the second at the row's element type.
  auto* Arr = SymCast<TCustomArraySymbol>(Typ);
  if (!Arr || !Arr->Typ) Prog->Msgs->AddSyntaxErrorAndStop(AExpr->Pos, "Not an array!");
  IndexExprs.Add(AExpr);
  if (auto* Sa = SymCast<TArraySymbol>(Arr))
    FDims.push_back({true, Sa->LowBound, Sa->ElementCount(), Arr->Typ->Size});
  else
    FDims.push_back({false, 0, 0, Arr->Typ->Size});
  Typ = Arr->Typ;
}

void TArrayExpr::Initialize() {
  TCustomArrayExpr::Initialize();
  // The direct form is reset first, so that the early returns below leave the node on the general
  // path through Locate.
  FDirect = kNoDirect;
  FastCellFn = nullptr;
  FastKind = fkGeneric;
  FOneCellValue = Typ && Typ->Size == 1 && !SymCast<TArraySymbol>(Typ);
  if (IndexExprs.Count() != 1 || FDims.size() != 1 || !BaseExpr || !IndexExprs.Expr(0)) return;
  // Only plain variables: a var parameter's or an outer level's cells are
  // found through another cell.
  const bool AGlobal = typeid(*BaseExpr) == typeid(TVarGlobalExpr);
  if (!AGlobal && typeid(*BaseExpr) != typeid(TVarExpr)) return;
  FDirect = FDims[0].IsStatic ? kDirectStatic : kDirectDynamic;
  FDirectGlobal = AGlobal;
  FDirectBase = BaseExpr->Offset;
  FDirectIndex = IndexExprs.Expr(0);
  FDirectDim = FDims[0];
  FDirectOperand = FastOperandOf(FDirectIndex);
  // The elements start after the three header cells. A frame's array has no fixed address, so
  // DirectCellOf computes its first element on each access.
  FDirectFirst = AGlobal && FDirect == kDirectStatic ? Stack->Cells + FDirectBase + 3 + Offset : nullptr;
  // Tables in the order static or dynamic, globals or frame, index kind.
  using TCellFn = Variant& (*)(TDataExpr*);
  using TIntFn = int32_t (*)(TExpr*);
#define VINDRAL_INDEX_KINDS(F, S, G) F<S, G, okLocal>, F<S, G, okCell>, F<S, G, okIntOp>, F<S, G, okFn>, F<S, G, okNode>
  static constexpr TCellFn kCellFns[] = {
      VINDRAL_INDEX_KINDS(&DirectCellOf, true, true), VINDRAL_INDEX_KINDS(&DirectCellOf, true, false),
      VINDRAL_INDEX_KINDS(&DirectCellOf, false, true), VINDRAL_INDEX_KINDS(&DirectCellOf, false, false)};
  static constexpr TIntFn kIntFns[] = {
      VINDRAL_INDEX_KINDS(&DirectIntOf, true, true), VINDRAL_INDEX_KINDS(&DirectIntOf, true, false),
      VINDRAL_INDEX_KINDS(&DirectIntOf, false, true), VINDRAL_INDEX_KINDS(&DirectIntOf, false, false)};
#undef VINDRAL_INDEX_KINDS
  // The sum must follow the order of the tables. With the five index kinds listed, a dynamic array
  // in the frame starts at entry 2 * 5 + 5 = 15, and its index kind picks one of 15 to 19.
  const size_t AIndex =
      (FDirect == kDirectStatic ? 0 : 2 * kOperandKinds) + (AGlobal ? 0 : kOperandKinds) + OperandKindOf(FDirectIndex);
  FastCellFn = kCellFns[AIndex];
  // An Integer element is read by parents through the specialised function.
  if (FOneCellValue && Typ == Prog->TypInteger) {
    FastIntFn = kIntFns[AIndex];
    FastKind = fkIntFn;
  }
}

// AIndex is the position of the index in the list, counted from 0, and not the value that was out
// of bounds.
void TArrayExpr::IndexError(int AIndex, bool ALower) {
  Prog->RuntimeError(IndexExprs.Expr(AIndex)->Pos,
                     Format(ALower ? "Lower bound exceeded! Index %d" : "Upper bound exceeded! Index %d", AIndex));
}

void TArrayExpr::InvalidReference() {
  Prog->RuntimeError(IndexExprs.Expr(0)->Pos, "Invalid array reference");
}

template <bool Static, bool Global, uint8_t IK>
Variant& TArrayExpr::DirectCellOf(TDataExpr* E) {
  auto* const A = static_cast<TArrayExpr*>(E);
  const int32_t V = IntOperand<IK>(A, A->FDirectIndex, A->FDirectOperand);
  const TDimension& D = A->FDirectDim;
  if constexpr (Static) {
    // One unsigned compare for both bounds: below the lower one the
    // difference wraps to a value past any count.
    const uint64_t AElement = uint64_t(int64_t(V) - D.LowBound);
    // With bounds 1 to 3, Count is 3: V = 3 gives element 2 and passes, V = 4 gives 3 and fails,
    // and V = 0 wraps to the largest value and fails. The second argument then tells the two
    // errors apart.
    if (__builtin_expect(AElement >= uint64_t(D.Count), 0)) A->IndexError(0, V < D.LowBound);
    // The frame is read after the index ran: a call in it has its own frame.
    Variant* const AFirst = Global ? A->FDirectFirst : A->Stack->Frame + A->FDirectBase + 3 + A->Offset;
    return AFirst[AElement * uint64_t(D.ElementSize)];
  } else {
    // The variable is read after the index has run, so an array that the index expression assigns
    // to it is the one checked and used.
    Variant* const ABase = (Global ? A->Stack->Cells : A->Stack->Frame) + A->FDirectBase;
    TArrayObject* Arr = CellArray(*ABase);
    // A null array counts as empty, so index 0 already exceeds its upper bound. With elements of
    // two cells, V = 2 needs (2 + 1) * 2 = 6 cells.
    if (V < 0) A->IndexError(0, true);
    // V < count, without dividing the cells by the element size.
    if (!Arr || Arr->ElementSize <= 0 || (int64_t(V) + 1) * Arr->ElementSize > int64_t(Arr->Data.size()))
      A->IndexError(0, false);
    if (Arr->ElementSize != D.ElementSize) A->InvalidReference();
    return Arr->Data[size_t(V * D.ElementSize + A->Offset)];
  }
}

template <bool Static, bool Global, uint8_t IK>
int32_t TArrayExpr::DirectIntOf(TExpr* E) {
  return DirectCellOf<Static, Global, IK>(static_cast<TDataExpr*>(E)).AsInteger();
}

Variant& TArrayExpr::LocateCell() {
  if (FastCellFn) return FastCellFn(this);
  return Locate().Cell();
}

void TArrayExpr::Eval(Variant& AResult) {
  if (FOneCellValue) {
    AResult = LocateCell();
    return;
  }
  TDataExpr::Eval(AResult);
}

int32_t TArrayExpr::EvalAsInteger() {
  return LocateCell().AsInteger();
}
double TArrayExpr::EvalAsFloat() {
  return LocateCell().AsFloat();
}
bool TArrayExpr::EvalAsBoolean() {
  return LocateCell().AsBoolean();
}

TCellRef TArrayExpr::Locate() {
  // The indexes are taken before the array is looked at, so that nothing
  // they run can free the array under the reference.
  const int ACount = IndexExprs.Count();
  // Up to eight indexes fit here without a heap allocation; more go to Large.
  int32_t Small[8];
  std::vector<int32_t> Large;
  int32_t* Values = Small;
  if (ACount > 8) {
    Large.resize(size_t(ACount));
    Values = Large.data();
  }
  for (int I = 0; I < ACount; ++I) Values[I] = EvalInt(IndexExprs.Expr(I));

  TCellRef R = BaseExpr->Locate();
  for (int I = 0; I < ACount; ++I) {
    const int32_t V = Values[I];
    const TDimension& D = FDims[size_t(I)];
    if (D.IsStatic) {
      if (V < D.LowBound) Prog->RuntimeError(IndexExprs.Expr(I)->Pos, Format("Lower bound exceeded! Index %d", I));
      if (int64_t(V) - D.LowBound >= D.Count)
        Prog->RuntimeError(IndexExprs.Expr(I)->Pos, Format("Upper bound exceeded! Index %d", I));
      // With bounds 1 to 3 and one-cell elements, V = 3 moves the reference by 3 + (3 - 1) * 1 = 5
      // cells.
      R.Index += 3 + (V - D.LowBound) * D.ElementSize;
    } else {
      TArrayObject* Arr = CellArray(R.Cell());
      if (V < 0) Prog->RuntimeError(IndexExprs.Expr(I)->Pos, Format("Lower bound exceeded! Index %d", I));
      if (!Arr || V >= Arr->Count())
        Prog->RuntimeError(IndexExprs.Expr(I)->Pos, Format("Upper bound exceeded! Index %d", I));
      if (Arr->ElementSize != D.ElementSize) Prog->RuntimeError(IndexExprs.Expr(I)->Pos, "Invalid array reference");
      // The heap array is now the store itself, so a static dimension that follows moves within
      // its cells.
      R = {Arr, V * D.ElementSize};
    }
  }
  R.Index += Offset;
  return R;
}

// ---- constructors ----

TStaticArrayExpr::TStaticArrayExpr(TProgram* AProg, const TScriptPos& APos, TDataExpr* ABaseExpr)
    : TCustomArrayExpr(AProg, APos, ABaseExpr) {
  IsWritable = false;
  if (!Typ) {
    // Bounds 0 to -1 describe an array without elements. Prepare reshapes this symbol in place; it
    // is on the table's owned list, so the node does not delete it.
    auto* ATyp = new TStaticArraySymbol("", 0, -1, nullptr);
    AProg->Table->AddToOwnedList(ATyp);
    Typ = ATyp;
  }
}

TArraySymbol* TStaticArrayExpr::ArrayType() const {
  return static_cast<TArraySymbol*>(Typ);
}

void TStaticArrayExpr::Prepare(TSymbol* ElementType) {
  if (!ElementType) return;
  // Nested constructors get the element type of this one's elements, so the types are handed down
  // level by level. Three elements end up with bounds 0 to 2.
  for (int I = 0; I < IndexExprs.Count(); ++I)
    if (auto* Inner = dynamic_cast<TStaticArrayExpr*>(IndexExprs.Expr(I)))
      if (SymCast<TCustomArraySymbol>(ElementType)) Inner->Prepare(ElementType->Typ);
  ArrayType()->Reshape(ElementType, 0, IndexExprs.Count() - 1);
}

void TStaticArrayExpr::TypeCheck() {
  TSymbol* AElement = ArrayType()->Typ;
  if (!AElement) return;
  for (int I = 0; I < IndexExprs.Count(); ++I) {
    TExpr*& E = IndexExprs[I];
    if (dynamic_cast<TStaticArrayExpr*>(E)) E->TypeCheck();
    // E refers to the list's own entry, so the conversion node takes the element's place there,
    // and the test below sees the converted type.
    if (AElement == Prog->TypFloat && E->Typ == Prog->TypInteger) E = WrapIntegerAsFloat(Prog, E);
    if (!E->Typ || !AElement->IsCompatible(E->Typ))
      Prog->Msgs->AddSyntaxErrorAndStop(E->Pos, Format("Incompatible types: \"%s\" and \"%s\"",
                                                       TypeCaption(AElement).c_str(), TypeCaption(E->Typ).c_str()));
  }
}

namespace {
void StoreElement(TExpr* E, TSymbol* AElement, TData& ACells, int At) {
  const int ASize = AElement ? AElement->Size : 1;
  if (ASize > 1) {
    if (auto* AData = dynamic_cast<TDataExpr*>(E)) {
      const TCellRef R = AData->Locate();
      // Keep holds the source cells during the copy, since they may be temporary ones.
      TRef<TCellStore> Keep(R.Store);
      AElement->CopyData(R.Store->Data, R.Index, ACells, At);
      return;
    }
  }
  Variant V;
  E->Eval(V);
  const int AId = BaseTypeId(AElement);
  if (AId >= btInteger && AId <= btDateTime) V.CoerceToBaseType(AId);
  ACells[size_t(At)] = std::move(V);
}
}  // namespace

void TStaticArrayExpr::Eval(Variant& AResult) {
  TSymbol* AElement = ArrayType()->Typ;
  const int ASize = AElement ? AElement->Size : 1;
  TRef<TArrayObject> Arr(new TArrayObject(ASize, IndexExprs.Count()));
  // Elements of several cells get their type's initial layout before StoreElement copies into
  // them.
  if (AElement && ASize > 1)
    for (int I = 0; I < IndexExprs.Count(); ++I) AElement->InitData(Arr->Data, I * ASize);
  for (int I = 0; I < IndexExprs.Count(); ++I) StoreElement(IndexExprs.Expr(I), AElement, Arr->Data, I * ASize);
  AResult = Variant::Array(Arr.Get());
}

TCellRef TStaticArrayExpr::Locate() {
  TArraySymbol* ATyp = ArrayType();
  TSymbol* AElement = ATyp->Typ;
  const int ASize = AElement ? AElement->Size : 1;
  // At least three cells are made, so that the header fits even for a constructor without
  // elements.
  TRef<TCellStore> ACells(new TCellStore(size_t(std::max(3, ATyp->Size))));
  ATyp->InitData(ACells->Data, 0);
  for (int I = 0; I < IndexExprs.Count() && AElement; ++I)
    StoreElement(IndexExprs.Expr(I), AElement, ACells->Data, 3 + I * ASize);
  // The last evaluation's cells stay alive until the next one; callers copy
  // them at once.
  ResultCells = ACells;
  return {ACells.Get(), Offset};
}

// ---- length ----

TArrayLengthExpr::TArrayLengthExpr(TProgram* AProg, const TScriptPos& APos, TDataExpr* AArrayExpr)
    : TDataExpr(AProg, APos, AProg->TypInteger), ArrayExpr(AArrayExpr), FScratch(new TCellStore(1)) {
  IsWritable = false;
}

int32_t TArrayLengthExpr::EvalAsInteger() {
  TArrayObject* Arr = CellArray(ArrayExpr->Locate().Cell());
  return Arr ? Arr->Count() : 0;
}

// The length is computed anew and put into one scratch cell, so the next Locate of this node
// overwrites it.
TCellRef TArrayLengthExpr::Locate() {
  FScratch->Data[0].SetInteger(EvalAsInteger());
  return {FScratch.Get(), 0};
}

}  // namespace vindral
