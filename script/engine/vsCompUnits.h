#pragma once
// Declarative script units: a TvsUnit holds collections of declarations
// (constants, global variables, functions, classes with fields, methods and
// properties, records, arrays and forward classes), each naming its types by
// string and binding host handlers. Nothing is built until a script is
// compiled; then the unit turns every declaration into symbols, generating
// on demand any declaration another one names first, and detecting circular
// references. Every script library of the system is built on this; the unit
// tests show each kind of declaration at work.
//
// A parameter is {"Name", "Type"}; TvsParam::Var and TvsParam::Const make
// by-reference parameters (or prefix the name with "@" or "&").

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/engine/vsComp.h"
#include "script/engine/vsExternalObject.h"
#include "script/engine/vsVariant.h"

namespace vindral {

class TFuncSymbol;
class TProgram;
class TProgramInfo;
class TSymbol;
class TvsUnit;
class TvsClass;

using TFuncEvalEvent = std::function<void(TProgramInfo& info)>;
using TMethodEvalEvent = std::function<void(TProgramInfo& info, TExternalObject& extObject)>;
using TInstantiateEvent = std::function<void(TExternalObject& extObject)>;
using TReadVarEvent = std::function<void(Variant& value)>;
using TWriteVarEvent = std::function<void(const Variant& value)>;

// A parameter of a declared function, method or property.
struct TvsParam {
  TvsParam(std::string name, std::string dataType);
  TvsParam(const char* name, const char* dataType) : TvsParam(std::string(name), std::string(dataType)) {}
  static TvsParam Var(std::string name, std::string dataType);
  static TvsParam Const(std::string name, std::string dataType);
  std::string Name;
  std::string DataType;
  bool IsVarParam = false;
  bool IsWritable = true;
};

// One declaration.
class TvsSymbol {
 public:
  explicit TvsSymbol(TvsUnit* unit) : unit_(unit) {}
  virtual ~TvsSymbol() = default;
  TvsSymbol(const TvsSymbol&) = delete;
  TvsSymbol& operator=(const TvsSymbol&) = delete;
  virtual TSymbol* DoGenerate(TSymbolTable* table, TSymbol* parentSym) = 0;
  virtual std::string ClassName() const = 0;
  // The text the form designer's collection editor shows.
  virtual std::string DisplayName() const { return Name; }
  TvsUnit* Unit() const { return unit_; }
  std::string Name;
  bool IsGenerated = false;

 protected:
  TvsUnit* unit_;
};

template <class T>
class TvsCollection {
 public:
  explicit TvsCollection(TvsUnit* unit) : unit_(unit) {}
  T& Add() {
    items_.push_back(std::make_unique<T>(unit_));
    return *items_.back();
  }
  int Count() const { return int(items_.size()); }
  T& operator[](int i) const { return *items_.at(size_t(i)); }
  void Delete(int i) { items_.erase(items_.begin() + i); }
  void Clear() { items_.clear(); }
  typename std::vector<std::unique_ptr<T>>::const_iterator begin() const { return items_.begin(); }
  typename std::vector<std::unique_ptr<T>>::const_iterator end() const { return items_.end(); }

 private:
  TvsUnit* unit_;
  std::vector<std::unique_ptr<T>> items_;
};

class TvsVariable : public TvsSymbol {
 public:
  using TvsSymbol::TvsSymbol;
  std::string DisplayName() const override { return Name + " : " + DataType; }
  std::string DataType;
};

class TvsParameter : public TvsVariable {
 public:
  using TvsVariable::TvsVariable;
  TSymbol* DoGenerate(TSymbolTable* table, TSymbol* parentSym) override;
  std::string ClassName() const override { return "TvsParameter"; }
  std::string DisplayName() const override;
  bool IsVarParam = false;
  bool IsWritable = true;
};
using TvsParameters = TvsCollection<TvsParameter>;

class TvsConstant : public TvsVariable {
 public:
  using TvsVariable::TvsVariable;
  TSymbol* DoGenerate(TSymbolTable* table, TSymbol* parentSym) override;
  std::string ClassName() const override { return "TvsConstant"; }
  std::string DisplayName() const override;
  Variant Value;
};

class TvsGlobal : public TvsVariable {
 public:
  using TvsVariable::TvsVariable;
  TSymbol* DoGenerate(TSymbolTable* table, TSymbol* parentSym) override;
  std::string ClassName() const override { return "TvsGlobal"; }
  bool AutoInstantiate = false;
  bool AutoDestroyExternalObject = false;
  TCleanUpEvent OnCleanUp;
  TInstantiateEvent OnInstantiate;
  TReadVarEvent OnReadVar;
  TWriteVarEvent OnWriteVar;
};

class TvsField : public TvsVariable {
 public:
  using TvsVariable::TvsVariable;
  TSymbol* DoGenerate(TSymbolTable* table, TSymbol* parentSym) override;
  std::string ClassName() const override { return "TvsField"; }
};

class TvsMember : public TvsVariable {
 public:
  using TvsVariable::TvsVariable;
  TSymbol* DoGenerate(TSymbolTable* table, TSymbol* parentSym) override;
  std::string ClassName() const override { return "TvsMember"; }
};

class TvsFunction : public TvsSymbol {
 public:
  explicit TvsFunction(TvsUnit* unit) : TvsSymbol(unit), Parameters(unit) {}
  TSymbol* DoGenerate(TSymbolTable* table, TSymbol* parentSym) override;
  std::string ClassName() const override { return "TvsFunction"; }
  std::string DisplayName() const override;
  TvsFunction& AddParameter(const TvsParam& param);

