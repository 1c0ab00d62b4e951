#pragma once
// The expression model: every part of a compiled script is an expression
// object that knows its program, position and static type. Statements are
// expressions whose value is ignored. Data expressions know where their
// value's cells are, so values can be read and written in place.
//
// Besides the generic Eval into a variant cell, every expression offers
// typed evaluation (EvalAsInteger, EvalAsFloat, ...). The compiler knows the
// static types, so operators call the typed form of their operands and no
// value is boxed where its type is known.

#include <memory>
#include <string>
#include <vector>

#include "script/engine/vsCells.h"
#include "script/engine/vsErrors.h"
#include "script/engine/vsStack.h"
#include "script/engine/vsSymbols.h"

namespace vindral {

class TProgram;

// How a statement was left: normally, or by exit, break or continue. The
// interpreter passes these as return codes; EExit, EBreak and EContinue
// raised by host code are turned into the same codes.
enum class TFlow : uint8_t { Normal, Break, Continue, Exit };

// How a parent may evaluate an operand without a virtual call: a one-cell
// local or global variable, a constant (the simple kinds), an Integer
// operation or comparison of two simple operands, or an Integer operation or
// comparison whose evaluation was specialised for the kinds of its operands
// (fkIntFn, fkBoolFn: call FastIntFn or FastBoolFn). Set by Initialize.
enum TFastKind : uint8_t { fkGeneric, fkLocal, fkGlobal, fkConst, fkIntOp, fkIntCmp, fkIntFn, fkBoolFn };
enum TFastOp : uint8_t { foAdd, foSub, foMul, foDiv, foMod, foEq, foNe, foLt, foLe, foGt, foGe };

class TExpr : public TExprBase {
 public:
  TExpr(TProgram* AProg, const TScriptPos& APos, TSymbol* ATyp = nullptr);

  virtual void Eval(Variant& AResult) = 0;
  virtual void Initialize() {}
  // Returns the expression that is to stand in this one's place.
  virtual TExpr* Optimize() { return this; }
  virtual void TypeCheck() {}

  virtual int32_t EvalAsInteger();
  virtual double EvalAsFloat();
  virtual bool EvalAsBoolean();
  virtual void EvalAsString(ScriptString& AResult);
  // Runs the expression as a statement.
  virtual TFlow Execute();

  bool IsIntegerType(TSymbol* Sym) const;
  bool IsFloatType(TSymbol* Sym) const;
  bool IsStringType(TSymbol* Sym) const;
  bool IsBooleanType(TSymbol* Sym) const;
  bool IsVariantType(TSymbol* Sym) const;

  // Makes a TProgramInfo over the current table, creates an EHostException
  // object through its constructor and returns the registered object.
  TScriptObj* CreateHostExceptionObj(const std::string& AClassName, const std::string& AMessage);

