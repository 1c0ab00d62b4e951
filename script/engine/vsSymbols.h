#pragma once
// The engine's model of names: symbols of types, values, routines, classes
// and units; symbol tables with case-insensitive lookup through ordered
// parents; the address generator of frames; the script object; and the
// interfaces behind function symbols and connector types.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "script/engine/vsAddrGenerator.h"
#include "script/engine/vsCells.h"
#include "script/engine/vsExternalObject.h"
#include "script/engine/vsUnitIntf.h"

namespace vindral {

class TProgram;
class TExpr;
class TFuncExpr;
class TFuncSymbol;
class TSymbolTable;
class TClassSymbol;
class TScriptObj;

// Runs as a script object goes; hosts see the object's id (TCleanUpEvent).
using TObjectDestroyEvent = std::function<void(TScriptObj* AObj, TExternalObject& AExternalObject)>;

// Root of the expression classes.
class TExprBase {
 public:
  virtual ~TExprBase() = default;
};

// The executable behind a function symbol: a script body, a host function or
// method, or nothing.
class IExecutable {
 public:
  virtual ~IExecutable() = default;
  virtual void Initialize() {}
  // The expression that is to stand for a call (the call itself by default).
  virtual TExpr* Optimize(TFuncExpr* FuncExpr);
  virtual void Call(TProgram* ACaller, TFuncSymbol* AFuncSym) = 0;
};
using IExecutablePtr = std::shared_ptr<IExecutable>;

// ---- connectors ----

struct TConnectorParam {
  bool IsVarParam = false;
  class TSymbol* TypSym = nullptr;
};
using TConnectorParams = std::vector<TConnectorParam>;
using TConnectorArgs = std::vector<TData>;

class IConnectorCall {
 public:
  virtual ~IConnectorCall() = default;
  virtual void Call(const Variant& ABase, TConnectorArgs& AArgs, TData& AResult) = 0;
};
class IConnectorMember {
 public:
  virtual ~IConnectorMember() = default;
  virtual void Read(const Variant& ABase, TData& AResult) = 0;
  virtual void Write(const Variant& ABase, const TData& AData) = 0;
};
class IConnectorType {
 public:
  virtual ~IConnectorType() = default;
  virtual std::string GetCaption() = 0;
  // None when there is no such method or member.
  virtual std::shared_ptr<IConnectorCall> FindMethod(const std::string& AMethodName, const TConnectorParams& AParams,
                                                     class TSymbol*& ATypSym) = 0;
  virtual std::shared_ptr<IConnectorMember> FindMember(const std::string& MemberName, class TSymbol*& ATypSym) = 0;
};

// Changes whenever a symbol table gains, loses or reorders symbols or
// parents, so that what is derived from tables knows when to derive again.
extern std::atomic<uint64_t> gSymbolGeneration;
inline void BumpSymbolGeneration() {
  gSymbolGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// ---- symbols ----

// The symbol classes mark themselves in TSymbol::KindBits, so that SymCast
// tests a bit instead of walking type information with name compares, as
// dynamic_cast does across shared objects. A class derived from a marked one
// (also outside the engine) carries the marks of its bases.
struct TSymbolKindMark {
  TSymbolKindMark(uint32_t& Bits, uint32_t Bit) { Bits |= Bit; }
};
#define VS_SYMBOL_KIND(Class, Index)                           \
  using TKindClass = Class;                                    \
  static constexpr uint32_t kKindBit = uint32_t(1) << (Index); \
  [[no_unique_address]] TSymbolKindMark FKindMark{KindBits, kKindBit};

// dynamic_cast for the marked symbol classes; null for null.
template <class T, class S>
inline T* SymCast(S* ASym) {
  using C = std::remove_const_t<T>;
  static_assert(std::is_same_v<typename C::TKindClass, C>, "SymCast needs a class marked with VS_SYMBOL_KIND");
  return ASym && (ASym->KindBits & C::kKindBit) ? static_cast<T*>(ASym) : nullptr;
}

class TSymbol {
 public:
  TSymbol(std::string AName, TSymbol* ATyp);
  virtual ~TSymbol() = default;
  TSymbol(const TSymbol&) = delete;
  TSymbol& operator=(const TSymbol&) = delete;

  virtual std::string GetCaption() const { return Name; }
  virtual std::string GetDescription() const { return GetCaption(); }
  virtual void InitData(TData& AData, int AOffset) const;
  virtual void CopyData(const TData& Source, int SourceAddr, TData& Dest, int DestAddr) const;
  virtual void Initialize() {}
  virtual bool IsCompatible(TSymbol* ATypSym) const { return ATypSym == this; }
  virtual bool IsType() const { return false; }

  std::string Name;
  int Size = 0;
  TSymbol* Typ = nullptr;
  // One bit per symbol class this symbol is an instance of (SymCast).
  uint32_t KindBits = 0;
};

class TTypeSymbol : public TSymbol {
 public:
  VS_SYMBOL_KIND(TTypeSymbol, 0)
  using TSymbol::TSymbol;
  bool IsType() const override { return true; }
};

class TNameSymbol : public TTypeSymbol {
 public:
  VS_SYMBOL_KIND(TNameSymbol, 1)
  using TTypeSymbol::TTypeSymbol;
};

class TAliasSymbol : public TNameSymbol {
 public:
  VS_SYMBOL_KIND(TAliasSymbol, 2)
  TAliasSymbol(std::string AName, TSymbol* ATyp) : TNameSymbol(std::move(AName), ATyp) {}
  void InitData(TData& AData, int AOffset) const override { Typ->InitData(AData, AOffset); }
  void CopyData(const TData& S, int Sa, TData& D, int Da) const override { Typ->CopyData(S, Sa, D, Da); }
  bool IsCompatible(TSymbol* ATypSym) const override { return Typ->IsCompatible(ATypSym); }
};

// Base type ids of the system table.
enum TBaseTypeId {
  btNone = 0,
  btInteger = 1,
  btFloat = 2,
  btString = 3,
  btBoolean = 4,
  btDateTime = 5,
  btVariant = 6,
  btConnector = 7
};

class TBaseSymbol : public TNameSymbol {
 public:
  VS_SYMBOL_KIND(TBaseSymbol, 3)
  TBaseSymbol(std::string AName, int AId, Variant DefaultValue);
  void InitData(TData& AData, int AOffset) const override { AData[size_t(AOffset)] = Default; }
  bool IsCompatible(TSymbol* ATypSym) const override;
  Variant Default;
  int Id;
};

class TConnectorSymbol : public TBaseSymbol {
 public:
  VS_SYMBOL_KIND(TConnectorSymbol, 4)
  TConnectorSymbol(std::string AName, std::shared_ptr<IConnectorType> AConnectorType);
  void InitData(TData& AData, int AOffset) const override { AData[size_t(AOffset)].Clear(); }
  std::shared_ptr<IConnectorType> ConnectorType;
};

class TCustomArraySymbol : public TTypeSymbol {
 public:
  VS_SYMBOL_KIND(TCustomArraySymbol, 5)
  using TTypeSymbol::TTypeSymbol;
};

class TDynamicArraySymbol : public TCustomArraySymbol {
 public:
  VS_SYMBOL_KIND(TDynamicArraySymbol, 6)
  TDynamicArraySymbol(std::string AName, TSymbol* ElementType);
  std::string GetCaption() const override;
  void InitData(TData& AData, int AOffset) const override { AData[size_t(AOffset)] = Variant::Null(); }
  bool IsCompatible(TSymbol* ATypSym) const override;
};

class TArraySymbol : public TCustomArraySymbol {
 public:
  VS_SYMBOL_KIND(TArraySymbol, 7)
  TArraySymbol(std::string AName, int ALowBound, int AHighBound, TSymbol* ElementType);
  std::string GetCaption() const override;
  void InitData(TData& AData, int AOffset) const override;
  void CopyData(const TData& Source, int SourceAddr, TData& Dest, int DestAddr) const override;
  bool IsCompatible(TSymbol* ATypSym) const override;
  int ElementCount() const { return HighBound - LowBound + 1; }
  // Sets the element type and the bounds afterwards (array constructors).
  void Reshape(TSymbol* ElementType, int ALowBound, int AHighBound);
  int HighBound, LowBound;
};

class TStaticArraySymbol : public TArraySymbol {
 public:
  VS_SYMBOL_KIND(TStaticArraySymbol, 8)
  using TArraySymbol::TArraySymbol;
};

class TTypeSymbol;
class TValueSymbol : public TSymbol {
 public:
  VS_SYMBOL_KIND(TValueSymbol, 9)
  using TSymbol::TSymbol;
  std::string GetCaption() const override;
  std::string GetDescription() const override;
};

class TConstSymbol : public TValueSymbol {
 public:
  VS_SYMBOL_KIND(TConstSymbol, 10)
  TConstSymbol(std::string AName, TSymbol* ATyp, const Variant& AValue);
  TConstSymbol(std::string AName, TSymbol* ATyp, TData AData);
  std::string GetCaption() const override;
  std::string GetDescription() const override;
  TRef<TCellStore> Data;  // the value's cells
};

class TDataSymbol : public TValueSymbol {
 public:
  VS_SYMBOL_KIND(TDataSymbol, 11)
  using TValueSymbol::TValueSymbol;
  std::string GetDescription() const override;
  void InitData(TData& AData, int AOffset) const override {
    if (Typ) Typ->InitData(AData, AOffset);
  }
  int Level = 0;
  int StackAddr = 0;
};

class TParamSymbol : public TDataSymbol {
 public:
  VS_SYMBOL_KIND(TParamSymbol, 12)
  using TDataSymbol::TDataSymbol;
  std::string GetDescription() const override;
};

class TVarParamSymbol : public TParamSymbol {
 public:
  VS_SYMBOL_KIND(TVarParamSymbol, 13)
  TVarParamSymbol(std::string AName, TSymbol* ATyp, bool AIsWritable);
  std::string GetDescription() const override;
  bool IsWritable;
};

class TOpenArrayConstructorSymbol : public TDataSymbol {
 public:
  VS_SYMBOL_KIND(TOpenArrayConstructorSymbol, 14)
  TOpenArrayConstructorSymbol(std::string AName, TSymbol* ATyp);
  ~TOpenArrayConstructorSymbol() override;
  void UpdateSize() { Size = Typ ? Typ->Size : 0; }
};

class TExternalVarSymbol : public TValueSymbol {
 public:
  VS_SYMBOL_KIND(TExternalVarSymbol, 15)
  using TValueSymbol::TValueSymbol;
  ~TExternalVarSymbol() override;
  TFuncSymbol* GetReadFunc() const { return ReadFunc; }
  TFuncSymbol* GetWriteFunc() const { return WriteFunc; }
  TFuncSymbol* ReadFunc = nullptr;   // owned
  TFuncSymbol* WriteFunc = nullptr;  // owned
};

class TMemberSymbol : public TValueSymbol {
 public:
  VS_SYMBOL_KIND(TMemberSymbol, 16)
  using TValueSymbol::TValueSymbol;
  void InitData(TData& AData, int AOffset) const override { Typ->InitData(AData, AOffset); }
  int Offset = 0;
};

class TRecordSymbol : public TTypeSymbol {
 public:
  VS_SYMBOL_KIND(TRecordSymbol, 17)
  explicit TRecordSymbol(std::string AName);
  ~TRecordSymbol() override;
  std::string GetCaption() const override;
  std::string GetDescription() const override;
  void InitData(TData& AData, int AOffset) const override;
  void CopyData(const TData& Source, int SourceAddr, TData& Dest, int DestAddr) const override;
  bool IsCompatible(TSymbol* ATypSym) const override;
  void AddMember(TMemberSymbol* AMember);
  std::unique_ptr<TSymbolTable> Members;
};

class TFieldSymbol : public TValueSymbol {
 public:
  VS_SYMBOL_KIND(TFieldSymbol, 18)
  using TValueSymbol::TValueSymbol;
  TClassSymbol* ClassSym = nullptr;
  int Offset = 0;
};

class TPropertySymbol : public TValueSymbol {
 public:
  VS_SYMBOL_KIND(TPropertySymbol, 19)
  using TValueSymbol::TValueSymbol;
  std::string GetCaption() const override { return GetDescription(); }
  std::string GetDescription() const override;
  TSymbol* GetReadSym() const { return ReadSym; }
  TSymbol* GetWriteSym() const { return WriteSym; }
  // The index parameters, taken from the accessor methods.
  std::vector<TSymbol*> IndexParams() const;
  TClassSymbol* ClassSym = nullptr;
  TSymbol* ReadSym = nullptr;
  TSymbol* WriteSym = nullptr;
};

class TClassOfSymbol : public TTypeSymbol {
 public:
  VS_SYMBOL_KIND(TClassOfSymbol, 20)
  TClassOfSymbol(std::string AName, TClassSymbol* AClassSym);
  std::string GetCaption() const override;
  void InitData(TData& AData, int AOffset) const override { AData[size_t(AOffset)].SetString(ScriptString()); }
  bool IsCompatible(TSymbol* ATypSym) const override;
  TClassSymbol* Class() const;
};

class TNilSymbol : public TTypeSymbol {
 public:
  VS_SYMBOL_KIND(TNilSymbol, 21)
  TNilSymbol();
  std::string GetCaption() const override { return "nil"; }
  void InitData(TData& AData, int AOffset) const override { AData[size_t(AOffset)].SetInteger(0); }
  bool IsCompatible(TSymbol* ATypSym) const override;
};

class TUnitSymbol : public TNameSymbol {
 public:
  VS_SYMBOL_KIND(TUnitSymbol, 22)
  TUnitSymbol(std::string AName, bool AIsTableOwner, TSymbolTable* ATable);
  ~TUnitSymbol() override;
  bool IsTableOwner;
  TSymbolTable* Table;
};

// ---- tables ----

class TSymbolTable {
 public:
  explicit TSymbolTable(TSymbolTable* AParent = nullptr, TAddrGenerator* AAddrGenerator = nullptr);
  virtual ~TSymbolTable();
  TSymbolTable(const TSymbolTable&) = delete;
  TSymbolTable& operator=(const TSymbolTable&) = delete;

  // Takes ownership; data symbols get their level and frame address.
  int AddSymbol(TSymbol* Sym);
  virtual TSymbol* FindLocal(std::string_view AName);
  TSymbol* FindSymbol(std::string_view AName);
  // Takes Sym out of the table without freeing it.
  int Remove(TSymbol* Sym);
  void AddParent(TSymbolTable* ATable) { Parents.push_back(ATable); }
  void InsertParent(int AIndex, TSymbolTable* ATable);
  void AddToOwnedList(TSymbol* Sym) { FOwnedExtras.emplace_back(Sym); }
  int Count() const {
    CompleteSymbols();
    return int(FSymbols.size());
  }
  TSymbol* Symbols(int AIndex) const {
    CompleteSymbols();
    return FSymbols.at(size_t(AIndex));
  }
  void Initialize();

  TAddrGenerator* AddrGenerator;
  std::vector<TSymbolTable*> Parents;

 protected:
  // A table that declares its symbols when they are first looked up sets
  // itself partial: whatever walks it then has them all declared first.
  virtual void DeclareAll() {}
  void SetPartial(bool APartial) { FPartial = APartial; }
  TSymbol* LastSymbol() const { return FSymbols.empty() ? nullptr : FSymbols.back(); }
  // The symbols in the order of ASymbols, leaving out what the table no
  // longer holds.
  void ReorderSymbols(const std::vector<TSymbol*>& ASymbols);

 private:
  void CompleteSymbols() const {
    if (__builtin_expect(FPartial, 0)) const_cast<TSymbolTable*>(this)->DeclareAll();
  }
  TSymbol* FindSymbolDepth(std::string_view AName, int ADepth);
  bool FPartial = false;
  std::vector<TSymbol*> FSymbols;
  std::vector<std::unique_ptr<TSymbol>> FOwnedExtras;
  TSymbol* FCache[5] = {};
  int FCacheIndex = 0;
  // Large tables (unit tables of the libraries) keep an index by upper-case
  // name holding the latest symbol of each name, which is what the backward
  // walk finds.
  std::unordered_map<std::string, TSymbol*> FIndex;
  bool FIndexValid = false;
};

// ---- routines ----

enum TFuncKind { fkFunction = 0, fkProcedure = 1, fkConstructor = 2, fkDestructor = 3 };
struct TParamRec {
  bool IsVarParam = false;
  bool IsWritable = true;
  std::string ParamName;
  std::string ParamType;
};
using TParamList = std::vector<TParamRec>;

class TFuncSymbol : public TSymbol {
 public:
  VS_SYMBOL_KIND(TFuncSymbol, 23)
  TFuncSymbol(std::string AName, TFuncKind AKind, int FuncLevel);
  // A complete host-declared function (kind and level 1 from FuncType).
  TFuncSymbol(TSymbolTable* ATable, const std::string& AFuncName, const TParamList& AFuncParams,
              const std::string& AFuncType);
  ~TFuncSymbol() override;

  std::string GetCaption() const override;
  std::string GetDescription() const override;
  void Initialize() override;

  virtual void SetType(TSymbol* ATyp);
  virtual void AddParam(TParamSymbol* AParam);
  TExpr* Optimize(TFuncExpr* FuncExpr);
  int ParamSize() const { return AddrGenerator.DataSize(); }
  int ParamCount() const { return Params->Count(); }
  TParamSymbol* Param(int I) const;
  bool IsMethod() const;

  TAddrGenerator AddrGenerator;
  IExecutablePtr Executable;
  std::unique_ptr<TSymbolTable> InternalParams;
  TFuncKind Kind;
  std::unique_ptr<TSymbolTable> Params;
  TDataSymbol* Result = nullptr;
  bool IsForwarded = false;

 protected:
  void AddParamList(TSymbolTable* ATable, const TParamList& AFuncParams);
};

class TMethodSymbol : public TFuncSymbol {
 public:
  VS_SYMBOL_KIND(TMethodSymbol, 24)
  TMethodSymbol(std::string AName, TFuncKind AKind, TClassSymbol* AClassSym, bool AIsClassMethod = false,
                int ALevel = 1);
  // The builder of host-declared methods; stops raise a plain exception.
  static TMethodSymbol* CreateHost(TSymbolTable* ATable, TMethodKind MethKind, TMethodAttributes AAttributes,
                                   const std::string& MethName, const TParamList& MethParams,
                                   const std::string& MethType, TClassSymbol* Cls);
  void SetOverlap(TMethodSymbol* Meth);
  void SetOverride(TMethodSymbol* Meth);

  TClassSymbol* ClassSym;
  bool IsAbstract = false;
  bool IsClassMethod = false;
  bool IsVirtual = false;
  bool IsOverride = false;
  bool IsOverlap = false;
  TMethodSymbol* ParentMeth = nullptr;
  TDataSymbol* SelfSym = nullptr;
};

// ---- classes and objects ----

class TClassSymbol : public TTypeSymbol {
 public:
  VS_SYMBOL_KIND(TClassSymbol, 25)
  explicit TClassSymbol(std::string AName);
  ~TClassSymbol() override;
  std::string GetDescription() const override;
  void InitData(TData& AData, int AOffset) const override { AData[size_t(AOffset)].SetInteger(0); }
  void Initialize() override;
  bool IsCompatible(TSymbol* ATypSym) const override;
  virtual std::unique_ptr<TSymbolTable> CreateMembersTable();

  void AddField(TFieldSymbol* Field);
  void AddMethod(TMethodSymbol* Meth);
  void AddProperty(TPropertySymbol* Prop);
  void InheritFrom(TClassSymbol* AParent);
  // True when this class is this one or descends from Other.
  bool InheritsFrom(const TClassSymbol* Other) const;
  // The most derived implementation of a virtual method of that name.
  TMethodSymbol* FindVirtualMethod(const std::string& AName);
  // A virtual method, reached from this class, is still abstract: creating
  // an instance would leave it without a body.
  bool HasAbstractMethods();

  // The fields of this class and its ancestors (the class's own first), as
  // a new object sets them up; kept until a table changes.
  const std::vector<TFieldSymbol*>& AllFields();

  std::unique_ptr<TClassOfSymbol> ClassOfSymbol;
  bool IsAbstract = false;
  bool IsForward = false;
  std::unique_ptr<TSymbolTable> Members;
  int InstanceSize = 0;
  TObjectDestroyEvent OnObjectDestroy;
  TClassSymbol* Parent = nullptr;
  TPropertySymbol* DefaultProperty = nullptr;

 private:
  std::unordered_map<std::string, TMethodSymbol*> FVirtualCache;
  int FAbstractState = -1;  // HasAbstractMethods, once known
  struct TFieldList {
    std::vector<TFieldSymbol*> Fields;
    uint64_t Generation = 0;
  };
  std::atomic<const TFieldList*> FFieldList{nullptr};
  std::vector<std::unique_ptr<TFieldList>> FFieldLists;
  std::mutex FFieldMutex;
};

// The run-time instance of a script class: its fields' cells and the host
// object bound to it.
class TScriptObj : public TCellStore {
 public:
  explicit TScriptObj(TClassSymbol* AClassSym);
  ~TScriptObj() override;
  // Scripts create and free objects in loops: the blocks of freed objects
  // and their cell runs serve the next ones of the same thread.
  static void* operator new(size_t ASize);
  static void operator delete(void* P, size_t ASize);
  TClassSymbol* GetClassSym() const { return ClassSym; }
  TData& GetData() { return Data; }
  void SetData(const TData& AData) { Data = AData; }
  // Runs OnObjectDestroy once and releases the host object; the cells stay
  // readable for references that still hold the object.
  void Destroy();
  bool IsDestroyed() const { return FDestroyed; }

  TClassSymbol* ClassSym;
  int Id = -1;
  TObjectDestroyEvent OnObjectDestroy;
  TExternalObject ExternalObject;

 private:
  bool FDestroyed = false;
};

// ---- helpers ----

// The type a symbol stands for, aliases followed.
TSymbol* UnaliasType(TSymbol* Sym);
// The base type id of a type symbol (btNone for other types).
int BaseTypeId(const TSymbol* ATyp);
// The caption of a type or "Void" when there is none.
std::string TypeCaption(const TSymbol* ATyp);
// The text of a constant value as descriptions show it.
std::string ValueText(const Variant& V);

}  // namespace vindral
