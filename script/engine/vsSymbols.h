#pragma once
// The engine's model of names: symbols of types, values, routines, classes
// and units; symbol tables with case-insensitive lookup through ordered
// parents; the address generator of frames; the script object; and the
// interfaces behind function symbols and connector types.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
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
  virtual TExpr* Optimize(TFuncExpr* funcExpr);
  virtual void Call(TProgram* caller, TFuncSymbol* funcSym) = 0;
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
  virtual void Call(const Variant& base, TConnectorArgs& args, TData& result) = 0;
};
class IConnectorMember {
 public:
  virtual ~IConnectorMember() = default;
  virtual void Read(const Variant& base, TData& result) = 0;
  virtual void Write(const Variant& base, const TData& data) = 0;
};
class IConnectorType {
 public:
  virtual ~IConnectorType() = default;
  virtual std::string GetCaption() = 0;
  // None when there is no such method or member.
  virtual std::shared_ptr<IConnectorCall> FindMethod(const std::string& methodName, const TConnectorParams& params,
                                                     class TSymbol*& typSym) = 0;
  virtual std::shared_ptr<IConnectorMember> FindMember(const std::string& memberName, class TSymbol*& typSym) = 0;
};

// ---- symbols ----

class TSymbol {
 public:
  TSymbol(std::string name, TSymbol* typ);
  virtual ~TSymbol() = default;
  TSymbol(const TSymbol&) = delete;
  TSymbol& operator=(const TSymbol&) = delete;

  virtual std::string GetCaption() const { return Name; }
  virtual std::string GetDescription() const { return GetCaption(); }
  virtual void InitData(TData& data, int offset) const;
  virtual void CopyData(const TData& source, int sourceAddr, TData& dest, int destAddr) const;
  virtual void Initialize() {}
  virtual bool IsCompatible(TSymbol* typSym) const { return typSym == this; }
  virtual bool IsType() const { return false; }

  std::string Name;
  int Size = 0;
  TSymbol* Typ = nullptr;
};

class TTypeSymbol : public TSymbol {
 public:
  using TSymbol::TSymbol;
  bool IsType() const override { return true; }
};

class TNameSymbol : public TTypeSymbol {
 public:
  using TTypeSymbol::TTypeSymbol;
};

class TAliasSymbol : public TNameSymbol {
 public:
  TAliasSymbol(std::string name, TSymbol* typ) : TNameSymbol(std::move(name), typ) {}
  void InitData(TData& data, int offset) const override { Typ->InitData(data, offset); }
  void CopyData(const TData& s, int sa, TData& d, int da) const override { Typ->CopyData(s, sa, d, da); }
  bool IsCompatible(TSymbol* typSym) const override { return Typ->IsCompatible(typSym); }
};

// Base type ids of the system table.
enum TBaseTypeId { btNone = 0, btInteger = 1, btFloat = 2, btString = 3, btBoolean = 4, btDateTime = 5, btVariant = 6, btConnector = 7 };

class TBaseSymbol : public TNameSymbol {
 public:
  TBaseSymbol(std::string name, int id, Variant defaultValue);
  void InitData(TData& data, int offset) const override { data[size_t(offset)] = Default; }
  bool IsCompatible(TSymbol* typSym) const override;
  Variant Default;
  int Id;
};

class TConnectorSymbol : public TBaseSymbol {
 public:
  TConnectorSymbol(std::string name, std::shared_ptr<IConnectorType> connectorType);
  void InitData(TData& data, int offset) const override { data[size_t(offset)].Clear(); }
  std::shared_ptr<IConnectorType> ConnectorType;
};

class TCustomArraySymbol : public TTypeSymbol {
 public:
  using TTypeSymbol::TTypeSymbol;
};

class TDynamicArraySymbol : public TCustomArraySymbol {
 public:
  TDynamicArraySymbol(std::string name, TSymbol* elementType);
  std::string GetCaption() const override;
  void InitData(TData& data, int offset) const override { data[size_t(offset)] = Variant::Null(); }
  bool IsCompatible(TSymbol* typSym) const override;
};

class TArraySymbol : public TCustomArraySymbol {
 public:
  TArraySymbol(std::string name, int lowBound, int highBound, TSymbol* elementType);
  std::string GetCaption() const override;
  void InitData(TData& data, int offset) const override;
  void CopyData(const TData& source, int sourceAddr, TData& dest, int destAddr) const override;
  bool IsCompatible(TSymbol* typSym) const override;
  int ElementCount() const { return HighBound - LowBound + 1; }
  // Sets the element type and the bounds afterwards (array constructors).
  void Reshape(TSymbol* elementType, int lowBound, int highBound);
  int HighBound, LowBound;
};

class TStaticArraySymbol : public TArraySymbol {
 public:
  using TArraySymbol::TArraySymbol;
};

class TTypeSymbol;
class TValueSymbol : public TSymbol {
 public:
  using TSymbol::TSymbol;
  std::string GetCaption() const override;
  std::string GetDescription() const override;
};