  TScriptPos Pos;
  TProgram* Prog;
  TSymbol* Typ;
  uint8_t FastKind = fkGeneric;
  uint8_t FastOp = 0;                  // fkIntOp, fkIntCmp
  int FastOffset = 0;                  // fkLocal: from the base pointer; fkGlobal: absolute
  const Variant* FastConst = nullptr;  // fkConst, fkGlobal: the fixed cell
  TStack* FastStack;
  TProgram* StepRoot;  // Prog->Root, whose statement hook the specialised forms call
  // fkIntOp, fkIntCmp: copies of the two simple operands' addresses, so that
  // evaluating them touches no other node.
  struct TFastOperand {
    bool Local = false;
    int Offset = 0;
    const Variant* Cell = nullptr;
  };
  TFastOperand FastA, FastB;
  int32_t (*FastIntFn)(TExpr* E) = nullptr;
  bool (*FastBoolFn)(TExpr* E) = nullptr;
  // Execute specialised when the statement was initialized, or null.
  TFlow (*FastExec)(TExpr* E) = nullptr;
};

// Runs a statement, through its specialised form when it has one.
inline TFlow RunStatement(TExpr* E) {
  return E->FastExec ? E->FastExec(E) : E->Execute();
}

inline bool IsSimpleFast(const TExpr* E) {
  return E->FastKind >= fkLocal && E->FastKind <= fkConst;
}

// The cell of an operand of a simple fast kind: frame-relative for locals,
// a fixed cell for globals and constants.
inline const Variant& FastValue(const TExpr* E) {
  if (E->FastKind == fkLocal) return E->FastStack->Frame[E->FastOffset];
  return *E->FastConst;
}
inline const Variant& OperandValue(const TExpr* E, const TExpr::TFastOperand& O) {
  return O.Local ? E->FastStack->Frame[O.Offset] : *O.Cell;
}

[[gnu::always_inline]] inline int32_t FastIntOp(const TExpr* E) {
  const int32_t A = OperandValue(E, E->FastA).AsInteger();
  const int32_t B = OperandValue(E, E->FastB).AsInteger();
  switch (E->FastOp) {
    case foAdd:
      return WrapAdd(A, B);
    case foSub:
      return WrapSub(A, B);
    case foMul:
      return WrapMul(A, B);
    case foDiv:
      return IntDiv(A, B);
    default:
      return IntMod(A, B);
  }
}
[[gnu::always_inline]] inline bool FastIntCmp(const TExpr* E) {
  const int32_t A = OperandValue(E, E->FastA).AsInteger();
  const int32_t B = OperandValue(E, E->FastB).AsInteger();
  switch (E->FastOp) {
    case foEq:
      return A == B;
    case foNe:
      return A != B;
    case foLt:
      return A < B;
    case foLe:
      return A <= B;
    case foGt:
      return A > B;
    default:
      return A >= B;
  }
}

[[gnu::always_inline]] inline int32_t EvalInt(TExpr* E) {
  switch (E->FastKind) {
    case fkIntFn:
      return E->FastIntFn(E);
    case fkIntOp:
      return FastIntOp(E);
    case fkLocal:
    case fkGlobal:
    case fkConst:
      return FastValue(E).AsInteger();
    default:
      return E->EvalAsInteger();
  }
}
inline double EvalFloat(TExpr* E) {
  return IsSimpleFast(E) ? FastValue(E).AsFloat() : E->EvalAsFloat();
}
[[gnu::always_inline]] inline bool EvalBool(TExpr* E) {
  switch (E->FastKind) {
    case fkBoolFn:
      return E->FastBoolFn(E);
    case fkIntCmp:
      return FastIntCmp(E);
    case fkLocal:
    case fkGlobal:
    case fkConst:
      return FastValue(E).AsBoolean();
    default:
      return E->EvalAsBoolean();
  }
}
inline void EvalStr(TExpr* E, ScriptString& AOut) {
  if (IsSimpleFast(E))
    AOut = FastValue(E).AsScriptString();
  else
    E->EvalAsString(AOut);
}
inline void EvalValue(TExpr* E, Variant& AOut) {
  if (IsSimpleFast(E))
    AOut = FastValue(E);
  else
    E->Eval(AOut);
}

class TNullExpr : public TExpr {
 public:
  using TExpr::TExpr;
  void Eval(Variant&) override;
  TFlow Execute() override;
};

// A run of owned expressions.
class TExprList {
 public:
  void Add(TExpr* AExpr) { FItems.push_back(AExpr); }
  int Count() const { return int(FItems.size()); }
  TExpr* Expr(int AIndex) const { return FItems.at(size_t(AIndex)); }
  TExpr*& operator[](int AIndex) { return FItems[size_t(AIndex)]; }
  void Insert(int AIndex, TExpr* AExpr) { FItems.insert(FItems.begin() + AIndex, AExpr); }
  void Delete(int AIndex) { FItems.erase(FItems.begin() + AIndex); }
  void Clear() { FItems.clear(); }
  void Optimize(bool RemoveNulls);
  void Initialize();
  std::vector<TExpr*>::iterator begin() { return FItems.begin(); }
  std::vector<TExpr*>::iterator end() { return FItems.end(); }

