#pragma once
// Indexed access into static and dynamic arrays with bounds checks, array
// constructors and the length of dynamic arrays. Static arrays lie in the
// cells of their variable (three header cells, then the elements); dynamic
// arrays are reference-counted heap arrays.

#include "script/engine/vsExprs.h"

namespace vindral {

class TCustomArrayExpr : public TDataExpr {
 public:
  TCustomArrayExpr(TProgram* AProg, const TScriptPos& APos, TDataExpr* ABaseExpr);
  virtual void AddIndex(TExpr* AExpr) = 0;
  void Initialize() override;
  TExpr* Optimize() override;
  TDataExpr* BaseExpr;
  TExprList IndexExprs;
};

class TArrayExpr : public TCustomArrayExpr {
 public:
  using TCustomArrayExpr::TCustomArrayExpr;
  void AddIndex(TExpr* AExpr) override;
  void Initialize() override;
  TCellRef Locate() override;
  Variant& LocateCell() override;
  void Eval(Variant& AResult) override;
  int32_t EvalAsInteger() override;
  double EvalAsFloat() override;
  bool EvalAsBoolean() override;

 private:
  // One index step, known at compile time.
  struct TDimension {
    bool IsStatic;
    int LowBound;
    int Count;
    int ElementSize;
  };
  std::vector<TDimension> FDims;
  // One index into an array variable of the running frame or the globals:
  // the element is found from the frame's cells without locating the base.
  enum : uint8_t { kNoDirect, kDirectStatic, kDirectDynamic };
  uint8_t FDirect = kNoDirect;
  bool FDirectGlobal = false;
  bool FOneCellValue = false;       // the element is one plain cell
  int FDirectBase = 0;              // the array variable's first cell, from the frame (or absolute)
  Variant* FDirectFirst = nullptr;  // a global static array's first element's cell (cells never move)
  TExpr* FDirectIndex = nullptr;
  TFastOperand FDirectOperand;  // the index's cell when it is a simple operand
  TDimension FDirectDim{};
  // The element for an array of the kind Static in the globals or the frame,
  // the index read as of the operand kind IK.
  template <bool Static, bool Global, uint8_t IK>
  static Variant& DirectCellOf(TDataExpr* E);
  template <bool Static, bool Global, uint8_t IK>
  static int32_t DirectIntOf(TExpr* E);
  [[noreturn]] void IndexError(int AIndex, bool ALower);
  [[noreturn]] void InvalidReference();
};

// An array constructor: IndexExprs holds the elements.
class TStaticArrayExpr : public TCustomArrayExpr {
 public:
  TStaticArrayExpr(TProgram* AProg, const TScriptPos& APos, TDataExpr* ABaseExpr);
  void AddIndex(TExpr* AExpr) override { IndexExprs.Add(AExpr); }
  // Gives the constructor its element type (and bounds 0..count - 1).
  void Prepare(TSymbol* ElementType);
  void TypeCheck() override;
  // As a value: a new dynamic array holding the elements.
  void Eval(Variant& AResult) override;
  // As cells: a static array in fresh cells of its own.
  TCellRef Locate() override;
  TArraySymbol* ArrayType() const;
  TRef<TCellStore> ResultCells;  // the cells of the last Locate
};

class TArrayLengthExpr : public TDataExpr {
 public:
  TArrayLengthExpr(TProgram* AProg, const TScriptPos& APos, TDataExpr* AArrayExpr);
  TCellRef Locate() override;
  void Eval(Variant& AResult) override { AResult.SetInteger(EvalAsInteger()); }
  int32_t EvalAsInteger() override;
  void Initialize() override { ArrayExpr->Initialize(); }
  TDataExpr* ArrayExpr;

 private:
  TRef<TCellStore> FScratch;
};

// The dynamic array held by a cell (none for an unassigned array).
TArrayObject* CellArray(const Variant& ACell);

}  // namespace vindral