class TConstSymbol : public TValueSymbol {
 public:
  TConstSymbol(std::string name, TSymbol* typ, const Variant& value);
  TConstSymbol(std::string name, TSymbol* typ, TData data);
  std::string GetCaption() const override;
  std::string GetDescription() const override;
  TRef<TCellStore> Data;  // the value's cells
};

class TDataSymbol : public TValueSymbol {
 public:
  using TValueSymbol::TValueSymbol;
  std::string GetDescription() const override;
  void InitData(TData& data, int offset) const override {
    if (Typ) Typ->InitData(data, offset);
  }
  int Level = 0;
  int StackAddr = 0;
};

class TParamSymbol : public TDataSymbol {
 public:
  using TDataSymbol::TDataSymbol;
  std::string GetDescription() const override;
};

class TVarParamSymbol : public TParamSymbol {
 public:
  TVarParamSymbol(std::string name, TSymbol* typ, bool isWritable);
  std::string GetDescription() const override;
  bool IsWritable;
};

class TOpenArrayConstructorSymbol : public TDataSymbol {
 public:
  TOpenArrayConstructorSymbol(std::string name, TSymbol* typ);
  ~TOpenArrayConstructorSymbol() override;
  void UpdateSize() { Size = Typ ? Typ->Size : 0; }
};

class TExternalVarSymbol : public TValueSymbol {
 public:
  using TValueSymbol::TValueSymbol;
  ~TExternalVarSymbol() override;
  TFuncSymbol* GetReadFunc() const { return ReadFunc; }
  TFuncSymbol* GetWriteFunc() const { return WriteFunc; }
  TFuncSymbol* ReadFunc = nullptr;   // owned
  TFuncSymbol* WriteFunc = nullptr;  // owned
};

class TMemberSymbol : public TValueSymbol {
 public:
  using TValueSymbol::TValueSymbol;
  void InitData(TData& data, int offset) const override { Typ->InitData(data, offset); }
  int Offset = 0;
};

class TRecordSymbol : public TTypeSymbol {
 public:
  explicit TRecordSymbol(std::string name);
  ~TRecordSymbol() override;
  std::string GetCaption() const override;
  std::string GetDescription() const override;
  void InitData(TData& data, int offset) const override;
  void CopyData(const TData& source, int sourceAddr, TData& dest, int destAddr) const override;
  bool IsCompatible(TSymbol* typSym) const override;
  void AddMember(TMemberSymbol* member);
  std::unique_ptr<TSymbolTable> Members;
};

class TFieldSymbol : public TValueSymbol {
 public:
  using TValueSymbol::TValueSymbol;
  TClassSymbol* ClassSym = nullptr;
  int Offset = 0;
};

class TPropertySymbol : public TValueSymbol {
 public:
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
  TClassOfSymbol(std::string name, TClassSymbol* classSym);
  std::string GetCaption() const override;
  void InitData(TData& data, int offset) const override { data[size_t(offset)].SetString(ScriptString()); }
  bool IsCompatible(TSymbol* typSym) const override;
  TClassSymbol* Class() const;
};

class TNilSymbol : public TTypeSymbol {
 public:
  TNilSymbol();
  std::string GetCaption() const override { return "nil"; }
  void InitData(TData& data, int offset) const override { data[size_t(offset)].SetInteger(0); }
  bool IsCompatible(TSymbol* typSym) const override;
};

class TUnitSymbol : public TNameSymbol {
 public:
  TUnitSymbol(std::string name, bool isTableOwner, TSymbolTable* table);
  ~TUnitSymbol() override;
  bool IsTableOwner;
  TSymbolTable* Table;
};

// ---- tables ----

class TSymbolTable {
 public:
  explicit TSymbolTable(TSymbolTable* parent = nullptr, TAddrGenerator* addrGenerator = nullptr);
  virtual ~TSymbolTable();
  TSymbolTable(const TSymbolTable&) = delete;
  TSymbolTable& operator=(const TSymbolTable&) = delete;

  // Takes ownership; data symbols get their level and frame address.
  int AddSymbol(TSymbol* sym);
  virtual TSymbol* FindLocal(std::string_view name);
  TSymbol* FindSymbol(std::string_view name);
  // Takes Sym out of the table without freeing it.
  int Remove(TSymbol* sym);
  void AddParent(TSymbolTable* table) { Parents.push_back(table); }
  void InsertParent(int index, TSymbolTable* table);
  void AddToOwnedList(TSymbol* sym) { ownedExtras_.emplace_back(sym); }
  int Count() const { return int(symbols_.size()); }
  TSymbol* Symbols(int index) const { return symbols_.at(size_t(index)); }
  void Initialize();

  TAddrGenerator* AddrGenerator;
  std::vector<TSymbolTable*> Parents;