 private:
  std::vector<TExpr*> FItems;
};

// Where a value's first cell lives.
struct TCellRef {
  TCellStore* Store;
  int Index;
  Variant& Cell() const { return Store->Data[size_t(Index)]; }
};

class TDataExpr : public TExpr {
 public:
  TDataExpr(TProgram* AProg, const TScriptPos& APos, TSymbol* ATyp);

  // The location of the value's cells (evaluating whatever is needed).
  virtual TCellRef Locate() = 0;
  virtual int Addr() { return Locate().Index; }
  virtual TData& GetData() { return Locate().Store->Data; }
  // The value's first cell, for reading or writing one cell in place.
  virtual Variant& LocateCell() { return Locate().Cell(); }
  // Writes one cell, converted to the kind the static type promises.
  virtual void AssignValue(const Variant& AValue);
  virtual void AssignExpr(TExpr* AExpr);
  virtual void AssignDataExpr(TDataExpr* ADataExpr);
  void IncOffset(int Delta) { Offset += Delta; }

  void Eval(Variant& AResult) override;
  int32_t EvalAsInteger() override { return LocateCell().AsInteger(); }
  double EvalAsFloat() override { return LocateCell().AsFloat(); }
  bool EvalAsBoolean() override { return LocateCell().AsBoolean(); }
  void EvalAsString(ScriptString& AResult) override { AResult = LocateCell().AsScriptString(); }
  void Initialize() override { FBaseId = -1; }

  // The base type id of the static type, computed once.
  int BaseId() {
    if (FBaseId < 0) FBaseId = BaseTypeId(Typ);
    return FBaseId;
  }

  // The cell to write for a one-cell local or global target, else null.
  Variant* FastTarget() {
    if (FastKind == fkLocal) return &Stack->Frame[FastOffset];
    if (FastKind == fkGlobal) return const_cast<Variant*>(FastConst);
    return nullptr;
  }

  bool IsWritable = true;
  int Offset = 0;
  TStack* Stack;
  // LocateCell specialised when the expression was initialized, or null.
  Variant& (*FastCellFn)(TDataExpr* E) = nullptr;

 protected:
  int FBaseId = -1;
};

// The cell an assignment writes: the specialised form when there is one.
inline Variant& TargetCell(TDataExpr* E) {
  return E->FastCellFn ? E->FastCellFn(E) : E->LocateCell();
}

class TVarExpr : public TDataExpr {
 public:
  TVarExpr(TProgram* AProg, const TScriptPos& APos, TSymbol* ATyp, TDataSymbol* ADataSym);
  TCellRef Locate() override { return {Stack, Stack->BasePointer + Offset}; }
  Variant& LocateCell() override { return Stack->Frame[Offset]; }
  Variant& Cell() { return Stack->Frame[Offset]; }
  void Eval(Variant& AResult) override;
  int32_t EvalAsInteger() override { return Cell().AsInteger(); }
  double EvalAsFloat() override { return Cell().AsFloat(); }
  bool EvalAsBoolean() override { return Cell().AsBoolean(); }
  void EvalAsString(ScriptString& AResult) override { AResult = Cell().AsScriptString(); }
  // Same variable and same member offset.
  bool SameLocation(const TDataExpr* Other) const;
  void Initialize() override;
  TDataSymbol* DataSym;
};

// A variable of the main program seen from anywhere: globals always start at
// cell 0, so they are addressed absolutely.
class TVarGlobalExpr : public TVarExpr {
 public:
  using TVarExpr::TVarExpr;
  TCellRef Locate() override { return {Stack, Offset}; }
  Variant& LocateCell() override { return Stack->Cells[Offset]; }
  Variant& GlobalCell() { return Stack->Cells[Offset]; }
  void Eval(Variant& AResult) override;
  int32_t EvalAsInteger() override { return GlobalCell().AsInteger(); }
  double EvalAsFloat() override { return GlobalCell().AsFloat(); }
  bool EvalAsBoolean() override { return GlobalCell().AsBoolean(); }
  void EvalAsString(ScriptString& AResult) override { AResult = GlobalCell().AsScriptString(); }
  void Initialize() override;
};

class TVarParentExpr : public TVarExpr {
 public:
  TVarParentExpr(TProgram* AProg, const TScriptPos& APos, TSymbol* ATyp, TDataSymbol* ADataSym);
  TCellRef Locate() override { return {Stack, Stack->GetBasePointer(Level) + Offset}; }
  Variant& LocateCell() override { return Locate().Cell(); }
  void Eval(Variant& AResult) override { AResult = Locate().Cell(); }
  int32_t EvalAsInteger() override { return Locate().Cell().AsInteger(); }
  double EvalAsFloat() override { return Locate().Cell().AsFloat(); }
  bool EvalAsBoolean() override { return Locate().Cell().AsBoolean(); }
  void EvalAsString(ScriptString& AResult) override { AResult = Locate().Cell().AsScriptString(); }
  int Level;
};

// A by-reference parameter: its cell refers to the argument's cell.
class TVarParamExpr : public TVarExpr {
 public:
  TVarParamExpr(TProgram* AProg, const TScriptPos& APos, TSymbol* ATyp, TDataSymbol* ADataSym);
  TCellRef Locate() override { return Deref(Stack->BasePointer + StackAddr); }
  Variant& LocateCell() override { return Locate().Cell(); }
  void Eval(Variant& AResult) override { AResult = Locate().Cell(); }
  int32_t EvalAsInteger() override { return Locate().Cell().AsInteger(); }
  double EvalAsFloat() override { return Locate().Cell().AsFloat(); }
  bool EvalAsBoolean() override { return Locate().Cell().AsBoolean(); }
  void EvalAsString(ScriptString& AResult) override { AResult = Locate().Cell().AsScriptString(); }
  int StackAddr;

