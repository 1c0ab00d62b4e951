#include "script/engine/vsCompUnits.h"

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsCompiler.h"
#include "script/engine/vsFunctions.h"

namespace vindral {

namespace {

// A declaration that failed; the unit adds its name once.
class EGenerationError : public EHostError {
 public:
  using EHostError::EHostError;
};
class EHandledGenerationError : public EHostError {
 public:
  using EHostError::EHostError;
};

// The executable of a generated function or method symbol: the item itself,
// which lives as long as its unit.
class TItemExecutable : public IExecutable {
 public:
  explicit TItemExecutable(TvsFunction* item) : FItem(item) {}
  void Call(TProgram* caller, TFuncSymbol* funcSym) override { FItem->Call(caller, funcSym); }

 private:
  TvsFunction* FItem;
};

std::string ParamDisplay(const TvsParameter& p) { return p.DisplayName(); }

}  // namespace

TvsParam::TvsParam(std::string name, std::string dataType) : Name(std::move(name)), DataType(std::move(dataType)) {
  if (!Name.empty() && (Name[0] == '@' || Name[0] == '&')) {
    IsVarParam = true;
    IsWritable = Name[0] == '@';
    Name.erase(0, 1);
  }
}

TvsParam TvsParam::Var(std::string name, std::string dataType) {
  TvsParam p(std::move(name), std::move(dataType));
  p.IsVarParam = true;
  p.IsWritable = true;
  return p;
}

TvsParam TvsParam::Const(std::string name, std::string dataType) {
  TvsParam p(std::move(name), std::move(dataType));
  p.IsVarParam = true;
  p.IsWritable = false;
  return p;
}

// ---- the unit ----

TvsUnit::TvsUnit(const std::string& unitName)
    : Arrays(this), Classes(this), Constants(this), Forwards(this), Functions(this), Records(this), Variables(this) {
  unitName_ = unitName;
}

TvsUnit::~TvsUnit() { SetScript(nullptr); }

void TvsUnit::SetUnitName(const std::string& name) {
  if (Script()) throw EHostError("Can't change UnitName while property \"Script\" is assigned!");
  unitName_ = name;
}

std::unique_ptr<TSymbolTable> TvsUnit::CreateUnitTable(TSymbolTable* parent) {
  return std::make_unique<TSymbolTable>(parent);
}

TSymbolTable* TvsUnit::GetUnitTable(TSymbolTable* systemTable, TSymbolTable* unitSymbols) {
  std::unique_ptr<TSymbolTable> table = CreateUnitTable(systemTable);
  table_ = table.get();
  struct Forget {
    TSymbolTable*& Table;
    ~Forget() { Table = nullptr; }
  } forget{table_};
  if (GetUnitName().empty()) throw EHostError(Format("Property %s.UnitName is undefined!", Name.c_str()));
  for (const std::string& dep : Dependencies) {
    auto* unit = dynamic_cast<TUnitSymbol*>(unitSymbols ? unitSymbols->FindLocal(dep) : nullptr);
    if (!unit)
      throw EHostError(Format("Unit \"%s\" referenced in unit \"%s\" not found", dep.c_str(), GetUnitName().c_str()));
    table->AddParent(unit->Table);
    table->AddSymbol(new TUnitSymbol(unit->Name, false, unit->Table));
  }
  AddUnitSymbols(table.get());
  return table.release();
}

void TvsUnit::ClearGenerated() {
  for (auto& i : Forwards) i->IsGenerated = false;
  for (auto& i : Arrays) i->IsGenerated = false;
  for (auto& i : Classes) {
    i->IsGenerated = false;
    for (auto& f : i->Fields) f->IsGenerated = false;
    for (auto& m : i->Methods) m->IsGenerated = false;
    for (auto& p : i->Properties) p->IsGenerated = false;
  }
  for (auto& i : Records) {
    i->IsGenerated = false;
    for (auto& m : i->Members) m->IsGenerated = false;
  }
  for (auto& i : Functions) i->IsGenerated = false;
  for (auto& i : Variables) i->IsGenerated = false;
  for (auto& i : Constants) i->IsGenerated = false;
}

template <class C>
void TvsUnit::AddCollectionSymbols(C& collection, TSymbolTable* table) {
  for (auto& item : collection) {
    if (item->IsGenerated) continue;
    try {
      Generate(item.get(), table, nullptr);
    } catch (const EHostError& e) {
      throw EGenerationError(Format("TvsUnit: \"%s\" -- %s", GetUnitName().c_str(), e.what()));
    }
  }
}

void TvsUnit::AddUnitSymbols(TSymbolTable* table) {
  ClearGenerated();
  AddCollectionSymbols(Forwards, table);
  AddCollectionSymbols(Arrays, table);
  AddCollectionSymbols(Classes, table);
  AddCollectionSymbols(Records, table);
  AddCollectionSymbols(Functions, table);
  AddCollectionSymbols(Variables, table);
  AddCollectionSymbols(Constants, table);
}

TSymbol* TvsUnit::Generate(TvsSymbol* item, TSymbolTable* table, TSymbol* parentSym) {
  try {
    return item->DoGenerate(table, parentSym);
  } catch (const EHandledGenerationError&) {
    throw;
  } catch (const EHostError& e) {
    throw EHostError(Format("%s: \"%s\" -- %s", item->ClassName().c_str(), item->Name.c_str(), e.what()));
  }
}

TSymbol* TvsUnit::GetTypeSymbol(const std::string& name) {
  if (TSymbol* sym = table_->FindSymbol(name)) return sym;
  const auto tryItem = [&](TvsSymbol* item) -> TSymbol* {
    if (item->IsGenerated) throw EHostError(Format("Circular reference to symbol \"%s\"", name.c_str()));
    try {
      return Generate(item, table_, nullptr);
    } catch (const EHandledGenerationError&) {
      throw;
    } catch (const EHostError& e) {
      throw EHandledGenerationError(e.what());
    }
  };
  for (auto& i : Forwards)
    if (SameText(i->Name, name)) return tryItem(i.get());
  for (auto& i : Arrays)
    if (SameText(i->Name, name)) return tryItem(i.get());
  for (auto& i : Classes)
    if (SameText(i->Name, name)) return tryItem(i.get());
  for (auto& i : Records)
    if (SameText(i->Name, name)) return tryItem(i.get());
  for (auto& i : Functions)
    if (SameText(i->Name, name)) return tryItem(i.get());
  for (auto& i : Variables)
    if (SameText(i->Name, name)) return tryItem(i.get());
  for (auto& i : Constants)
    if (SameText(i->Name, name)) return tryItem(i.get());
  return nullptr;
}

TSymbol* TvsUnit::GetDataType(const std::string& name) {
  TSymbol* sym = UnaliasType(GetTypeSymbol(name));
  if (!sym || !sym->IsType()) throw EHostError(Format("DataType \"%s\" not found", name.c_str()));
  return sym;
}

void TvsUnit::CheckName(TSymbolTable* table, const std::string& name) {
  if (name.empty()) throw EHostError("Name property mustn't be empty!");
  if (table->FindLocal(name)) throw EHostError(Format("Name \"%s\" already exists!", name.c_str()));
}

// ---- builders ----

TvsFunction& TvsUnit::AddFunction(const std::string& name, const std::vector<TvsParam>& params,
                                  const std::string& resultType, TFuncEvalEvent onEval) {
  TvsFunction& f = Functions.Add();
  f.Name = name;
  for (const TvsParam& p : params) f.AddParameter(p);
  f.ResultType = resultType;
  f.OnEval = std::move(onEval);
  return f;
}

TvsClass& TvsUnit::AddClass(const std::string& name, const std::string& ancestor) {
  TvsClass& c = Classes.Add();
  c.Name = name;
  c.Ancestor = ancestor;
  return c;
}

TvsRecord& TvsUnit::AddRecord(const std::string& name) {
  TvsRecord& r = Records.Add();
  r.Name = name;
  return r;
}

TvsArray& TvsUnit::AddArray(const std::string& name, const std::string& dataType) {
  return AddArray(name, dataType, 0, -1);
}

TvsArray& TvsUnit::AddArray(const std::string& name, const std::string& dataType, int lowBound, int highBound) {
  TvsArray& a = Arrays.Add();
  a.Name = name;
  a.DataType = dataType;
  a.LowBound = lowBound;
  a.HighBound = highBound;
  return a;
}

TvsConstant& TvsUnit::AddConstant(const std::string& name, const std::string& dataType, const Variant& value) {
  TvsConstant& c = Constants.Add();
  c.Name = name;
  c.DataType = dataType;
  c.Value = value;
  return c;
}

TvsGlobal& TvsUnit::AddVariable(const std::string& name, const std::string& dataType) {
  TvsGlobal& g = Variables.Add();
  g.Name = name;
  g.DataType = dataType;
  return g;
}

TvsGlobal& TvsUnit::AddVariable(const std::string& name, const std::string& dataType, TReadVarEvent onRead,
                                TWriteVarEvent onWrite) {
  TvsGlobal& g = AddVariable(name, dataType);
  g.OnReadVar = std::move(onRead);
  g.OnWriteVar = std::move(onWrite);
  return g;
}

TvsGlobal& TvsUnit::AddInstance(const std::string& name, const std::string& className, TInstantiateEvent onInstantiate,
                                bool autoDestroyExternalObject) {
  TvsGlobal& g = AddVariable(name, className);
  g.AutoInstantiate = true;
  g.OnInstantiate = std::move(onInstantiate);
  g.AutoDestroyExternalObject = autoDestroyExternalObject;
  return g;
}

TvsForward& TvsUnit::AddForward(const std::string& name) {
  TvsForward& f = Forwards.Add();
  f.Name = name;
  return f;
}

TvsField& TvsClass::AddField(const std::string& name, const std::string& dataType) {
  TvsField& f = Fields.Add();
  f.Name = name;
  f.DataType = dataType;
  return f;
}

TvsMethod& TvsClass::AddMethod(const std::string& name, const std::vector<TvsParam>& params,
                               const std::string& resultType, TMethodEvalEvent onEval, TMethodAttributes attributes) {
  TvsMethod& m = Methods.Add();
  m.Name = name;
  m.Kind = resultType.empty() ? mkProcedure : mkFunction;
  m.SetResultType(resultType);
  for (const TvsParam& p : params) m.AddParameter(p);
  m.OnEval = std::move(onEval);
  m.Attributes = attributes;
  return m;
}

TvsMethod& TvsClass::AddConstructor(const std::string& name, const std::vector<TvsParam>& params,
                                    TMethodEvalEvent onEval, TMethodAttributes attributes) {
  TvsMethod& m = AddMethod(name, params, "", std::move(onEval), attributes);
  m.Kind = mkConstructor;
  return m;
}

TvsMethod& TvsClass::AddDestructor(const std::string& name, TMethodEvalEvent onEval, TMethodAttributes attributes) {
  TvsMethod& m = AddMethod(name, {}, "", std::move(onEval), attributes);
  m.Kind = mkDestructor;
  return m;
}

TvsMethod& TvsClass::AddClassMethod(const std::string& name, const std::vector<TvsParam>& params,
                                    const std::string& resultType, TMethodEvalEvent onEval,
                                    TMethodAttributes attributes) {
  TvsMethod& m = AddMethod(name, params, "", std::move(onEval), attributes);
  m.Kind = resultType.empty() ? mkClassProcedure : mkClassFunction;
  m.SetResultType(resultType);
  return m;
}

TvsProperty& TvsClass::AddProperty(const std::string& name, const std::string& dataType, const std::string& readAccess,
                                   const std::string& writeAccess, const std::vector<TvsParam>& params,
                                   bool isDefault) {
  TvsProperty& p = Properties.Add();
  p.Owner = this;
  p.Name = name;
  p.DataType = dataType;
  p.ReadAccess = readAccess;
  p.WriteAccess = writeAccess;
  for (const TvsParam& param : params) {
    TvsParameter& item = p.Parameters.Add();
    item.Name = param.Name;
    item.DataType = param.DataType;
    item.IsVarParam = param.IsVarParam;
    item.IsWritable = param.IsWritable;
  }
  p.SetIsDefault(isDefault);
  return p;
}

TvsRecord& TvsRecord::AddMember(const std::string& name, const std::string& dataType) {
  TvsMember& m = Members.Add();
  m.Name = name;
  m.DataType = dataType;
  return *this;
}

TvsFunction& TvsFunction::AddParameter(const TvsParam& param) {
  TvsParameter& p = Parameters.Add();
  p.Name = param.Name;
  p.DataType = param.DataType;
  p.IsVarParam = param.IsVarParam;
  p.IsWritable = param.IsWritable;
  return *this;
}

void TvsMethod::SetResultType(const std::string& resultType) {
  ResultType = resultType;
  if (!resultType.empty()) {
    if (Kind == mkProcedure) Kind = mkFunction;
    if (Kind == mkClassProcedure) Kind = mkClassFunction;
  } else {
    if (Kind == mkFunction) Kind = mkProcedure;
    if (Kind == mkClassFunction) Kind = mkClassProcedure;
  }
}

void TvsProperty::SetIsDefault(bool value) {
  const bool stored = value && Parameters.Count() > 0;
  const bool changed = stored != IsDefault();
  isDefault_ = stored;
  if (changed && stored && Owner)
    for (auto& other : Owner->Properties)
      if (other.get() != this) other->isDefault_ = false;
}

// ---- display names ----

std::string TvsParameter::DisplayName() const {
  std::string prefix = IsVarParam ? (IsWritable ? "var " : "const ") : "";
  return prefix + Name + " : " + DataType;
}

std::string TvsConstant::DisplayName() const {
  return Format("const %s: %s = %s", Name.c_str(), DataType.c_str(), ValueText(Value).c_str());
}

std::string TvsFunction::ParamsText() const {
  if (Parameters.Count() == 0) return "";
  std::string text = "(";
  for (int i = 0; i < Parameters.Count(); ++i) text += (i ? "; " : "") + ParamDisplay(Parameters[i]);
  return text + ")";
}

std::string TvsFunction::DisplayName() const {
  if (ResultType.empty()) return Format("procedure %s%s;", Name.c_str(), ParamsText().c_str());
  return Format("function %s%s : %s;", Name.c_str(), ParamsText().c_str(), ResultType.c_str());
}

std::string TvsMethod::DisplayName() const {
  const std::string params = ParamsText();
  switch (Kind) {
    case mkProcedure: return Format("procedure %s%s;", Name.c_str(), params.c_str());
    case mkFunction: return Format("function %s%s : %s;", Name.c_str(), params.c_str(), ResultType.c_str());
    case mkConstructor: return Format("constructor %s%s;", Name.c_str(), params.c_str());
    case mkDestructor: return Format("destructor %s%s;", Name.c_str(), params.c_str());
    case mkClassProcedure: return Format("class procedure %s%s;", Name.c_str(), params.c_str());
    case mkClassFunction: return Format("class function %s%s : %s;", Name.c_str(), params.c_str(), ResultType.c_str());
  }
  return Name;
}

std::string TvsClass::DisplayName() const { return Name + " (" + (Ancestor.empty() ? "TObject" : Ancestor) + ")"; }

std::string TvsArray::DisplayName() const {
  if (IsDynamic()) return Format("%s = array of %s", Name.c_str(), DataType.c_str());
  return Format("%s = array [%d .. %d] of %s", Name.c_str(), LowBound, HighBound, DataType.c_str());
}

std::string TvsProperty::DisplayName() const {
  std::string params;
  if (Parameters.Count() > 0) {
    params = "[";
    for (int i = 0; i < Parameters.Count(); ++i) params += (i ? "; " : "") + ParamDisplay(Parameters[i]);
    params += "]";
  }
  std::string text = Format("property %s%s: %s", Name.c_str(), params.c_str(), DataType.c_str());
  if (!ReadAccess.empty()) text += " read " + ReadAccess;
  if (!WriteAccess.empty()) text += " write " + WriteAccess;
  text += ";";
  if (IsDefault()) text += " default;";
  return text;
}

// ---- generation ----

TSymbol* TvsForward::DoGenerate(TSymbolTable* table, TSymbol*) {
  IsGenerated = true;
  unit_->CheckName(table, Name);
  auto* cls = new TClassSymbol(Name);
  cls->IsForward = true;
  table->AddSymbol(cls);
  return cls;
}

TSymbol* TvsArray::DoGenerate(TSymbolTable* table, TSymbol*) {
  IsGenerated = true;
  unit_->CheckName(table, Name);
  TSymbol* sym;
  if (!IsDynamic()) {
    if (HighBound < LowBound) throw EHostError("LowBound is higher than HighBound");
    sym = new TArraySymbol(Name, LowBound, HighBound, unit_->GetDataType(DataType));
  } else {
    sym = new TDynamicArraySymbol(Name, unit_->GetDataType(DataType));
  }
  table->AddSymbol(sym);
  return sym;
}

TSymbol* TvsClass::DoGenerate(TSymbolTable* table, TSymbol*) {
  IsGenerated = true;
  TSymbol* existing = table->FindSymbol(Name);
  TClassSymbol* cls = nullptr;
  std::unique_ptr<TClassSymbol> created;
  if (existing) {
    auto* existingClass = dynamic_cast<TClassSymbol*>(existing);
    if (!existingClass)
      throw EHostError(Format("The class \"%s\" is already used for another symbol %s", Name.c_str(),
                              existing->GetCaption().c_str()));
    if (!existingClass->IsForward) throw EHostError("Class already defined");
    cls = existingClass;
  } else {
    if (Name.empty()) throw EHostError("Name property mustn't be empty!");
    created = std::make_unique<TClassSymbol>(Name);
    cls = created.get();
    // Visible to its own members at once, so that methods can take and
    // return objects of their own class.
    table->AddSymbol(cls);
  }
  try {
    cls->OnObjectDestroy = OnCleanUp;
    if (Ancestor.empty()) Ancestor = "TObject";
    auto* ancestor = dynamic_cast<TClassSymbol*>(UnaliasType(unit_->GetTypeSymbol(Ancestor)));
    if (!ancestor || ancestor == cls) throw EHostError(Format("Superclass \"%s\" not found", Ancestor.c_str()));
    cls->InheritFrom(ancestor);
    for (auto& f : Fields) cls->AddField(static_cast<TFieldSymbol*>(unit_->Generate(f.get(), table, cls)));
    for (auto& m : Methods) cls->AddMethod(static_cast<TMethodSymbol*>(unit_->Generate(m.get(), table, cls)));
    for (auto& p : Properties) {
      p->Owner = this;
      cls->AddProperty(static_cast<TPropertySymbol*>(unit_->Generate(p.get(), table, cls)));
    }
  } catch (...) {
    if (created) table->Remove(cls);
    throw;
  }
  cls->IsForward = false;
  created.release();
  return cls;
}

TSymbol* TvsRecord::DoGenerate(TSymbolTable* table, TSymbol*) {
  IsGenerated = true;
  unit_->CheckName(table, Name);
  auto rec = std::make_unique<TRecordSymbol>(Name);
  for (auto& m : Members) rec->AddMember(static_cast<TMemberSymbol*>(unit_->Generate(m.get(), table, rec.get())));
  TRecordSymbol* result = rec.release();
  table->AddSymbol(result);
  return result;
}

TSymbol* TvsMember::DoGenerate(TSymbolTable*, TSymbol* parentSym) {
  IsGenerated = true;
  auto* rec = static_cast<TRecordSymbol*>(parentSym);
  unit_->CheckName(rec->Members.get(), Name);
  return new TMemberSymbol(Name, unit_->GetDataType(DataType));
}

TSymbol* TvsField::DoGenerate(TSymbolTable*, TSymbol* parentSym) {
  IsGenerated = true;
  auto* cls = static_cast<TClassSymbol*>(parentSym);
  unit_->CheckName(cls->Members.get(), Name);
  return new TFieldSymbol(Name, unit_->GetDataType(DataType));
}

TSymbol* TvsParameter::DoGenerate(TSymbolTable*, TSymbol*) {
  IsGenerated = true;
  TSymbol* typ = unit_->GetDataType(DataType);
  if (IsVarParam) return new TVarParamSymbol(Name, typ, IsWritable);
  return new TParamSymbol(Name, typ);
}

TSymbol* TvsConstant::DoGenerate(TSymbolTable* table, TSymbol*) {
  IsGenerated = true;
  unit_->CheckName(table, Name);
  TSymbol* typ = unit_->GetDataType(DataType);
  Variant value = Value;
  const int id = BaseTypeId(typ);
  if (id >= btInteger && id <= btDateTime) value.CoerceToBaseType(id);
  auto* sym = new TConstSymbol(Name, typ, value);
  table->AddSymbol(sym);
  return sym;
}

namespace {

TParamList ParamListOf(TvsUnit* unit, const TvsParameters& parameters) {
  TParamList params;
  for (int i = 0; i < parameters.Count(); ++i) {
    const TvsParameter& p = parameters[i];
    for (const TParamRec& earlier : params)
      if (SameText(earlier.ParamName, p.Name))
        throw EHostError(Format("Parameter name \"%s\" already exists", p.Name.c_str()));
    params.push_back({p.IsVarParam, p.IsWritable, p.Name, p.DataType});
    // Generates a type declared later in the unit; unknown names are
    // reported by the symbol's builder.
    unit->GetTypeSymbol(p.DataType);
  }
  return params;
}

}  // namespace

TSymbol* TvsFunction::DoGenerate(TSymbolTable* table, TSymbol*) {
  IsGenerated = true;
  unit_->CheckName(table, Name);
  if (!ResultType.empty()) unit_->GetTypeSymbol(ResultType);
  const TParamList params = ParamListOf(unit_, Parameters);
  auto sym = std::make_unique<TFuncSymbol>(table, Name, params, ResultType);
  sym->Params->AddParent(table);
  sym->Executable = std::make_shared<TItemExecutable>(this);
  TFuncSymbol* result = sym.release();
  table->AddSymbol(result);
  return result;
}

TSymbol* TvsMethod::DoGenerate(TSymbolTable* table, TSymbol* parentSym) {
  IsGenerated = true;
  auto* cls = static_cast<TClassSymbol*>(parentSym);
  unit_->CheckName(cls->Members.get(), Name);
  if (!ResultType.empty()) unit_->GetTypeSymbol(ResultType);
  const TParamList params = ParamListOf(unit_, Parameters);
  TMethodSymbol* sym = TMethodSymbol::CreateHost(table, Kind, Attributes, Name, params, ResultType, cls);
  sym->Params->AddParent(table);
  sym->Executable = std::make_shared<TItemExecutable>(this);
  return sym;
}

TSymbol* TvsProperty::DoGenerate(TSymbolTable*, TSymbol* parentSym) {
  IsGenerated = true;
  auto* cls = static_cast<TClassSymbol*>(parentSym);
  auto prop = std::make_unique<TPropertySymbol>(Name, unit_->GetDataType(DataType));
  if (!ReadAccess.empty()) {
    prop->ReadSym = cls->Members->FindLocal(ReadAccess);
    if (!prop->ReadSym) throw EHostError(Format("ReadAccess \"%s\" not found", ReadAccess.c_str()));
  }
  if (!WriteAccess.empty()) {
    prop->WriteSym = cls->Members->FindLocal(WriteAccess);
    if (!prop->WriteSym) throw EHostError(Format("WriteAccess \"%s\" not found", WriteAccess.c_str()));
  }
  TPropertySymbol* result = prop.release();
  if (IsDefault()) cls->DefaultProperty = result;
  return result;
}

// ---- calls ----

void TvsFunction::Call(TProgram* caller, TFuncSymbol* funcSym) {
  if (!OnEval) return;
  TProgramInfo info(funcSym->Params.get(), caller);
  info.SetFuncSym(funcSym);
  OnEval(info);
}

void TvsMethod::Call(TProgram* caller, TFuncSymbol* funcSym) {
  if (!OnEval) return;
  TProgramInfo info(funcSym->Params.get(), caller);
  info.SetFuncSym(funcSym);
  auto* meth = static_cast<TMethodSymbol*>(funcSym);
  TScriptObj* obj = meth->IsClassMethod ? nullptr : caller->GetScriptObj(info.GetValue("Self").AsInteger());
  info.ScriptObj = obj;
  if (obj) {
    OnEval(info, obj->ExternalObject);
  } else {
    TExternalObject scratch;
    OnEval(info, scratch);
  }
}

// ---- globals ----

namespace {

class TInstantiateFunc : public TAnonymousFunction {
 public:
  TInstantiateFunc(TClassSymbol* cls, TInstantiateEvent onInstantiate, TCleanUpEvent cleanUp)
      : cls_(cls), onInstantiate_(std::move(onInstantiate)), cleanUp_(std::move(cleanUp)) {}
  void Execute() override {
    TProgram* caller = Info->Caller;
    if (id_ == 0 || program_ != caller->Root || !caller->GetScriptObj(id_)) {
      TRef<TScriptObj> obj(new TScriptObj(cls_));
      TInstantiateFunc* self = this;
      obj->OnObjectDestroy = [self](TScriptObj* o, TExternalObject& ext) {
        if (self->id_ == o->Id) self->id_ = 0;
        if (self->cleanUp_) self->cleanUp_(o, ext);
      };
      id_ = caller->RegisterScriptObj(obj.Get());
      program_ = caller->Root;
      if (onInstantiate_) onInstantiate_(obj->ExternalObject);
    }
    Info->SetResult(Variant(id_));
  }

