/*
 * Lets a host describe what a script may use as plain objects, and gives the compiler a symbol
 * table for them. The Add builders of TvsUnit and TvsClass fill collections, and each collection
 * owns its items and passes them the unit it belongs to. The handlers stored in the items carry
 * the host's code for calls, reads, writes and clean-up. TvsCompiler::Compile asks for the table
 * through the base class, after sorting the units by their dependencies, so a unit's declarations
 * have to be in place by then or be made in OnBeforeGenerate.
 */
#pragma once
// Declarative script units (README "Hosts"); records, arrays and forward
// classes are declared in vsCompUnitsTypes.h.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/engine/vsExternalObject.h"
#include "script/engine/vsUnitIntf.h"
#include "script/engine/vsVariant.h"

namespace vindral {

// Declared ahead because the handler types and the unit's collections only need the names here.
// Code that adds records, arrays or forwards needs the full types from vsCompUnitsTypes.h, since
// TvsCollection::Add creates an item.
class TProgramInfo;
class TvsUnit;
class TvsArray;
class TvsClass;
class TvsForward;
class TvsRecord;

using TFuncEvalEvent = std::function<void(TProgramInfo& AInfo)>;
using TMethodEvalEvent = std::function<void(TProgramInfo& AInfo, TExternalObject& ExtObject)>;
using TInstantiateEvent = std::function<void(TExternalObject& ExtObject)>;
using TReadVarEvent = std::function<void(Variant& AValue)>;
using TWriteVarEvent = std::function<void(const Variant& AValue)>;

// Var and Const (or the name's prefix "@" or "&") make by-reference ones.
struct TvsParam {
  TvsParam(std::string AName, std::string ADataType);
  TvsParam(const char* AName, const char* ADataType) : TvsParam(std::string(AName), std::string(ADataType)) {}
  static TvsParam Var(std::string AName, std::string ADataType);
  static TvsParam Const(std::string AName, std::string ADataType);
  std::string Name;
  std::string DataType;
  bool IsVarParam = false;
  // True by default, so a plain parameter is a by-value one that the routine may change locally.
  bool IsWritable = true;
};

// One declaration.
class TvsSymbol {
 public:
  explicit TvsSymbol(TvsUnit* AUnit) : FUnit(AUnit) {}
  virtual ~TvsSymbol() = default;
  // A collection holds its items by pointer and hands out references to them, so a declaration has
  // one identity and can't be copied.
  TvsSymbol(const TvsSymbol&) = delete;
  TvsSymbol& operator=(const TvsSymbol&) = delete;
  virtual std::string ClassName() const = 0;
  virtual std::string DisplayName() const { return Name; }  // as the designer lists it
  TvsUnit* Unit() const { return FUnit; }
  std::string Name;
  bool IsGenerated = false;