 protected:
  TCellRef Deref(int CellIndex) {
    const Variant& ARef = Stack->Data[size_t(CellIndex)];
    if (ARef.Kind() == TVarKind::Ref) return {ARef.RefStore(), ARef.RefIndex() + Offset};
    // A cell that holds no reference stands for its own value.
    return {Stack, CellIndex + Offset};
  }
};

class TVarParamParentExpr : public TVarParamExpr {
 public:
  TVarParamParentExpr(TProgram* AProg, const TScriptPos& APos, TSymbol* ATyp, TDataSymbol* ADataSym);
  TCellRef Locate() override { return Deref(Stack->GetBasePointer(Level) + StackAddr); }
  int Level;
};

class TConstExpr : public TDataExpr {
 public:
  TConstExpr(TProgram* AProg, const TScriptPos& APos, TSymbol* ATyp, const Variant& AValue);
  TConstExpr(TProgram* AProg, const TScriptPos& APos, TSymbol* ATyp, TRef<TCellStore> AData);
  TCellRef Locate() override { return {Data.Get(), Offset}; }
  void Eval(Variant& AResult) override { AResult = Data->Data[size_t(Offset)]; }
  int32_t EvalAsInteger() override { return Data->Data[size_t(Offset)].AsInteger(); }
  double EvalAsFloat() override { return Data->Data[size_t(Offset)].AsFloat(); }
  bool EvalAsBoolean() override { return Data->Data[size_t(Offset)].AsBoolean(); }
  void EvalAsString(ScriptString& AResult) override { AResult = Data->Data[size_t(Offset)].AsScriptString(); }
  const Variant& Value() const { return Data->Data[size_t(Offset)]; }
  void Initialize() override;
  TRef<TCellStore> Data;
};

class TFieldExpr : public TDataExpr {
 public:
  TFieldExpr(TProgram* AProg, const TScriptPos& APos, TSymbol* ATyp, TFieldSymbol* Field, TExpr* AObjExpr);
  TCellRef Locate() override { return {Object(), Offset}; }
  int32_t EvalAsInteger() override { return Object()->Data[size_t(Offset)].AsInteger(); }
  double EvalAsFloat() override { return Object()->Data[size_t(Offset)].AsFloat(); }
  bool EvalAsBoolean() override { return Object()->Data[size_t(Offset)].AsBoolean(); }
  void Initialize() override;
  TExpr* Optimize() override;
  TExpr* ObjExpr;