 private:
  TClassSymbol* cls_;
  TInstantiateEvent onInstantiate_;
  TCleanUpEvent cleanUp_;
  int id_ = 0;
  TProgram* program_ = nullptr;
};

class TReadVarEventFunc : public TAnonymousFunction {
 public:
  explicit TReadVarEventFunc(TReadVarEvent onRead) : onRead_(std::move(onRead)) {}
  void Execute() override {
    Variant value;
    onRead_(value);
    Info->SetResult(value);
  }

 private:
  TReadVarEvent onRead_;
};

class TWriteVarEventFunc : public TAnonymousFunction {
 public:
  explicit TWriteVarEventFunc(TWriteVarEvent onWrite) : onWrite_(std::move(onWrite)) {}
  void Execute() override { onWrite_(Info->GetValue("Value")); }

 private:
  TWriteVarEvent onWrite_;
};

class TReadVarFunc : public TAnonymousFunction {
 public:
  explicit TReadVarFunc(TSymbol* typ) : typ_(typ), Storage(size_t(std::max(1, typ->Size))) { typ->InitData(Storage, 0); }
  void Execute() override { Info->GetVars("Result")->SetData(Storage); }
  TSymbol* typ_;
  TData Storage;
};

class TWriteVarFunc : public TAnonymousFunction {
 public:
  explicit TWriteVarFunc(std::shared_ptr<TReadVarFunc> reader) : reader_(std::move(reader)) {}
  void Execute() override {
    const TData value = Info->GetData("Value");
    for (size_t i = 0; i < value.size() && i < reader_->Storage.size(); ++i) reader_->Storage[i] = value[i];
  }