 protected:
  // A plain back pointer without ownership; the unit has to outlive the declaration.
  TvsUnit* FUnit;
};

// Owns the declarations of one kind in the order they were added. Items live on the heap behind
// unique pointers, so a reference returned by Add stays valid while the vector grows, until Delete
// or Clear frees that item.
template <class T>
class TvsCollection {
 public:
  explicit TvsCollection(TvsUnit* AUnit) : FUnit(AUnit) {}
  // T needs a constructor that takes the unit pointer alone; the caller fills in the rest through
  // the returned reference.
  T& Add() {
    FItems.push_back(std::make_unique<T>(FUnit));
    return *FItems.back();
  }
  int Count() const { return int(FItems.size()); }
  // at() raises std::out_of_range for a bad index. A negative one fails the same way, because -1
  // becomes the largest size_t.
  T& operator[](int I) const { return *FItems.at(size_t(I)); }
  // The index isn't checked here, unlike in operator[]: it must lie from 0 to Count() - 1. Later
  // items move down by one, so a loop that deletes should run backwards.
  void Delete(int I) { FItems.erase(FItems.begin() + I); }
  void Clear() { FItems.clear(); }
  // Iterating yields the unique pointers and not the items, so a range loop takes each element by
  // reference and uses "->".
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  TvsUnit* FUnit;
  std::vector<std::unique_ptr<T>> FItems;
};

// The common base of declarations that pair a name with a type. The type is held as a name, so it
// can refer to something that is declared later or in another unit.
class TvsVariable : public TvsSymbol {
 public:
  using TvsSymbol::TvsSymbol;
  std::string DisplayName() const override { return Name + " : " + DataType; }
  std::string DataType;
};

class TvsParameter : public TvsVariable {
 public:
  using TvsVariable::TvsVariable;
  std::string ClassName() const override { return "TvsParameter"; }
  std::string DisplayName() const override;
  bool IsVarParam = false;
  bool IsWritable = true;
};
using TvsParameters = TvsCollection<TvsParameter>;

class TvsConstant : public TvsVariable {
 public:
  using TvsVariable::TvsVariable;
  std::string ClassName() const override { return "TvsConstant"; }
  std::string DisplayName() const override;
  Variant Value;
};

// A variable that is backed either by the unit or by the host, depending on which handlers are
// set. AddVariable and AddInstance are the usual ways to fill in a sensible combination.
class TvsGlobal : public TvsVariable {
 public:
  using TvsVariable::TvsVariable;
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
  std::string ClassName() const override { return "TvsField"; }
};

class TvsFunction : public TvsSymbol {
 public:
  // The parameter list gets the same unit pointer as the function, so that each parameter added
  // later reports the same Unit().
  explicit TvsFunction(TvsUnit* AUnit) : TvsSymbol(AUnit), Parameters(AUnit) {}
  std::string ClassName() const override { return "TvsFunction"; }
  std::string DisplayName() const override;
  TvsFunction& AddParameter(const TvsParam& AParam);

  TvsParameters Parameters;
  std::string ResultType;
  TFuncEvalEvent OnEval;

 protected:
  std::string ParamsText() const;
};

// A function that belongs to a class. It declares an OnEval of its own that hides the inherited
// one, because a method's handler also receives the external object; code holding a TvsFunction
// reference would reach the other field.
class TvsMethod : public TvsFunction {
 public:
  using TvsFunction::TvsFunction;
  std::string ClassName() const override { return "TvsMethod"; }
  std::string DisplayName() const override;
  // The inherited ResultType is made private below, so code working with a TvsMethod has to set
  // the result type through this method.
  void SetResultType(const std::string& AResultType);
  const std::string& GetResultType() const { return ResultType; }
  TMethodAttributes Attributes = 0;
  TMethodKind Kind = mkProcedure;
  TMethodEvalEvent OnEval;
  std::shared_ptr<const struct TDirectAccess> Direct;  // a "GET_" or "SET_" method's (vsHostObjects.h), or none

 private:
  using TvsFunction::ResultType;
};

class TvsProperty : public TvsSymbol {
 public:
  explicit TvsProperty(TvsUnit* AUnit) : TvsSymbol(AUnit), Parameters(AUnit) {}
  std::string ClassName() const override { return "TvsProperty"; }
  std::string DisplayName() const override;
  // Only with parameters; setting it clears the other properties' flag.
  bool IsDefault() const { return FIsDefault && Parameters.Count() > 0; }
  // Setting the flag alone isn't enough: IsDefault stays false while Parameters is empty, and
  // turns true once a parameter has been added.
  void SetIsDefault(bool AValue);
  std::string DataType;
  std::string ReadAccess;
  std::string WriteAccess;
  TvsParameters Parameters;
  // Null until it is set to the class that holds the property; it doesn't own that class.
  TvsClass* Owner = nullptr;

 private:
  bool FIsDefault = false;
};

class TvsClass : public TvsSymbol {
 public:
  explicit TvsClass(TvsUnit* AUnit) : TvsSymbol(AUnit), Fields(AUnit), Methods(AUnit), Properties(AUnit) {}
  std::string ClassName() const override { return "TvsClass"; }
  std::string DisplayName() const override;

