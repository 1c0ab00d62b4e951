#pragma once
// The host handle, and IInfo: one typed value or callable (README "Hosts").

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
  friend struct TProgramInfoAccess;  // the value's script object and type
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
  Variant ParamValue(int AIndex);  // the parameter at AIndex, from 0
  int32_t GetValueAsInteger(const std::string& AName) { return GetValue(AName).AsInteger(); }
  double GetValueAsFloat(const std::string& AName) { return GetValue(AName).AsFloat(); }
  bool GetValueAsBoolean(const std::string& AName) { return GetValue(AName).AsBoolean(); }
  std::string GetValueAsString(const std::string& AName) { return GetValue(AName).ToString(); }  // UTF-8
  // An array of one-cell elements, read and written as a dynamic array.
  std::vector<Variant> GetValueAsArray(const std::string& AName);
  void SetValueAsArray(const std::string& AName, const std::vector<Variant>& Elements);
  // The host object of the method's Self, and of an object parameter (null
  // for nil, a freed object or one bound to another type).
  template <class T>
  T* ExternalAs() const {
    const TExternalObject* External = SelfExternalObject();
    return External ? External->As<T>() : nullptr;
  }
  const TExternalObject* SelfExternalObject() const;
  template <class T>
  T* ExternalArg(const std::string& AName) {
    const TExternalObject* External = ExternalObjectArg(AName);
    return External ? External->As<T>() : nullptr;
  }

  // A routine of the script's global scope (EHostError when there is none);
  // CallFunction runs it as a script call would.
  IInfoPtr ScriptFunction(const std::string& AName);
  Variant CallFunction(const std::string& AName, const std::vector<Variant>& AArgs = {});
  // Data a host keeps for one run, one slot per key of its own, freed when
  // the run ends.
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