  // Runs OnEval for a call of the generated symbol.
  virtual void Call(TProgram* caller, TFuncSymbol* funcSym);

  TvsParameters Parameters;
  std::string ResultType;
  TFuncEvalEvent OnEval;

 protected:
  std::string ParamsText() const;
};

class TvsMethod : public TvsFunction {
 public:
  using TvsFunction::TvsFunction;
  TSymbol* DoGenerate(TSymbolTable* table, TSymbol* parentSym) override;
  std::string ClassName() const override { return "TvsMethod"; }
  std::string DisplayName() const override;
  void Call(TProgram* caller, TFuncSymbol* funcSym) override;
  // A result type makes a procedure kind a function kind and back.
  void SetResultType(const std::string& resultType);
  const std::string& GetResultType() const { return ResultType; }
  TMethodAttributes Attributes = 0;
  TMethodKind Kind = mkProcedure;
  TMethodEvalEvent OnEval;

 private:
  using TvsFunction::ResultType;
};

class TvsProperty : public TvsSymbol {
 public:
  explicit TvsProperty(TvsUnit* unit) : TvsSymbol(unit), Parameters(unit) {}
  TSymbol* DoGenerate(TSymbolTable* table, TSymbol* parentSym) override;
  std::string ClassName() const override { return "TvsProperty"; }
  std::string DisplayName() const override;
  // True only with at least one parameter; setting it clears the flag of the
  // class's other properties.
  bool IsDefault() const { return isDefault_ && Parameters.Count() > 0; }
  void SetIsDefault(bool value);
  std::string DataType;
  std::string ReadAccess;
  std::string WriteAccess;
  TvsParameters Parameters;
  TvsClass* Owner = nullptr;

 private:
  bool isDefault_ = false;
};

class TvsClass : public TvsSymbol {
 public:
  explicit TvsClass(TvsUnit* unit) : TvsSymbol(unit), Fields(unit), Methods(unit), Properties(unit) {}
  TSymbol* DoGenerate(TSymbolTable* table, TSymbol* parentSym) override;
  std::string ClassName() const override { return "TvsClass"; }
  std::string DisplayName() const override;

  TvsField& AddField(const std::string& name, const std::string& dataType);
  // A method of kind mkProcedure or mkFunction by its result type.
  TvsMethod& AddMethod(const std::string& name, const std::vector<TvsParam>& params, const std::string& resultType,
                       TMethodEvalEvent onEval, TMethodAttributes attributes = 0);
  TvsMethod& AddConstructor(const std::string& name, const std::vector<TvsParam>& params, TMethodEvalEvent onEval,
                            TMethodAttributes attributes = 0);
  TvsMethod& AddDestructor(const std::string& name, TMethodEvalEvent onEval, TMethodAttributes attributes = maOverride);
  TvsMethod& AddClassMethod(const std::string& name, const std::vector<TvsParam>& params,
                            const std::string& resultType, TMethodEvalEvent onEval, TMethodAttributes attributes = 0);
  TvsProperty& AddProperty(const std::string& name, const std::string& dataType, const std::string& readAccess,
                           const std::string& writeAccess, const std::vector<TvsParam>& params = {},
                           bool isDefault = false);