  TvsField& AddField(const std::string& AName, const std::string& ADataType);
  TvsMethod& AddMethod(const std::string& AName, const std::vector<TvsParam>& AParams, const std::string& AResultType,
                       TMethodEvalEvent AOnEval, TMethodAttributes AAttributes = 0);
  TvsMethod& AddConstructor(const std::string& AName, const std::vector<TvsParam>& AParams, TMethodEvalEvent AOnEval,
                            TMethodAttributes AAttributes = 0);
  // The default is maOverride where the other builders have 0. Attributes given by the caller
  // replace it and aren't merged, so a caller that passes others must include maOverride to keep
  // it.
  TvsMethod& AddDestructor(const std::string& AName, TMethodEvalEvent AOnEval,
                           TMethodAttributes AAttributes = maOverride);
  TvsMethod& AddClassMethod(const std::string& AName, const std::vector<TvsParam>& AParams,
                            const std::string& AResultType, TMethodEvalEvent AOnEval,
                            TMethodAttributes AAttributes = 0);
  TvsProperty& AddProperty(const std::string& AName, const std::string& ADataType, const std::string& AReadAccess,
                           const std::string& AWriteAccess, const std::vector<TvsParam>& AParams = {},
                           bool AIsDefault = false);

  std::string Ancestor;
  TvsCollection<TvsField> Fields;
  TvsCollection<TvsMethod> Methods;
  TvsCollection<TvsProperty> Properties;
  TCleanUpEvent OnCleanUp;
};

class TvsUnit : public TvsAbstractUnit {
 public:
  explicit TvsUnit(const std::string& AUnitName = "");
  ~TvsUnit() override;

  const std::string& UnitName() const { return FUnitName; }
  void SetUnitName(const std::string& AName);
  // Replaces the whole list. Each name must match a unit of the configuration, ignoring case, or
  // TvsCompiler::SortUnits stops the compile.
  void SetDependencies(const std::vector<std::string>& ADependencies) { Dependencies = ADependencies; }

  // Each builder returns the new item for further settings.
  TvsFunction& AddFunction(const std::string& AName, const std::vector<TvsParam>& AParams,
                           const std::string& AResultType, TFuncEvalEvent AOnEval);
  TvsClass& AddClass(const std::string& AName, const std::string& AAncestor = "");
  TvsRecord& AddRecord(const std::string& AName);
  // Dynamic arrays are told apart by their bounds alone: low 0 and high -1, as TvsArray::IsDynamic
  // tests.
  TvsArray& AddArray(const std::string& AName, const std::string& ADataType);  // dynamic
  TvsArray& AddArray(const std::string& AName, const std::string& ADataType, int ALowBound, int AHighBound);
  TvsConstant& AddConstant(const std::string& AName, const std::string& ADataType, const Variant& AValue);
  // A variable of the unit's own (lasting across runs), or one read and
  // written through host handlers (either may be empty).
  TvsGlobal& AddVariable(const std::string& AName, const std::string& ADataType);
  TvsGlobal& AddVariable(const std::string& AName, const std::string& ADataType, TReadVarEvent OnRead,
                         TWriteVarEvent OnWrite);
  // A read-only variable holding an object of Class, made on first read.
  TvsGlobal& AddInstance(const std::string& AName, const std::string& AClassName, TInstantiateEvent AOnInstantiate = {},
                         bool AAutoDestroyExternalObject = false);
  TvsForward& AddForward(const std::string& AName);

  TvsCollection<TvsArray> Arrays;
  TvsCollection<TvsClass> Classes;
  TvsCollection<TvsConstant> Constants;
  TvsCollection<TvsForward> Forwards;
  TvsCollection<TvsFunction> Functions;
  TvsCollection<TvsRecord> Records;
  TvsCollection<TvsGlobal> Variables;
  std::string Name = "vsUnit";  // the component's name, for messages
  // Runs as each compile builds the unit (declarations a registry makes).
  std::function<void(TvsUnit& AUnit)> OnBeforeGenerate;

 private:
  friend struct TvsUnitAccess;
  // Called once per compile. UnitSymbols holds the units built before this one, which include its
  // dependencies. The returned table passes to the caller: the compiler deletes it if a later unit
  // fails, so it must be a new one each time.
  TSymbolTable* GetUnitTable(TSymbolTable* ASystemTable, TSymbolTable* UnitSymbols) override;
  TSymbolTable* FTable = nullptr;  // while the table is built
};

}  // namespace vindral
