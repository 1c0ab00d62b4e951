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
  virtual IInfoPtr Call(const std::vector<Variant>& AParams) = 0;
  virtual IInfoPtr Element(const std::vector<int>& Indices) = 0;
  virtual IInfoPtr GetConstructor(const std::string& MethName, TExternalObject ExtObject) = 0;
  virtual TData Data() = 0;
  virtual TExternalObject ExternalObject() = 0;
  virtual IInfoPtr Member(const std::string& AName) = 0;
  virtual IInfoPtr Method(const std::string& AName) = 0;
  virtual TScriptObj* Obj() = 0;
  virtual IInfoPtr Parameter(const std::string& AName) = 0;
  virtual TSymbol* TypeSym() = 0;
  virtual Variant Value() = 0;
  virtual void SetData(const TData& AData) = 0;
  virtual void SetExternalObject(TExternalObject ExtObject) = 0;
  virtual void SetValue(const Variant& AValue) = 0;
};

class TProgramInfo {
 public:
  TProgramInfo(TSymbolTable* ATable, TProgram* ACaller);

  void SetFuncSym(TFuncSymbol* AFuncSym);
  IInfoPtr GetVars(const std::string& AName);
  IInfoPtr GetFunc(const std::string& AName);
  Variant GetValue(const std::string& AName);
  void SetValue(const std::string& AName, const Variant& AValue);
  TData GetData(const std::string& AName);
  void SetData(const std::string& AName, const TData& AData);
  void SetResult(const Variant& AValue) { SetValue("Result", AValue); }

  // Conveniences for host functions.
  int32_t GetValueAsInteger(const std::string& AName) { return GetValue(AName).AsInteger(); }
  double GetValueAsFloat(const std::string& AName) { return GetValue(AName).AsFloat(); }
  bool GetValueAsBoolean(const std::string& AName) { return GetValue(AName).AsBoolean(); }
  std::string GetValueAsString(const std::string& AName) { return GetValue(AName).ToString(); }  // UTF-8
  // The script object an object-typed parameter refers to (null for nil).
  TScriptObj* GetValueAsObject(const std::string& AName);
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

  TProgram* Caller;
  TFuncSymbol* FuncSym = nullptr;
  int Level = 0;
  TScriptObj* ScriptObj = nullptr;
  TSymbolTable* Table;

  // The cells of a data symbol seen from this info (by-reference parameters
  // followed to their argument).
  TCellRef LocateData(TDataSymbol* Sym);
};

}  // namespace vindral