 private:
  std::shared_ptr<TReadVarFunc> reader_;
};

TFuncSymbol* NewReadFunc(TSymbol* typ) {
  auto* f = new TFuncSymbol("", fkFunction, 1);
  f->SetType(typ);
  return f;
}

TFuncSymbol* NewWriteFunc(TSymbol* typ) {
  auto* f = new TFuncSymbol("", fkProcedure, 1);
  f->AddParam(new TParamSymbol("Value", typ));
  return f;
}

}  // namespace

TSymbol* TvsGlobal::DoGenerate(TSymbolTable* table, TSymbol*) {
  IsGenerated = true;
  unit_->CheckName(table, Name);
  TSymbol* typ = unit_->GetDataType(DataType);
  auto sym = std::make_unique<TExternalVarSymbol>(Name, typ);
  if (AutoInstantiate) {
    auto* cls = dynamic_cast<TClassSymbol*>(typ);
    if (!cls) throw EHostError(Format("AutoInstantiate is true but DataType \"%s\" isn't a class", DataType.c_str()));
    TCleanUpEvent cleanUp;
    if (AutoDestroyExternalObject)
      cleanUp = [](TScriptObj*, TExternalObject& ext) { ext.Reset(); };
    else
      cleanUp = OnCleanUp;
    sym->ReadFunc = NewReadFunc(cls);
    std::make_shared<TInstantiateFunc>(cls, OnInstantiate, cleanUp)->Bind(sym->ReadFunc);
  } else if (OnReadVar || OnWriteVar) {
    if (OnReadVar) {
      sym->ReadFunc = NewReadFunc(typ);
      std::make_shared<TReadVarEventFunc>(OnReadVar)->Bind(sym->ReadFunc);
    }
    if (OnWriteVar) {
      sym->WriteFunc = NewWriteFunc(typ);
      std::make_shared<TWriteVarEventFunc>(OnWriteVar)->Bind(sym->WriteFunc);
    }
  } else {
    sym->ReadFunc = NewReadFunc(typ);
    auto reader = std::make_shared<TReadVarFunc>(typ);
    reader->Bind(sym->ReadFunc);
    sym->WriteFunc = NewWriteFunc(typ);
    std::make_shared<TWriteVarFunc>(reader)->Bind(sym->WriteFunc);
  }
  TExternalVarSymbol* result = sym.release();
  table->AddSymbol(result);
  return result;
}

}  // namespace vindral
