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
// local or global variable, a constant (the simple kinds), or an Integer
// operation or comparison of two simple operands. Set by Initialize.
enum TFastKind : uint8_t { fkGeneric, fkLocal, fkGlobal, fkConst, fkIntOp, fkIntCmp };
enum TFastOp : uint8_t { foAdd, foSub, foMul, foDiv, foMod, foEq, foNe, foLt, foLe, foGt, foGe };

class TExpr : public TExprBase {
 public:
  TExpr(TProgram* prog, const TScriptPos& pos, TSymbol* typ = nullptr);

  virtual void Eval(Variant& result) = 0;
  virtual void Initialize() {}
  // Returns the expression that is to stand in this one's place.
  virtual TExpr* Optimize() { return this; }
  virtual void TypeCheck() {}

  virtual int32_t EvalAsInteger();
  virtual double EvalAsFloat();
  virtual bool EvalAsBoolean();
  virtual void EvalAsString(ScriptString& result);
  // Runs the expression as a statement.
  virtual TFlow Execute();

  bool IsIntegerType(TSymbol* sym) const;
  bool IsFloatType(TSymbol* sym) const;
  bool IsStringType(TSymbol* sym) const;
  bool IsBooleanType(TSymbol* sym) const;
  bool IsVariantType(TSymbol* sym) const;

  // Makes a TProgramInfo over the current table, creates an EHostException
  // object through its constructor and returns the registered object.
  TScriptObj* CreateHostExceptionObj(const std::string& className, const std::string& message);

  TScriptPos Pos;
  TProgram* Prog;
  TSymbol* Typ;
  uint8_t FastKind = fkGeneric;
  uint8_t FastOp = 0;                  // fkIntOp, fkIntCmp
  int FastOffset = 0;                  // fkLocal: from the base pointer; fkGlobal: absolute
  const Variant* FastConst = nullptr;  // fkConst, fkGlobal: the fixed cell
  TStack* FastStack;
  // fkIntOp, fkIntCmp: copies of the two simple operands' addresses, so that
  // evaluating them touches no other node.
  struct TFastOperand {
    bool Local = false;
    int Offset = 0;
    const Variant* Cell = nullptr;
  };
  TFastOperand FastA, FastB;
};

inline bool IsSimpleFast(const TExpr* e) { return e->FastKind >= fkLocal && e->FastKind <= fkConst; }

// The cell of an operand of a simple fast kind: frame-relative for locals,
// a fixed cell for globals and constants.
inline const Variant& FastValue(const TExpr* e) {
  if (e->FastKind == fkLocal) return e->FastStack->Frame[e->FastOffset];
  return *e->FastConst;
}
int32_t IntDiv(int32_t a, int32_t b);
int32_t IntMod(int32_t a, int32_t b);

inline const Variant& OperandValue(const TExpr* e, const TExpr::TFastOperand& o) {
  return o.Local ? e->FastStack->Frame[o.Offset] : *o.Cell;
}

inline int32_t FastIntOp(const TExpr* e) {
  const int32_t a = OperandValue(e, e->FastA).AsInteger();
  const int32_t b = OperandValue(e, e->FastB).AsInteger();
  switch (e->FastOp) {
    case foAdd: return WrapAdd(a, b);
    case foSub: return WrapSub(a, b);
    case foMul: return WrapMul(a, b);
    case foDiv: return IntDiv(a, b);
    default: return IntMod(a, b);
  }
}
inline bool FastIntCmp(const TExpr* e) {
  const int32_t a = OperandValue(e, e->FastA).AsInteger();
  const int32_t b = OperandValue(e, e->FastB).AsInteger();
  switch (e->FastOp) {
    case foEq: return a == b;
    case foNe: return a != b;
    case foLt: return a < b;
    case foLe: return a <= b;
    case foGt: return a > b;
    default: return a >= b;
  }
}

inline int32_t EvalInt(TExpr* e) {
  switch (e->FastKind) {
    case fkGeneric: return e->EvalAsInteger();
    case fkIntOp: return FastIntOp(e);
    case fkIntCmp: return e->EvalAsInteger();
    default: return FastValue(e).AsInteger();
  }
}
inline double EvalFloat(TExpr* e) { return IsSimpleFast(e) ? FastValue(e).AsFloat() : e->EvalAsFloat(); }
inline bool EvalBool(TExpr* e) {
  switch (e->FastKind) {
    case fkIntCmp: return FastIntCmp(e);
    case fkLocal:
    case fkGlobal:
    case fkConst: return FastValue(e).AsBoolean();
    default: return e->EvalAsBoolean();
  }
}
inline void EvalStr(TExpr* e, ScriptString& out) {
  if (IsSimpleFast(e))
    out = FastValue(e).AsScriptString();
  else
    e->EvalAsString(out);
}
inline void EvalValue(TExpr* e, Variant& out) {
  if (IsSimpleFast(e))
    out = FastValue(e);
  else
    e->Eval(out);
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
  void Add(TExpr* expr) { items_.push_back(expr); }
  int Count() const { return int(items_.size()); }
  TExpr* Expr(int index) const { return items_.at(size_t(index)); }
  TExpr*& operator[](int index) { return items_[size_t(index)]; }
  void Insert(int index, TExpr* expr) { items_.insert(items_.begin() + index, expr); }
  void Delete(int index) { items_.erase(items_.begin() + index); }
  void Clear() { items_.clear(); }
  void Optimize(bool removeNulls);
  void Initialize();
  std::vector<TExpr*>::iterator begin() { return items_.begin(); }
  std::vector<TExpr*>::iterator end() { return items_.end(); }

 private:
  std::vector<TExpr*> items_;
};