 private:
  TScriptObj* Object() {
    const int AId = EvalInt(ObjExpr);
    if (AId == FCachedId && FCachedObj && *FGeneration == FCachedGeneration) return FCachedObj;
    return FindObject(AId);
  }
  TScriptObj* FindObject(int AId);
  // The object last found, valid while no object has gone since.
  int FCachedId = 0;
  TScriptObj* FCachedObj = nullptr;
  uint32_t FCachedGeneration = 0;
  const uint32_t* FGeneration;  // the root program's ObjectGeneration
};

class TInitDataExpr : public TExpr {
 public:
  TInitDataExpr(TProgram* AProg, const TScriptPos& APos, TDataExpr* ADataExpr)
      : TExpr(AProg, APos, nullptr), DataExpr(ADataExpr) {}
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override;
  void Initialize() override { DataExpr->Initialize(); }
  TDataExpr* DataExpr;
};

class TBlockExpr : public TExpr {
 public:
  TBlockExpr(TProgram* AProg, const TScriptPos& APos);
  void AddStatement(TExpr* AExpr) { Statements.Add(AExpr); }
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override;
  void Initialize() override {
    Statements.Initialize();
    FSwapTable = Table && Table->Count() > 0;
  }
  TExpr* Optimize() override;
  TExprList Statements;
  std::unique_ptr<TSymbolTable> Table;

 private:
  bool FSwapTable = true;  // a block without declarations keeps the current table
};

class TAssignExpr : public TExpr {
 public:
  TAssignExpr(TProgram* AProg, const TScriptPos& APos, TDataExpr* ALeft, TExpr* ARight);
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override;
  void Initialize() override;
  TExpr* Optimize() override;
  void TypeCheck() override;
  TDataExpr* Left;
  TExpr* Right;

 protected:
  enum class Mode : uint8_t { Generic, Integer, Float, String, Boolean, Append };
  Mode FMode = Mode::Generic;
  TExpr* FAppendPiece = nullptr;  // s := s + piece
  // s := s + a + b + ...: the pieces after s, left to right.
  std::vector<TExpr*> FAppendChain;
  TExpr* FAppendBase = nullptr;  // the left end, which reads s

 private:
  // The Integer assignment to a target of the kind TK (a local, a fixed
  // cell, an element found by the target's own function, any other) from a
  // value read as of the operand kind RK.
  enum : uint8_t { tkLocal, tkFixed, tkCellFn, tkOther };
  template <uint8_t TK, uint8_t RK>
  static TFlow IntAssignOf(TExpr* E);
  void ChooseFastExec();
};

class TAssignDataExpr : public TAssignExpr {
 public:
  TAssignDataExpr(TProgram* AProg, const TScriptPos& APos, TDataExpr* ALeft, TExpr* ARight);
  TFlow Execute() override;
  void Initialize() override;
  TExpr* Optimize() override;
  int Size;
};

class TIncrExpr : public TExpr {
 public:
  TIncrExpr(TProgram* AProg, const TScriptPos& APos, TDataExpr* ALeft, TExpr* ARight);
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override;
  void Initialize() override;
  TDataExpr* Left;
  TExpr* Right;

 private:
  int FMode = 0;
  // The Integer increment of a local (L true) or a fixed cell by a value
  // read as of the operand kind RK.
  template <bool L, uint8_t RK>
  static TFlow IntIncrementOf(TExpr* E);
};

// The elements of the static array Arr whose cells start at R, as a new
// dynamic array.
TRef<TArrayObject> StaticArrayCopy(const TArraySymbol* Arr, const TCellRef& R);

// Builds the variable expression for a data symbol seen from Prog.
TDataExpr* MakeVarExpr(TProgram* AProg, const TScriptPos& APos, TDataSymbol* ADataSym);

}  // namespace vindral
