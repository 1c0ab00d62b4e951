#include "script/engine/vsExprsProgramInfo.h"

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsExprs.h"
#include "script/engine/vsExprsArrays.h"
#include "script/engine/vsExprsCalls.h"

namespace vindral {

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


namespace {

TClassSymbol* AsClass(TSymbol* typ) { return dynamic_cast<TClassSymbol*>(UnaliasType(typ)); }

// Runs a call of Func with the given argument cells; returns the result
// cells (empty for a procedure) and, for a constructor, the new object's id.
TData RunCall(TProgram* caller, TFuncSymbol* func, TScriptObj* obj, TClassSymbol* cls,
              const std::vector<TRef<TCellStore>>& args, const std::vector<bool>& byRef,
              const TExternalObject* extObject, int* newObject) {
  TCurrentExprGuard current(caller);
  TExprPool pool;
  TFuncExpr* call = CreateFuncExpr(pool, caller, func, obj, cls);
  if (!call) throw EHostError(Format("Function/Method \"%s\" not found", func->Name.c_str()));
  current.Watch(call);
  if (extObject) {
    if (auto* c = dynamic_cast<TConstructorStaticExpr*>(call)) c->ExternalObject = *extObject;
    if (auto* c = dynamic_cast<TConstructorVirtualExpr*>(call)) c->ExternalObject = *extObject;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    TParamSymbol* param = func->Param(int(i));
    auto* arg = pool.New<TConstExpr>(caller, TScriptPos::Null(), param->Typ, args[i]);
    arg->IsWritable = byRef[i];
    call->AddArg(arg);
  }
  call->Initialize();
  TData result;
  if (func->Kind == fkConstructor) {
    Variant id;
    call->Eval(id);
    if (newObject) *newObject = id.AsInteger();
    result.push_back(id);
  } else if (func->Result && func->Typ) {
    const TCellRef r = call->Locate();
    result.resize(size_t(func->Typ->Size));
    func->Typ->CopyData(r.Store->Data, r.Index, result, 0);
  } else {
    call->Execute();
  }
  return result;
}

class TExternalVarDataMaster : public IDataMaster {
 public:
  TExternalVarDataMaster(TProgram* caller, TExternalVarSymbol* sym) : caller_(caller), sym_(sym) {}
  std::string Caption() override { return sym_->GetCaption(); }
  int Size() override { return sym_->Typ ? sym_->Typ->Size : 1; }
  void Read(TData& data) override {
    if (!sym_->ReadFunc) return;
    TData result = RunCall(caller_, sym_->ReadFunc, nullptr, nullptr, {}, {}, nullptr, nullptr);
    for (size_t i = 0; i < result.size() && i < data.size(); ++i) data[i] = result[i];
  }
  void Write(const TData& data) override {
    if (!sym_->WriteFunc) return;
    TRef<TCellStore> cells(new TCellStore());
    cells->Data = data;
    RunCall(caller_, sym_->WriteFunc, nullptr, nullptr, {cells}, {false}, nullptr, nullptr);
  }

 private:
  TProgram* caller_;
  TExternalVarSymbol* sym_;
};

class TPropertyDataMaster : public IDataMaster {
 public:
  TPropertyDataMaster(TProgram* caller, TScriptObj* obj, TPropertySymbol* prop) : caller_(caller), obj_(obj), prop_(prop) {}
  std::string Caption() override { return prop_->GetCaption(); }
  int Size() override { return prop_->Typ ? prop_->Typ->Size : 1; }
  void Read(TData& data) override {
    if (auto* meth = dynamic_cast<TFuncSymbol*>(prop_->ReadSym)) {
      TData result = RunCall(caller_, meth, obj_.Get(), obj_->ClassSym, {}, {}, nullptr, nullptr);
      for (size_t i = 0; i < result.size() && i < data.size(); ++i) data[i] = result[i];
    } else if (auto* field = dynamic_cast<TFieldSymbol*>(prop_->ReadSym)) {
      field->Typ->CopyData(obj_->Data, field->Offset, data, 0);
    }
  }
  void Write(const TData& data) override {
    if (auto* meth = dynamic_cast<TFuncSymbol*>(prop_->WriteSym)) {
      TRef<TCellStore> cells(new TCellStore());
      cells->Data = data;
      RunCall(caller_, meth, obj_.Get(), obj_->ClassSym, {cells}, {false}, nullptr, nullptr);
    } else if (auto* field = dynamic_cast<TFieldSymbol*>(prop_->WriteSym)) {
      field->Typ->CopyData(data, 0, obj_->Data, field->Offset);
    }
  }

