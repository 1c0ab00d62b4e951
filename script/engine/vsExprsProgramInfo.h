#pragma once
// Host access to script values: TProgramInfo gives host functions and the
// host program access by name to parameters, results, variables, constants,
// fields and classes; IInfo stands for one typed value or one callable.
// Strings cross this boundary as variants; Variant::ToString and the
// Variant(std::string) constructor convert between UTF-8 and the script's
// Windows-1252.

#include <memory>
#include <string>
#include <vector>

#include "script/engine/vsExprs.h"

namespace vindral {

class IInfo;
using IInfoPtr = std::shared_ptr<IInfo>;
class TProgramInfo;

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

// Reads and writes a value whose cells are not simply there: an external
// variable through its functions, a property through its accessors.
class IDataMaster {
 public:
  virtual ~IDataMaster() = default;
  virtual std::string Caption() = 0;
  virtual int Size() = 0;
  virtual void Read(TData& data) = 0;
  virtual void Write(const TData& data) = 0;
};
using IDataMasterPtr = std::shared_ptr<IDataMaster>;

class TInfo : public IInfo {
 public:
  TInfo(TProgramInfo* programInfo, TSymbol* typeSym, TRef<TCellStore> data, int offset, IDataMasterPtr dataMaster = {});
  IInfoPtr Call() override;
  IInfoPtr Call(const std::vector<Variant>& params) override;
  IInfoPtr Element(const std::vector<int>& indices) override;
  IInfoPtr GetConstructor(const std::string& methName, TExternalObject extObject) override;
  TData Data() override;
  TExternalObject ExternalObject() override;
  IInfoPtr Member(const std::string& name) override;
  IInfoPtr Method(const std::string& name) override;
  TScriptObj* Obj() override;
  IInfoPtr Parameter(const std::string& name) override;
  TSymbol* TypeSym() override { return typeSym_; }
  Variant Value() override;
  void SetData(const TData& data) override;
  void SetExternalObject(TExternalObject extObject) override;
  void SetValue(const Variant& value) override;

  // The info class for a value of type TypeSym.
  static IInfoPtr Create(TProgramInfo* programInfo, TSymbol* typeSym, TRef<TCellStore> data, int offset,
                         IDataMasterPtr dataMaster = {});

 protected:
  [[noreturn]] void NotPossible(const char* operation);
  TProgram* caller_;
  TRef<TCellStore> data_;
  int offset_;
  TProgramInfo* programInfo_;
  IDataMasterPtr dataMaster_;
  TSymbol* typeSym_;
};

class TInfoData : public TInfo {
 public:
  using TInfo::TInfo;
  TData Data() override;
  Variant Value() override;
  void SetData(const TData& data) override;
  void SetValue(const Variant& value) override;
};

class TInfoClass : public TInfoData {
 public:
  using TInfoData::TInfoData;
  IInfoPtr Method(const std::string& name) override;
  TScriptObj* Obj() override { return scriptObj_; }
  IInfoPtr GetConstructor(const std::string& methName, TExternalObject extObject) override;
  TExternalObject ExternalObject() override;
  void SetExternalObject(TExternalObject extObject) override;

 protected:
  TScriptObj* scriptObj_ = nullptr;
};

class TInfoClassObj : public TInfoClass {
 public:
  TInfoClassObj(TProgramInfo* programInfo, TSymbol* typeSym, TRef<TCellStore> data, int offset,
                IDataMasterPtr dataMaster = {});
  IInfoPtr Member(const std::string& name) override;
};

class TInfoClassOf : public TInfoClass {
 public:
  TInfoClassOf(TProgramInfo* programInfo, TSymbol* typeSym, TRef<TCellStore> data, int offset,
               IDataMasterPtr dataMaster = {});
};

class TInfoRecord : public TInfoData {
 public:
  using TInfoData::TInfoData;
  IInfoPtr Member(const std::string& name) override;
};

class TInfoArray : public TInfoData {
 public:
  using TInfoData::TInfoData;
  IInfoPtr Member(const std::string& name) override;
  IInfoPtr Element(const std::vector<int>& indices) override;
};

class TInfoConst : public TInfo {
 public:
  TInfoConst(TProgramInfo* programInfo, TSymbol* typeSym, const TData& data);
  TData Data() override;
  Variant Value() override;
};

class TInfoFunc : public TInfo {
 public:
  TInfoFunc(TProgramInfo* programInfo, TFuncSymbol* funcSym, TScriptObj* scriptObj, TClassSymbol* classSym);
  IInfoPtr Call() override;
  IInfoPtr Call(const std::vector<Variant>& params) override;
  IInfoPtr Parameter(const std::string& name) override;
  TExternalObject ExternalObject() override { return externalObject_; }
  void SetExternalObject(TExternalObject extObject) override { externalObject_ = std::move(extObject); }

 private:
  struct TTempParam {
    TParamSymbol* Decl;
    bool IsVarParam;
    TRef<TCellStore> Cells;
  };
  void MakeTempParams();
  IInfoPtr DoCall(const std::vector<TRef<TCellStore>>& argCells, const std::vector<bool>& byRef);
  TFuncSymbol* funcSym_;
  TScriptObj* scriptObj_;
  TClassSymbol* classSym_;
  TExternalObject externalObject_;
  std::vector<TTempParam> tempParams_;
  bool tempParamsMade_ = false;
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
    return ScriptObj ? ScriptObj->ExternalObject.As<T>() : nullptr;
  }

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