// Where a value's first cell lives.
struct TCellRef {
  TCellStore* Store;
  int Index;
  Variant& Cell() const { return Store->Data[size_t(Index)]; }
};

class TDataExpr : public TExpr {
 public:
  TDataExpr(TProgram* prog, const TScriptPos& pos, TSymbol* typ);

  // The location of the value's cells (evaluating whatever is needed).
  virtual TCellRef Locate() = 0;
  virtual int Addr() { return Locate().Index; }
  virtual TData& GetData() { return Locate().Store->Data; }
  // Writes one cell, converted to the kind the static type promises.
  virtual void AssignValue(const Variant& value);
  virtual void AssignExpr(TExpr* expr);
  virtual void AssignDataExpr(TDataExpr* dataExpr);
  void IncOffset(int delta) { Offset += delta; }

  void Eval(Variant& result) override;
  int32_t EvalAsInteger() override { return Locate().Cell().AsInteger(); }
  double EvalAsFloat() override { return Locate().Cell().AsFloat(); }
  bool EvalAsBoolean() override { return Locate().Cell().AsBoolean(); }
  void EvalAsString(ScriptString& result) override { result = Locate().Cell().AsScriptString(); }
  void Initialize() override { baseId_ = -1; }

  // The base type id of the static type, computed once.
  int BaseId() {
    if (baseId_ < 0) baseId_ = BaseTypeId(Typ);
    return baseId_;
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

 protected:
  int baseId_ = -1;
};

class TVarExpr : public TDataExpr {
 public:
  TVarExpr(TProgram* prog, const TScriptPos& pos, TSymbol* typ, TDataSymbol* dataSym);
  TCellRef Locate() override { return {Stack, Stack->BasePointer + Offset}; }
  Variant& Cell() { return Stack->Frame[Offset]; }
  void Eval(Variant& result) override;
  int32_t EvalAsInteger() override { return Cell().AsInteger(); }
  double EvalAsFloat() override { return Cell().AsFloat(); }
  bool EvalAsBoolean() override { return Cell().AsBoolean(); }
  void EvalAsString(ScriptString& result) override { result = Cell().AsScriptString(); }
  // Same variable and same member offset.
  bool SameLocation(const TDataExpr* other) const;
  void Initialize() override;
  TDataSymbol* DataSym;
};

// A variable of the main program seen from anywhere: globals always start at
// cell 0, so they are addressed absolutely.
class TVarGlobalExpr : public TVarExpr {
 public:
  using TVarExpr::TVarExpr;
  TCellRef Locate() override { return {Stack, Offset}; }
  Variant& GlobalCell() { return Stack->Cells[Offset]; }
  void Eval(Variant& result) override;
  int32_t EvalAsInteger() override { return GlobalCell().AsInteger(); }
  double EvalAsFloat() override { return GlobalCell().AsFloat(); }
  bool EvalAsBoolean() override { return GlobalCell().AsBoolean(); }
  void EvalAsString(ScriptString& result) override { result = GlobalCell().AsScriptString(); }
  void Initialize() override;
};

class TVarParentExpr : public TVarExpr {
 public:
  TVarParentExpr(TProgram* prog, const TScriptPos& pos, TSymbol* typ, TDataSymbol* dataSym);
  TCellRef Locate() override { return {Stack, Stack->GetBasePointer(Level) + Offset}; }
  void Eval(Variant& result) override { result = Locate().Cell(); }
  int32_t EvalAsInteger() override { return Locate().Cell().AsInteger(); }
  double EvalAsFloat() override { return Locate().Cell().AsFloat(); }
  bool EvalAsBoolean() override { return Locate().Cell().AsBoolean(); }
  void EvalAsString(ScriptString& result) override { result = Locate().Cell().AsScriptString(); }
  int Level;
};

// A by-reference parameter: its cell refers to the argument's cell.
class TVarParamExpr : public TVarExpr {
 public:
  TVarParamExpr(TProgram* prog, const TScriptPos& pos, TSymbol* typ, TDataSymbol* dataSym);
  TCellRef Locate() override { return Deref(Stack->BasePointer + StackAddr); }
  void Eval(Variant& result) override { result = Locate().Cell(); }
  int32_t EvalAsInteger() override { return Locate().Cell().AsInteger(); }
  double EvalAsFloat() override { return Locate().Cell().AsFloat(); }
  bool EvalAsBoolean() override { return Locate().Cell().AsBoolean(); }
  void EvalAsString(ScriptString& result) override { result = Locate().Cell().AsScriptString(); }
  int StackAddr;

