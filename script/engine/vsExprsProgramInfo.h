#pragma once
// The host handle: TProgramInfo gives host functions access by name to
// parameters, results, variables, constants, fields and classes, and the
// run's routines and host data; IInfo stands for one typed value or one
// callable. Strings cross as variants in UTF-8 (Variant(std::string)).

#include <memory>
#include <string>
#include <vector>

#include "script/engine/vsExternalObject.h"
#include "script/engine/vsVariant.h"

namespace vindral {

class IInfo;
using IInfoPtr = std::shared_ptr<IInfo>;
class TFuncSymbol;
class TProgram;
class TProgramInfo;
class TScriptObj;
class TSymbol;
class TSymbolTable;

class IInfo {
 public:
  virtual ~IInfo() = default;
  virtual IInfoPtr Call() = 0;
  virtual IInfoPtr Call(const std::vector<Variant>& AParams) = 0;
  virtual IInfoPtr Element(const std::vector<int>& Indices) = 0;
  virtual IInfoPtr GetConstructor(const std::string& MethName, TExternalObject ExtObject) = 0;
  virtual TData Data() = 0;
  virtual TExternalObject ExternalObject() = 0;
  virtual IInfoPtr Member(const std::string& AName) = 0;
  virtual IInfoPtr Method(const std::string& AName) = 0;
  virtual IInfoPtr Parameter(const std::string& AName) = 0;
  virtual Variant Value() = 0;
  virtual void SetData(const TData& AData) = 0;
  virtual void SetExternalObject(TExternalObject ExtObject) = 0;
  virtual void SetValue(const Variant& AValue) = 0;

 private:
  // What the engine itself asks of a value: its script object and type.
  friend struct TProgramInfoAccess;
  virtual TScriptObj* Obj() = 0;
  virtual TSymbol* TypeSym() = 0;
};

class TProgramInfo {
 public:
  IInfoPtr GetVars(const std::string& AName);
  IInfoPtr GetFunc(const std::string& AName);
  Variant GetValue(const std::string& AName);
  void SetValue(const std::string& AName, const Variant& AValue);
  TData GetData(const std::string& AName);
  void SetData(const std::string& AName, const TData& AData);
  void SetResult(const Variant& AValue);
  // GetValue of the routine's parameter at AIndex (0 the first), by place.
  Variant ParamValue(int AIndex);
  // Conveniences for host functions.
  int32_t GetValueAsInteger(const std::string& AName) { return GetValue(AName).AsInteger(); }
  double GetValueAsFloat(const std::string& AName) { return GetValue(AName).AsFloat(); }
  bool GetValueAsBoolean(const std::string& AName) { return GetValue(AName).AsBoolean(); }
  std::string GetValueAsString(const std::string& AName) { return GetValue(AName).ToString(); }  // UTF-8
  // The elements of an array parameter, one variant per one-cell element.
  std::vector<Variant> GetValueAsArray(const std::string& AName);
  // Writes a dynamic array of one-cell elements into Name.
  void SetValueAsArray(const std::string& AName, const std::vector<Variant>& Elements);
  // The host object bound to the current method's Self (if any).
  template <class T>
  T* ExternalAs() const {
    const TExternalObject* External = SelfExternalObject();
    return External ? External->As<T>() : nullptr;
  }
  const TExternalObject* SelfExternalObject() const;
  // The host object of the script object an object parameter refers to;
  // null for nil, a freed object or one bound to another type.
  template <class T>
  T* ExternalArg(const std::string& AName) {
    const TExternalObject* External = ExternalObjectArg(AName);
    return External ? External->As<T>() : nullptr;
  }

  // A routine of the running script by name, looked up from its global scope
  // wherever the host function was called from (EHostError when there is
  // none); CallFunction runs it as a script call would and gives its result.
  IInfoPtr ScriptFunction(const std::string& AName);
  Variant CallFunction(const std::string& AName, const std::vector<Variant>& AArgs = {});
  // Data a host keeps for one run, one slot per key (the address of
  // something of the host's own), made on first use; the engine frees the
  // slots when the run ends or the program goes.
  template <class T>
  T& HostData(const void* AKey) {
    std::shared_ptr<void>& ASlot = HostSlot(AKey);
    if (!ASlot) ASlot = std::make_shared<T>();
    return *static_cast<T*>(ASlot.get());
  }
  // Raises 'Invalid argument "AParamName" to Func: AText'.
  [[noreturn]] void ArgError(const std::string& AParamName, const std::string& AText);

 private:
  friend struct TProgramInfoAccess;
  TProgramInfo(TSymbolTable* ATable, TProgram* ACaller) : Caller(ACaller), Table(ATable) {}
  const TExternalObject* ExternalObjectArg(const std::string& AName);
  std::shared_ptr<void>& HostSlot(const void* AKey);
  TProgram* Caller;
  TFuncSymbol* FuncSym = nullptr;
  int Level = 0;
  TScriptObj* ScriptObj = nullptr;
  TSymbolTable* Table;
};

}  // namespace vindral
