#pragma once
// Host access to script values: TProgramInfo gives host functions and the
// host program access by name to parameters, results, variables, constants,
// fields and classes; IInfo stands for one typed value or one callable.
// Strings cross as variants in UTF-8 (Variant(std::string), ToString).

#include <memory>
#include <string>
#include <vector>

#include "script/engine/vsExternalObject.h"
#include "script/engine/vsVariant.h"

namespace vindral {

class IInfo;
using IInfoPtr = std::shared_ptr<IInfo>;
class TDataSymbol;
class TFuncSymbol;
class TProgram;
class TProgramInfo;
class TScriptObj;
class TSymbol;
class TSymbolTable;
struct TCellRef;

class IInfo {
 public:
  virtual ~IInfo() = default;
  virtual IInfoPtr Call() = 0;
  virtual IInfoPtr Call(const std::vector<Variant>& params) = 0;
  virtual IInfoPtr Element(const std::vector<int>& indices) = 0;
  virtual IInfoPtr GetConstructor(const std::string& methName, TExternalObject extObject) = 0;
  virtual TData Data() = 0;
  virtual TExternalObject ExternalObject() = 0;
  virtual IInfoPtr Member(const std::string& name) = 0;
  virtual IInfoPtr Method(const std::string& name) = 0;
  virtual TScriptObj* Obj() = 0;
  virtual IInfoPtr Parameter(const std::string& name) = 0;
  virtual TSymbol* TypeSym() = 0;
  virtual Variant Value() = 0;
  virtual void SetData(const TData& data) = 0;
  virtual void SetExternalObject(TExternalObject extObject) = 0;
  virtual void SetValue(const Variant& value) = 0;
};

class TProgramInfo {
 public:
  TProgramInfo(TSymbolTable* table, TProgram* caller);

  void SetFuncSym(TFuncSymbol* funcSym);
  IInfoPtr GetVars(const std::string& name);
  IInfoPtr GetFunc(const std::string& name);
  Variant GetValue(const std::string& name);
  void SetValue(const std::string& name, const Variant& value);
  TData GetData(const std::string& name);
  void SetData(const std::string& name, const TData& data);
  void SetResult(const Variant& value) { SetValue("Result", value); }

  // Conveniences for host functions.
  int32_t GetValueAsInteger(const std::string& name) { return GetValue(name).AsInteger(); }
  double GetValueAsFloat(const std::string& name) { return GetValue(name).AsFloat(); }
  bool GetValueAsBoolean(const std::string& name) { return GetValue(name).AsBoolean(); }
  std::string GetValueAsString(const std::string& name) { return GetValue(name).ToString(); }  // UTF-8
  // The script object an object-typed parameter refers to (null for nil).
  TScriptObj* GetValueAsObject(const std::string& name);
  // The elements of an array parameter, one variant per one-cell element.
  std::vector<Variant> GetValueAsArray(const std::string& name);
  // Writes a dynamic array of one-cell elements into Name.
  void SetValueAsArray(const std::string& name, const std::vector<Variant>& elements);
  // The host object bound to the current method's Self (if any).
  template <class T>
  T* ExternalAs() const {
    const TExternalObject* external = SelfExternalObject();
    return external ? external->As<T>() : nullptr;
  }
  const TExternalObject* SelfExternalObject() const;

  TProgram* Caller;
  TFuncSymbol* FuncSym = nullptr;
  int Level = 0;
  TScriptObj* ScriptObj = nullptr;
  TSymbolTable* Table;

  // The cells of a data symbol seen from this info (by-reference parameters
  // followed to their argument).
  TCellRef LocateData(TDataSymbol* sym);
};

}  // namespace vindral