 protected:
  TCellRef Deref(int cellIndex) {
    const Variant& ref = Stack->Data[size_t(cellIndex)];
    if (ref.Kind() == TVarKind::Ref) return {ref.RefStore(), ref.RefIndex() + Offset};
    // A cell that holds no reference stands for its own value.
    return {Stack, cellIndex + Offset};
  }
};

class TVarParamParentExpr : public TVarParamExpr {
 public:
  TVarParamParentExpr(TProgram* prog, const TScriptPos& pos, TSymbol* typ, TDataSymbol* dataSym);
  TCellRef Locate() override { return Deref(Stack->GetBasePointer(Level) + StackAddr); }
  int Level;
};

class TConstExpr : public TDataExpr {
 public:
  TConstExpr(TProgram* prog, const TScriptPos& pos, TSymbol* typ, const Variant& value);
  TConstExpr(TProgram* prog, const TScriptPos& pos, TSymbol* typ, TRef<TCellStore> data);
  TCellRef Locate() override { return {Data.Get(), Offset}; }
  void Eval(Variant& result) override { result = Data->Data[size_t(Offset)]; }
  int32_t EvalAsInteger() override { return Data->Data[size_t(Offset)].AsInteger(); }
  double EvalAsFloat() override { return Data->Data[size_t(Offset)].AsFloat(); }
  bool EvalAsBoolean() override { return Data->Data[size_t(Offset)].AsBoolean(); }
  void EvalAsString(ScriptString& result) override { result = Data->Data[size_t(Offset)].AsScriptString(); }
  const Variant& Value() const { return Data->Data[size_t(Offset)]; }
  void Initialize() override;
  TRef<TCellStore> Data;
};

class TFieldExpr : public TDataExpr {
 public:
  TFieldExpr(TProgram* prog, const TScriptPos& pos, TSymbol* typ, TFieldSymbol* field, TExpr* objExpr);
  TCellRef Locate() override { return {Object(), Offset}; }
  int32_t EvalAsInteger() override { return Object()->Data[size_t(Offset)].AsInteger(); }
  double EvalAsFloat() override { return Object()->Data[size_t(Offset)].AsFloat(); }
  bool EvalAsBoolean() override { return Object()->Data[size_t(Offset)].AsBoolean(); }
  void Initialize() override;
  TExpr* Optimize() override;
  TExpr* ObjExpr;

 private:
  TScriptObj* Object() {
    const int id = EvalInt(ObjExpr);
    if (id == cachedId_ && cachedObj_ && *generation_ == cachedGeneration_) return cachedObj_;
    return FindObject(id);
  }
  TScriptObj* FindObject(int id);
  // The object last found, valid while no object has gone since.
  int cachedId_ = 0;
  TScriptObj* cachedObj_ = nullptr;
  uint32_t cachedGeneration_ = 0;
  const uint32_t* generation_;  // the root program's ObjectGeneration
};

class TInitDataExpr : public TExpr {
 public:
  TInitDataExpr(TProgram* prog, const TScriptPos& pos, TDataExpr* dataExpr)
      : TExpr(prog, pos, nullptr), DataExpr(dataExpr) {}
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override;
  void Initialize() override { DataExpr->Initialize(); }
  TDataExpr* DataExpr;
};

class TBlockExpr : public TExpr {
 public:
  TBlockExpr(TProgram* prog, const TScriptPos& pos);
  void AddStatement(TExpr* expr) { Statements.Add(expr); }
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override;
  void Initialize() override {
    Statements.Initialize();
    swapTable_ = Table && Table->Count() > 0;
  }
  TExpr* Optimize() override;
  TExprList Statements;
  std::unique_ptr<TSymbolTable> Table;

 private:
  bool swapTable_ = true;  // a block without declarations keeps the current table
};

class TAssignExpr : public TExpr {
 public:
  TAssignExpr(TProgram* prog, const TScriptPos& pos, TDataExpr* left, TExpr* right);
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override;
  void Initialize() override;
  TExpr* Optimize() override;
  void TypeCheck() override;
  TDataExpr* Left;
  TExpr* Right;

 protected:
  enum class Mode : uint8_t { Generic, Integer, Float, String, Boolean, Append };
  Mode mode_ = Mode::Generic;
  TExpr* appendPiece_ = nullptr;  // s := s + piece
};

class TAssignDataExpr : public TAssignExpr {
 public:
  TAssignDataExpr(TProgram* prog, const TScriptPos& pos, TDataExpr* left, TExpr* right);
  TFlow Execute() override;
  void Initialize() override;
  TExpr* Optimize() override;
  int Size;
};

class TIncrExpr : public TExpr {
 public:
  TIncrExpr(TProgram* prog, const TScriptPos& pos, TDataExpr* left, TExpr* right);
  void Eval(Variant&) override { Execute(); }
  TFlow Execute() override;
  void Initialize() override;
  TDataExpr* Left;
  TExpr* Right;

 private:
  int mode_ = 0;
};

// Builds the variable expression for a data symbol seen from Prog.
TDataExpr* MakeVarExpr(TProgram* prog, const TScriptPos& pos, TDataSymbol* dataSym);

}  // namespace vindral