 private:
  TProgram* caller_;
  TRef<TScriptObj> obj_;
  TPropertySymbol* prop_;
};

}  // namespace

// ---- TInfo ----

TInfo::TInfo(TProgramInfo* programInfo, TSymbol* typeSym, TRef<TCellStore> data, int offset, IDataMasterPtr dataMaster)
    : caller_(programInfo->Caller), data_(std::move(data)), offset_(offset), programInfo_(programInfo),
      dataMaster_(std::move(dataMaster)), typeSym_(typeSym) {}

IInfoPtr TInfo::Create(TProgramInfo* programInfo, TSymbol* typeSym, TRef<TCellStore> data, int offset,
                       IDataMasterPtr dataMaster) {
  TSymbol* typ = UnaliasType(typeSym);
  if (dynamic_cast<TBaseSymbol*>(typ)) return std::make_shared<TInfoData>(programInfo, typ, data, offset, dataMaster);
  if (dynamic_cast<TRecordSymbol*>(typ)) return std::make_shared<TInfoRecord>(programInfo, typ, data, offset, dataMaster);
  if (dynamic_cast<TCustomArraySymbol*>(typ)) return std::make_shared<TInfoArray>(programInfo, typ, data, offset, dataMaster);
  if (dynamic_cast<TClassSymbol*>(typ)) return std::make_shared<TInfoClassObj>(programInfo, typ, data, offset, dataMaster);
  if (dynamic_cast<TClassOfSymbol*>(typ)) return std::make_shared<TInfoClassOf>(programInfo, typ, data, offset, dataMaster);
  return std::make_shared<TInfoData>(programInfo, typ, data, offset, dataMaster);
}

void TInfo::NotPossible(const char* operation) {
  throw EHostError(Format("Operation \"IInfo.%s\" not possible on a symbol of type \"%s\"!", operation,
                          TypeCaption(typeSym_).c_str()));
}

IInfoPtr TInfo::Call() { NotPossible("Call"); }
IInfoPtr TInfo::Call(const std::vector<Variant>&) { NotPossible("Call"); }
IInfoPtr TInfo::Element(const std::vector<int>&) { NotPossible("Element"); }
IInfoPtr TInfo::GetConstructor(const std::string&, TExternalObject) { NotPossible("GetConstructor"); }
TData TInfo::Data() { NotPossible("Data"); }
TExternalObject TInfo::ExternalObject() { NotPossible("ExternalObject"); }
IInfoPtr TInfo::Member(const std::string&) { NotPossible("Member"); }
IInfoPtr TInfo::Method(const std::string&) { NotPossible("Method"); }
TScriptObj* TInfo::Obj() { NotPossible("Obj"); }
IInfoPtr TInfo::Parameter(const std::string&) { NotPossible("Parameter"); }
Variant TInfo::Value() { NotPossible("Value"); }
void TInfo::SetData(const TData&) { NotPossible("Data"); }
void TInfo::SetExternalObject(TExternalObject) { NotPossible("ExternalObject"); }
void TInfo::SetValue(const Variant&) { NotPossible("Value"); }

// ---- values ----

Variant TInfoData::Value() {
  if (dataMaster_) dataMaster_->Read(data_->Data);
  const int size = typeSym_ ? typeSym_->Size : 1;
  if (size != 1)
    throw EHostError(Format("To read a value of complex type \"%s\" use .Data!", TypeCaption(typeSym_).c_str()));
  return data_->Data[size_t(offset_)];
}

void TInfoData::SetValue(const Variant& value) {
  const int size = typeSym_ ? typeSym_->Size : 1;
  if (size != 1) throw EHostError(Format("To write values of type \"%s\" use .Data!", TypeCaption(typeSym_).c_str()));
  Variant& cell = data_->Data[size_t(offset_)];
  cell = value;
  const int id = BaseTypeId(typeSym_);
  if (id >= btInteger && id <= btDateTime) cell.CoerceToBaseType(id);
  if (dataMaster_) dataMaster_->Write(data_->Data);
}

TData TInfoData::Data() {
  if (dataMaster_) dataMaster_->Read(data_->Data);
  const int size = typeSym_ ? typeSym_->Size : 1;
  TData copy(size_t(std::max(0, size)));
  if (typeSym_)
    typeSym_->CopyData(data_->Data, offset_, copy, 0);
  return copy;
}

void TInfoData::SetData(const TData& data) {
  const int size = typeSym_ ? typeSym_->Size : 1;
  if (int(data.size()) != size)
    throw EHostError(Format("Input data of invalid size: %d instead of %d", int(data.size()), size));
  if (typeSym_) typeSym_->CopyData(data, 0, data_->Data, offset_);
  if (dataMaster_) {
    if (dataMaster_->Size() != size) {
      // An engine error: listed like every other, so the run ends with its text.
      const std::string message = Format("Use the .Data property of the type \"%s\" instead of \"%s\"",
                                         dataMaster_->Caption().c_str(), TypeCaption(typeSym_).c_str());
      if (caller_) caller_->RuntimeError(caller_->CurrentPos(), message);
      throw EScriptError(message);
    }
    dataMaster_->Write(data_->Data);
  }
}

// ---- classes ----

IInfoPtr TInfoClass::Method(const std::string& name) {
  TClassSymbol* cls = AsClass(typeSym_);
  if (!cls)
    throw EHostError(Format("\"%s\" is not a class and has no method \"%s\"", TypeCaption(typeSym_).c_str(), name.c_str()));
  auto* meth = dynamic_cast<TMethodSymbol*>(cls->Members->FindSymbol(name));
  if (!meth) throw EHostError(Format("Method \"%s\" not found in class \"%s\"", name.c_str(), cls->Name.c_str()));
  return std::make_shared<TInfoFunc>(programInfo_, meth, scriptObj_, scriptObj_ ? scriptObj_->ClassSym : cls);
}

IInfoPtr TInfoClass::GetConstructor(const std::string& methName, TExternalObject extObject) {
  IInfoPtr meth = Method(methName);
  meth->SetExternalObject(std::move(extObject));
  return meth;
}

TExternalObject TInfoClass::ExternalObject() { return scriptObj_ ? scriptObj_->ExternalObject : TExternalObject(); }

void TInfoClass::SetExternalObject(TExternalObject extObject) {
  if (!scriptObj_) throw EHostError("Invalid object reference");
  scriptObj_->ExternalObject = std::move(extObject);
}

TInfoClassObj::TInfoClassObj(TProgramInfo* programInfo, TSymbol* typeSym, TRef<TCellStore> data, int offset,
                             IDataMasterPtr dataMaster)
    : TInfoClass(programInfo, typeSym, data, offset, dataMaster) {
  if (dataMaster_) dataMaster_->Read(data_->Data);
  scriptObj_ = caller_ ? caller_->GetScriptObj(data_->Data[size_t(offset_)].AsInteger()) : nullptr;
}

IInfoPtr TInfoClassObj::Member(const std::string& name) {
  if (!scriptObj_) throw EHostError("Invalid object reference");
  // Fields of ancestors belong to the object as well.
  TSymbol* member = scriptObj_->ClassSym->Members->FindSymbol(name);
  if (auto* field = dynamic_cast<TFieldSymbol*>(member))
    return TInfo::Create(programInfo_, field->Typ, TRef<TCellStore>(scriptObj_), field->Offset);
  if (auto* prop = dynamic_cast<TPropertySymbol*>(member)) {
    TRef<TCellStore> cells(new TCellStore(size_t(std::max(1, prop->Typ ? prop->Typ->Size : 1))));
    if (prop->Typ) prop->Typ->InitData(cells->Data, 0);
    return TInfo::Create(programInfo_, prop->Typ, cells, 0,
                         std::make_shared<TPropertyDataMaster>(caller_, scriptObj_, prop));
  }
  throw EHostError(Format("\"%s\" isn't a member of class \"%s\"", name.c_str(), scriptObj_->ClassSym->Name.c_str()));
}

TInfoClassOf::TInfoClassOf(TProgramInfo* programInfo, TSymbol* typeSym, TRef<TCellStore> data, int offset,
                           IDataMasterPtr dataMaster)
    : TInfoClass(programInfo, typeSym, data, offset, dataMaster) {
  const std::string name = data_->Data[size_t(offset_)].ToAnsi();
  TSymbolTable* table = caller_ ? caller_->Table : programInfo->Table;
  if (TClassSymbol* cls = AsClass(table->FindSymbol(name)))
    typeSym_ = cls;
  else if (auto* ref = dynamic_cast<TClassOfSymbol*>(typeSym))
    typeSym_ = ref->Class();
}

IInfoPtr TInfoRecord::Member(const std::string& name) {
  auto* rec = static_cast<TRecordSymbol*>(typeSym_);
  auto* member = dynamic_cast<TMemberSymbol*>(rec->Members->FindLocal(name));
  if (!member) throw EHostError(Format("No member \"%s\" found in record \"%s\"", name.c_str(), rec->GetCaption().c_str()));
  return TInfo::Create(programInfo_, member->Typ, data_, offset_ + member->Offset, dataMaster_);
}

IInfoPtr TInfoArray::Member(const std::string& name) {
  if (dataMaster_) dataMaster_->Read(data_->Data);
  int low = 0, high = -1;
  if (auto* sa = dynamic_cast<TArraySymbol*>(typeSym_)) {
    low = sa->LowBound;
    high = sa->HighBound;
  } else {
    TArrayObject* arr = CellArray(data_->Data[size_t(offset_)]);
    high = (arr ? arr->Count() : 0) - 1;
  }
  int value;
  if (SameText(name, "length"))
    value = high - low + 1;
  else if (SameText(name, "low"))
    value = low;
  else if (SameText(name, "high"))
    value = high;
  else
    throw EHostError(Format("\"%s\" isn't a member of class \"%s\"", name.c_str(), TypeCaption(typeSym_).c_str()));
  return std::make_shared<TInfoConst>(programInfo_, caller_ ? caller_->TypInteger : nullptr, TData{Variant(value)});
}

IInfoPtr TInfoArray::Element(const std::vector<int>& indices) {
  if (dataMaster_) dataMaster_->Read(data_->Data);
  TSymbol* typ = typeSym_;
  TRef<TCellStore> store = data_;
  int at = offset_;
  for (size_t i = 0; i < indices.size(); ++i) {
    auto* arrType = dynamic_cast<TCustomArraySymbol*>(UnaliasType(typ));
    if (!arrType || !arrType->Typ) throw EHostError(Format("\"%s\" is not an array!", TypeCaption(typ).c_str()));
    const int v = indices[i];
    const int elementSize = arrType->Typ->Size;
    if (auto* sa = dynamic_cast<TArraySymbol*>(arrType)) {
      if (v < sa->LowBound) throw EHostError(Format("Lower bound exceeded! Index %d", int(i)));
      if (int64_t(v) - sa->LowBound >= sa->ElementCount()) throw EHostError(Format("Upper bound exceeded! Index %d", int(i)));
      at += 3 + (v - sa->LowBound) * elementSize;
    } else {
      TArrayObject* arr = CellArray(store->Data[size_t(at)]);
      if (v < 0) throw EHostError(Format("Lower bound exceeded! Index %d", int(i)));
      if (!arr || v >= arr->Count()) throw EHostError(Format("Upper bound exceeded! Index %d", int(i)));
      if (arr->ElementSize != elementSize) throw EHostError("Invalid array reference");
      store = TRef<TCellStore>(arr);
      at = v * elementSize;
    }
    typ = arrType->Typ;
  }
  return TInfo::Create(programInfo_, typ, store, at, store == data_ ? dataMaster_ : IDataMasterPtr());
}

TInfoConst::TInfoConst(TProgramInfo* programInfo, TSymbol* typeSym, const TData& data)
    : TInfo(programInfo, typeSym, TRef<TCellStore>(new TCellStore()), 0) {
  data_->Data = data;
  if (data_->Data.empty()) data_->Data.resize(1);
}

TData TInfoConst::Data() { return data_->Data; }
Variant TInfoConst::Value() { return data_->Data[0]; }

// ---- calls ----

TInfoFunc::TInfoFunc(TProgramInfo* programInfo, TFuncSymbol* funcSym, TScriptObj* scriptObj, TClassSymbol* classSym)
    : TInfo(programInfo, funcSym, TRef<TCellStore>(new TCellStore(1)), 0), funcSym_(funcSym), scriptObj_(scriptObj),
      classSym_(classSym) {}

void TInfoFunc::MakeTempParams() {
  if (tempParamsMade_) return;
  tempParamsMade_ = true;
  for (int i = 0; i < funcSym_->ParamCount(); ++i) {
    TParamSymbol* p = funcSym_->Param(i);
    TTempParam t{p, dynamic_cast<TVarParamSymbol*>(p) != nullptr,
                 TRef<TCellStore>(new TCellStore(size_t(std::max(1, p->Typ ? p->Typ->Size : 1))))};
    if (p->Typ) p->Typ->InitData(t.Cells->Data, 0);
    tempParams_.push_back(std::move(t));
  }
}

IInfoPtr TInfoFunc::Parameter(const std::string& name) {
  MakeTempParams();
  for (const TTempParam& t : tempParams_)
    if (SameText(t.Decl->Name, name)) return TInfo::Create(programInfo_, t.Decl->Typ, t.Cells, 0);
  throw EHostError(Format("No parameter \"%s\" found in function \"%s\"", name.c_str(), funcSym_->GetCaption().c_str()));
}

IInfoPtr TInfoFunc::DoCall(const std::vector<TRef<TCellStore>>& argCells, const std::vector<bool>& byRef) {
  int newObject = 0;
  const bool hasExternal = bool(externalObject_);
  TData result = RunCall(caller_, funcSym_, scriptObj_, classSym_, argCells, byRef,
                         hasExternal ? &externalObject_ : nullptr, &newObject);
  if (funcSym_->Kind == fkConstructor) {
    TClassSymbol* cls = classSym_;
    if (TScriptObj* obj = caller_->GetScriptObj(newObject)) cls = obj->ClassSym;
    TRef<TCellStore> cells(new TCellStore());
    cells->Data = std::move(result);
    return TInfo::Create(programInfo_, cls, cells, 0);
  }
  if (!funcSym_->Result || !funcSym_->Typ) return nullptr;
  TRef<TCellStore> cells(new TCellStore());
  cells->Data = std::move(result);
  return TInfo::Create(programInfo_, funcSym_->Typ, cells, 0);
}

IInfoPtr TInfoFunc::Call() {
  MakeTempParams();
  std::vector<TRef<TCellStore>> cells;
  std::vector<bool> byRef;
  for (const TTempParam& t : tempParams_) {
    cells.push_back(t.Cells);
    byRef.push_back(t.IsVarParam);
  }
  return DoCall(cells, byRef);
}

IInfoPtr TInfoFunc::Call(const std::vector<Variant>& params) {
  const int declared = funcSym_->ParamCount();
  if (int(params.size()) != declared)
    throw EHostError(Format("Invalid number of parameters (%d instead of %d) to call function %s", int(params.size()),
                            declared, funcSym_->GetCaption().c_str()));
  std::vector<TRef<TCellStore>> cells;
  std::vector<bool> byRef;
  for (int i = 0; i < declared; ++i) {
    TParamSymbol* p = funcSym_->Param(i);
    if (p->Typ && p->Typ->Size > 1)
      throw EHostError(Format("Use 'Parameter' property to set paramter \"%s\" of Function \"%s\"", p->Name.c_str(),
                              funcSym_->GetCaption().c_str()));
    TRef<TCellStore> c(new TCellStore(1));
    c->Data[0] = params[size_t(i)];
    const int id = BaseTypeId(p->Typ);
    if (id >= btInteger && id <= btDateTime) c->Data[0].CoerceToBaseType(id);
    cells.push_back(c);
    byRef.push_back(false);
  }
  return DoCall(cells, byRef);
}

// ---- TProgramInfo ----

TProgramInfo::TProgramInfo(TSymbolTable* table, TProgram* caller) : Caller(caller), Table(table) {}

void TProgramInfo::SetFuncSym(TFuncSymbol* funcSym) {
  FuncSym = funcSym;
  Level = funcSym ? 1 : 0;
}

TCellRef TProgramInfo::LocateData(TDataSymbol* sym) {
  TStack* stack = Caller->Stack;
  int base;
  if (sym->Level == 0)
    base = 0;  // globals always start at cell 0
  else if (sym->Level == Level)
    base = stack->BasePointer;
  else
    base = stack->GetBasePointer(sym->Level);
  const int cell = base + sym->StackAddr;
  if (dynamic_cast<TVarParamSymbol*>(sym)) {
    const Variant& ref = stack->Data[size_t(cell)];
    if (ref.Kind() == TVarKind::Ref) return {ref.RefStore(), ref.RefIndex()};
  }
  return {stack, cell};
}

IInfoPtr TProgramInfo::GetVars(const std::string& name) {
  TSymbol* sym = Table->FindSymbol(name);
  if (!sym) throw EHostError(Format("Variable \"%s\" not found", name.c_str()));
  if (auto* data = dynamic_cast<TDataSymbol*>(sym)) {
    const TCellRef r = LocateData(data);
    return TInfo::Create(this, data->Typ, TRef<TCellStore>(r.Store), r.Index);
  }
  if (auto* c = dynamic_cast<TConstSymbol*>(sym)) return TInfo::Create(this, c->Typ, c->Data, 0);
  if (auto* field = dynamic_cast<TFieldSymbol*>(sym)) {
    if (!ScriptObj) throw EHostError("Invalid object reference");
    return TInfo::Create(this, field->Typ, TRef<TCellStore>(ScriptObj), field->Offset);
  }
  if (auto* ext = dynamic_cast<TExternalVarSymbol*>(sym)) {
    TRef<TCellStore> cells(new TCellStore(size_t(std::max(1, ext->Typ ? ext->Typ->Size : 1))));
    if (ext->Typ) ext->Typ->InitData(cells->Data, 0);
    return TInfo::Create(this, ext->Typ, cells, 0, std::make_shared<TExternalVarDataMaster>(Caller, ext));
  }
  if (sym->IsType()) {
    if (TClassSymbol* cls = AsClass(sym)) {
      TRef<TCellStore> cells(new TCellStore(1));
      cells->Data[0].SetInteger(0);
      return std::make_shared<TInfoClassObj>(this, cls, cells, 0);
    }
  }
  throw EHostError(Format(".Vars[] can't handle this symbol: \"%s\". Use .Func[] or .Method[] instead",
                          sym->GetCaption().c_str()));
}

IInfoPtr TProgramInfo::GetFunc(const std::string& name) {
  TSymbol* sym = Table->FindSymbol(name);
  if (!sym) throw EHostError(Format("Function/Method \"%s\" not found", name.c_str()));
  auto* func = dynamic_cast<TFuncSymbol*>(sym);
  if (!func) throw EHostError(Format(".Func[] can't handle this symbol: \"%s\". Use .Vars[] instead", sym->GetCaption().c_str()));
  return std::make_shared<TInfoFunc>(this, func, ScriptObj, ScriptObj ? ScriptObj->ClassSym : nullptr);
}

Variant TProgramInfo::GetValue(const std::string& name) {
  // The common case, a one-cell variable or parameter, is read in place.
  if (auto* data = dynamic_cast<TDataSymbol*>(Table->FindSymbol(name)); data && data->Typ && data->Typ->Size == 1 &&
                                                                         !dynamic_cast<TCustomArraySymbol*>(data->Typ))
    return LocateData(data).Cell();
  return GetVars(name)->Value();
}

void TProgramInfo::SetValue(const std::string& name, const Variant& value) {
  if (auto* data = dynamic_cast<TDataSymbol*>(Table->FindSymbol(name)); data && data->Typ && data->Typ->Size == 1) {
    Variant& cell = LocateData(data).Cell();
    cell = value;
    const int id = BaseTypeId(data->Typ);
    if (id >= btInteger && id <= btDateTime) cell.CoerceToBaseType(id);
    return;
  }
  GetVars(name)->SetValue(value);
}

TData TProgramInfo::GetData(const std::string& name) { return GetVars(name)->Data(); }
void TProgramInfo::SetData(const std::string& name, const TData& data) { GetVars(name)->SetData(data); }

TScriptObj* TProgramInfo::GetValueAsObject(const std::string& name) {
  return Caller->GetScriptObj(GetValue(name).AsInteger());
}

std::vector<Variant> TProgramInfo::GetValueAsArray(const std::string& name) {
  IInfoPtr info = GetVars(name);
  std::vector<Variant> out;
  const int count = info->Member("length")->Value().AsInteger();
  const int low = info->Member("low")->Value().AsInteger();
  for (int i = 0; i < count; ++i) out.push_back(info->Element({low + i})->Value());
  return out;
}

void TProgramInfo::SetValueAsArray(const std::string& name, const std::vector<Variant>& elements) {
  TRef<TArrayObject> arr(new TArrayObject(1, int(elements.size())));
  for (size_t i = 0; i < elements.size(); ++i) arr->Data[i] = elements[i];
  GetVars(name)->SetValue(Variant::Array(arr.Get()));
}

}  // namespace vindral

namespace vindral {

const TExternalObject* TProgramInfo::SelfExternalObject() const {
  return ScriptObj ? &ScriptObj->ExternalObject : nullptr;
}

}  // namespace vindral