 private:
  TSymbol* FindSymbolDepth(std::string_view name, int depth);
  std::vector<TSymbol*> symbols_;
  std::vector<std::unique_ptr<TSymbol>> ownedExtras_;
  TSymbol* cache_[5] = {};
  int cacheIndex_ = 0;
  // Large tables (unit tables of the libraries) keep an index by upper-case
  // name holding the latest symbol of each name, which is what the backward
  // walk finds.
  std::unordered_map<std::string, TSymbol*> index_;
  bool indexValid_ = false;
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
  TFuncSymbol(std::string name, TFuncKind kind, int funcLevel);
  // A complete host-declared function (kind and level 1 from FuncType).
  TFuncSymbol(TSymbolTable* table, const std::string& funcName, const TParamList& funcParams,
              const std::string& funcType);
  ~TFuncSymbol() override;

  std::string GetCaption() const override;
  std::string GetDescription() const override;
  void Initialize() override;

  virtual void SetType(TSymbol* typ);
  virtual void AddParam(TParamSymbol* param);
  TExpr* Optimize(TFuncExpr* funcExpr);
  int ParamSize() const { return AddrGenerator.DataSize(); }
  int ParamCount() const { return Params->Count(); }
  TParamSymbol* Param(int i) const;
  bool IsMethod() const;

  TAddrGenerator AddrGenerator;
  IExecutablePtr Executable;
  std::unique_ptr<TSymbolTable> InternalParams;
  TFuncKind Kind;
  std::unique_ptr<TSymbolTable> Params;
  TDataSymbol* Result = nullptr;
  bool IsForwarded = false;

 protected:
  void AddParamList(TSymbolTable* table, const TParamList& funcParams);
};

class TMethodSymbol : public TFuncSymbol {
 public:
  TMethodSymbol(std::string name, TFuncKind kind, TClassSymbol* classSym, bool isClassMethod = false, int level = 1);
  // The builder of host-declared methods; stops raise a plain exception.
  static TMethodSymbol* CreateHost(TSymbolTable* table, TMethodKind methKind, TMethodAttributes attributes,
                                   const std::string& methName, const TParamList& methParams,
                                   const std::string& methType, TClassSymbol* cls);
  void SetOverlap(TMethodSymbol* meth);
  void SetOverride(TMethodSymbol* meth);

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
  explicit TClassSymbol(std::string name);
  ~TClassSymbol() override;
  std::string GetDescription() const override;
  void InitData(TData& data, int offset) const override { data[size_t(offset)].SetInteger(0); }
  void Initialize() override;
  bool IsCompatible(TSymbol* typSym) const override;
  virtual std::unique_ptr<TSymbolTable> CreateMembersTable();

  void AddField(TFieldSymbol* field);
  void AddMethod(TMethodSymbol* meth);
  void AddProperty(TPropertySymbol* prop);
  void InheritFrom(TClassSymbol* parent);
  // True when this class is this one or descends from Other.
  bool InheritsFrom(const TClassSymbol* other) const;
  // The most derived implementation of a virtual method of that name.
  TMethodSymbol* FindVirtualMethod(const std::string& name);
  // A virtual method, reached from this class, is still abstract: creating
  // an instance would leave it without a body.
  bool HasAbstractMethods();

  std::unique_ptr<TClassOfSymbol> ClassOfSymbol;
  bool IsAbstract = false;
  bool IsForward = false;
  std::unique_ptr<TSymbolTable> Members;
  int InstanceSize = 0;
  TCleanUpEvent OnObjectDestroy;
  TClassSymbol* Parent = nullptr;
  TPropertySymbol* DefaultProperty = nullptr;

 private:
  std::unordered_map<std::string, TMethodSymbol*> virtualCache_;
  int abstractState_ = -1;  // HasAbstractMethods, once known
};

// The run-time instance of a script class: its fields' cells and the host
// object bound to it.
class TScriptObj : public TCellStore {
 public:
  explicit TScriptObj(TClassSymbol* classSym);
  ~TScriptObj() override;
  TClassSymbol* GetClassSym() const { return ClassSym; }
  TData& GetData() { return Data; }
  void SetData(const TData& data) { Data = data; }
  // Runs OnObjectDestroy once and releases the host object; the cells stay
  // readable for references that still hold the object.
  void Destroy();
  bool IsDestroyed() const { return destroyed_; }

  TClassSymbol* ClassSym;
  int Id = -1;
  TCleanUpEvent OnObjectDestroy;
  TExternalObject ExternalObject;

 private:
  bool destroyed_ = false;
};

// ---- helpers ----

// The type a symbol stands for, aliases followed.
TSymbol* UnaliasType(TSymbol* sym);
// The base type id of a type symbol (btNone for other types).
int BaseTypeId(const TSymbol* typ);
// The caption of a type or "Void" when there is none.
std::string TypeCaption(const TSymbol* typ);
// The text of a constant value as descriptions show it.
std::string ValueText(const Variant& v);

}  // namespace vindral