  std::string Ancestor;
  TvsCollection<TvsField> Fields;
  TvsCollection<TvsMethod> Methods;
  TvsCollection<TvsProperty> Properties;
  TCleanUpEvent OnCleanUp;
};

class TvsRecord : public TvsSymbol {
 public:
  explicit TvsRecord(TvsUnit* unit) : TvsSymbol(unit), Members(unit) {}
  TSymbol* DoGenerate(TSymbolTable* table, TSymbol* parentSym) override;
  std::string ClassName() const override { return "TvsRecord"; }
  std::string DisplayName() const override { return "Record " + Name; }
  TvsRecord& AddMember(const std::string& name, const std::string& dataType);
  TvsCollection<TvsMember> Members;
};

class TvsArray : public TvsSymbol {
 public:
  using TvsSymbol::TvsSymbol;
  TSymbol* DoGenerate(TSymbolTable* table, TSymbol* parentSym) override;
  std::string ClassName() const override { return "TvsArray"; }
  std::string DisplayName() const override;
  bool IsDynamic() const { return LowBound == 0 && HighBound == -1; }
  std::string DataType;
  int LowBound = 0;
  int HighBound = 0;
};

class TvsForward : public TvsSymbol {
 public:
  using TvsSymbol::TvsSymbol;
  TSymbol* DoGenerate(TSymbolTable* table, TSymbol* parentSym) override;
  std::string ClassName() const override { return "TvsForward"; }
  std::string DisplayName() const override { return "type " + Name + " = class;"; }
};

class TvsUnit : public TvsAbstractUnit {
 public:
  explicit TvsUnit(const std::string& unitName = "");
  ~TvsUnit() override;

  TSymbolTable* GetUnitTable(TSymbolTable* systemTable, TSymbolTable* unitSymbols) override;
  virtual std::unique_ptr<TSymbolTable> CreateUnitTable(TSymbolTable* parent);
  virtual void AddUnitSymbols(TSymbolTable* table);

  const std::string& UnitName() const { return unitName_; }
  void SetUnitName(const std::string& name);
  void SetDependencies(const std::vector<std::string>& dependencies) { Dependencies = dependencies; }

  // Builders; each returns the new item for further settings.
  TvsFunction& AddFunction(const std::string& name, const std::vector<TvsParam>& params, const std::string& resultType,
                           TFuncEvalEvent onEval);
  TvsClass& AddClass(const std::string& name, const std::string& ancestor = "");
  TvsRecord& AddRecord(const std::string& name);
  TvsArray& AddArray(const std::string& name, const std::string& dataType);  // dynamic
  TvsArray& AddArray(const std::string& name, const std::string& dataType, int lowBound, int highBound);
  TvsConstant& AddConstant(const std::string& name, const std::string& dataType, const Variant& value);
  // A variable kept by the unit itself (its value lasts across runs).
  TvsGlobal& AddVariable(const std::string& name, const std::string& dataType);
  // A variable read and written through host handlers (either may be empty).
  TvsGlobal& AddVariable(const std::string& name, const std::string& dataType, TReadVarEvent onRead,
                         TWriteVarEvent onWrite);
  // A read-only variable holding an object of Class, made on first read.
  TvsGlobal& AddInstance(const std::string& name, const std::string& className, TInstantiateEvent onInstantiate = {},
                         bool autoDestroyExternalObject = false);
  TvsForward& AddForward(const std::string& name);

  // Type lookup with on-demand generation (used while the table is built).
  TSymbol* GetTypeSymbol(const std::string& name);
  TSymbol* GetDataType(const std::string& name);
  void CheckName(TSymbolTable* table, const std::string& name);
  // Generates one item, wrapping its errors with the item's name.
  TSymbol* Generate(TvsSymbol* item, TSymbolTable* table, TSymbol* parentSym);
  TSymbolTable* Table() const { return table_; }

  TvsCollection<TvsArray> Arrays;
  TvsCollection<TvsClass> Classes;
  TvsCollection<TvsConstant> Constants;
  TvsCollection<TvsForward> Forwards;
  TvsCollection<TvsFunction> Functions;
  TvsCollection<TvsRecord> Records;
  TvsCollection<TvsGlobal> Variables;
  std::string Name = "vsUnit";  // the component's name, for messages

 private:
  template <class C>
  void AddCollectionSymbols(C& collection, TSymbolTable* table);
  void ClearGenerated();
  TSymbolTable* table_ = nullptr;
};

}  // namespace vindral
