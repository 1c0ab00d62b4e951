#include "script/engine/vsSymbols.h"

#include <algorithm>

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsErrors.h"

namespace vindral {

void RaiseNoExternalObject() { throw EHostError("Invalid object reference"); }

// ---- helpers ----

TSymbol* UnaliasType(TSymbol* sym) {
  for (int guard = 0; sym && guard < 64; ++guard) {
    auto* alias = dynamic_cast<TAliasSymbol*>(sym);
    if (!alias) return sym;
    sym = alias->Typ;
  }
  return sym;
}

int BaseTypeId(const TSymbol* typ) {
  auto* base = dynamic_cast<const TBaseSymbol*>(typ);
  return base ? base->Id : btNone;
}

std::string TypeCaption(const TSymbol* typ) { return typ ? typ->GetCaption() : "Void"; }

std::string ValueText(const Variant& v) {
  try {
    return v.ToString();
  } catch (const std::exception&) {
    return "[varError]";
  }
}

namespace {
std::string TypeName(const TSymbol* typ) { return typ ? typ->Name : std::string(); }
}  // namespace

// ---- TSymbol ----

TSymbol::TSymbol(std::string name, TSymbol* typ) : Name(std::move(name)), Size(typ ? typ->Size : 0), Typ(typ) {}

void TSymbol::InitData(TData&, int) const {}

void TSymbol::CopyData(const TData& source, int sourceAddr, TData& dest, int destAddr) const {
  for (int i = 0; i < Size; ++i) dest[size_t(destAddr + i)] = source[size_t(sourceAddr + i)];
}

// ---- base types ----

TBaseSymbol::TBaseSymbol(std::string name, int id, Variant defaultValue)
    : TNameSymbol(std::move(name), nullptr), Default(std::move(defaultValue)), Id(id) {
  Size = 1;
}

bool TBaseSymbol::IsCompatible(TSymbol* typSym) const {
  auto* other = dynamic_cast<TBaseSymbol*>(typSym);
  if (!other) return false;
  return other->Id == Id || Id == btVariant || Id == btConnector || other->Id == btVariant ||
         other->Id == btConnector;
}

TConnectorSymbol::TConnectorSymbol(std::string name, std::shared_ptr<IConnectorType> connectorType)
    : TBaseSymbol(std::move(name), btConnector, Variant::Null()), ConnectorType(std::move(connectorType)) {}

// ---- arrays ----

TDynamicArraySymbol::TDynamicArraySymbol(std::string name, TSymbol* elementType)
    : TCustomArraySymbol(std::move(name), elementType) {
  Size = 1;
}

std::string TDynamicArraySymbol::GetCaption() const {
  return "array of " + (Typ ? Typ->GetCaption() : std::string("<unknown>"));
}

bool TDynamicArraySymbol::IsCompatible(TSymbol* typSym) const {
  auto* other = dynamic_cast<TCustomArraySymbol*>(typSym);
  if (!other || !Typ || !other->Typ) return other == this;
  return Typ->IsCompatible(other->Typ);
}

TArraySymbol::TArraySymbol(std::string name, int lowBound, int highBound, TSymbol* elementType)
    : TCustomArraySymbol(std::move(name), elementType), HighBound(highBound), LowBound(lowBound) {
  Reshape(elementType, lowBound, highBound);
}

void TArraySymbol::Reshape(TSymbol* elementType, int lowBound, int highBound) {
  Typ = elementType;
  LowBound = lowBound;
  HighBound = highBound;
  const long long cells = (long long)std::max(0, ElementCount()) * (elementType ? elementType->Size : 0) + 3;
  Size = cells > (1 << 28) ? (1 << 28) : int(cells);
}

std::string TArraySymbol::GetCaption() const {
  std::string text = "array ";
  if (ElementCount() > 0) text += "[" + std::to_string(LowBound) + ".." + std::to_string(HighBound) + "] ";
  return text + "of " + (Typ ? Typ->GetCaption() : std::string("<unknown>"));
}

void TArraySymbol::InitData(TData& data, int a) const {
  const int elementSize = Typ ? Typ->Size : 0;
  data[size_t(a)].SetInteger(a + 1);
  data[size_t(a + 1)].SetInteger(ElementCount());
  data[size_t(a + 2)].SetInteger(elementSize);
  if (!Typ) return;
  for (int i = 0; i < ElementCount(); ++i) Typ->InitData(data, a + 3 + i * elementSize);
}

void TArraySymbol::CopyData(const TData& source, int s, TData& dest, int d) const {
  const int elementSize = Typ ? Typ->Size : 0;
  dest[size_t(d)].SetInteger(d + 1);
  // The count comes from the source; it never exceeds what this type holds.
  int count = source[size_t(s + 1)].AsInteger();
  count = std::clamp(count, 0, ElementCount());
  int sourceStep = source[size_t(s + 2)].AsInteger();
  if (sourceStep != elementSize) sourceStep = elementSize;
  dest[size_t(d + 1)].SetInteger(count);
  dest[size_t(d + 2)].SetInteger(elementSize);
  if (!Typ) return;
  for (int i = 0; i < count; ++i) Typ->CopyData(source, s + 3 + i * sourceStep, dest, d + 3 + i * elementSize);
}

bool TArraySymbol::IsCompatible(TSymbol* typSym) const {
  auto* other = dynamic_cast<TArraySymbol*>(typSym);
  if (!other) return false;
  if (other->ElementCount() != ElementCount()) return false;
  if (!Typ || !other->Typ) return Typ == other->Typ;
  return Typ->IsCompatible(other->Typ);
}

// ---- values ----

std::string TValueSymbol::GetCaption() const { return Name + ": " + (Typ ? Typ->GetCaption() : "???"); }
std::string TValueSymbol::GetDescription() const { return Name + ": " + (Typ ? Typ->GetDescription() : "???"); }

TConstSymbol::TConstSymbol(std::string name, TSymbol* typ, const Variant& value)
    : TValueSymbol(std::move(name), typ), Data(new TCellStore(1)) {
  Data->Data[0] = value;
  Size = std::max(Size, 1);
}

TConstSymbol::TConstSymbol(std::string name, TSymbol* typ, TData data)
    : TValueSymbol(std::move(name), typ), Data(new TCellStore()) {
  Data->Data = std::move(data);
  if (Data->Data.empty()) Data->Data.resize(1);
}

std::string TConstSymbol::GetCaption() const { return "const " + TValueSymbol::GetCaption(); }

std::string TConstSymbol::GetDescription() const {
  return "const " + TValueSymbol::GetDescription() + " = " + ValueText(Data->Data[0]);
}

std::string TDataSymbol::GetDescription() const { return Typ ? Name + ": " + Typ->Name : Name; }

std::string TParamSymbol::GetDescription() const { return Name + ": " + (Typ ? Typ->Name : "???"); }

TVarParamSymbol::TVarParamSymbol(std::string name, TSymbol* typ, bool isWritable)
    : TParamSymbol(std::move(name), typ), IsWritable(isWritable) {
  Size = 1;
}

std::string TVarParamSymbol::GetDescription() const {
  return (IsWritable ? "var " : "const ") + TValueSymbol::GetCaption();
}

TOpenArrayConstructorSymbol::TOpenArrayConstructorSymbol(std::string name, TSymbol* typ)
    : TDataSymbol(std::move(name), typ) {}

TOpenArrayConstructorSymbol::~TOpenArrayConstructorSymbol() { delete Typ; }

TExternalVarSymbol::~TExternalVarSymbol() {
  delete ReadFunc;
  delete WriteFunc;
}

// ---- records ----

TRecordSymbol::TRecordSymbol(std::string name)
    : TTypeSymbol(std::move(name), nullptr), Members(std::make_unique<TSymbolTable>()) {}

TRecordSymbol::~TRecordSymbol() = default;

void TRecordSymbol::AddMember(TMemberSymbol* member) {
  member->Offset = Size;
  Size += member->Size;
  Members->AddSymbol(member);
}

std::string TRecordSymbol::GetCaption() const {
  std::string text = "record";
  for (int i = 0; i < Members->Count(); ++i)
    text += (i == 0 ? " " : ", ") + TypeCaption(Members->Symbols(i)->Typ);
  return text + " end";
}

std::string TRecordSymbol::GetDescription() const {
  std::string text = "record";
  for (int i = 0; i < Members->Count(); ++i) {
    text += ' ';
    text += Members->Symbols(i)->GetDescription();
  }
  return text + " end";
}

void TRecordSymbol::InitData(TData& data, int offset) const {
  for (int i = 0; i < Members->Count(); ++i) {
    auto* m = static_cast<TMemberSymbol*>(Members->Symbols(i));
    m->Typ->InitData(data, offset + m->Offset);
  }
}

void TRecordSymbol::CopyData(const TData& source, int s, TData& dest, int d) const {
  for (int i = 0; i < Members->Count(); ++i) {
    auto* m = static_cast<TMemberSymbol*>(Members->Symbols(i));
    m->Typ->CopyData(source, s + m->Offset, dest, d + m->Offset);
  }
}

bool TRecordSymbol::IsCompatible(TSymbol* typSym) const {
  if (typSym == this) return true;
  auto* other = dynamic_cast<TRecordSymbol*>(typSym);
  if (!other || other->Members->Count() != Members->Count()) return false;
  for (int i = 0; i < Members->Count(); ++i) {
    TSymbol* a = Members->Symbols(i)->Typ;
    TSymbol* b = other->Members->Symbols(i)->Typ;
    if (!a || !b || !a->IsCompatible(b)) return false;
  }
  return true;
}

// ---- properties ----

std::vector<TSymbol*> TPropertySymbol::IndexParams() const {
  std::vector<TSymbol*> params;
  if (auto* read = dynamic_cast<TFuncSymbol*>(ReadSym)) {
    for (int i = 0; i < read->Params->Count(); ++i) params.push_back(read->Params->Symbols(i));
  } else if (auto* write = dynamic_cast<TFuncSymbol*>(WriteSym)) {
    for (int i = 0; i + 1 < write->Params->Count(); ++i) params.push_back(write->Params->Symbols(i));
  }
  return params;
}

std::string TPropertySymbol::GetDescription() const {
  const auto params = IndexParams();
  std::string text;
  if (params.empty()) {
    text = "property " + Name + ": " + TypeName(Typ);
  } else {
    std::string list;
    for (size_t i = 0; i < params.size(); ++i)
      list += (i ? ", " : "") + params[i]->Name + ": " + TypeName(params[i]->Typ);
    text = "property " + Name + "[" + list + "]: " + TypeName(Typ);
  }
  if (ReadSym) text += " read " + ReadSym->Name;
  if (WriteSym) text += " write " + WriteSym->Name;
  if (ClassSym && ClassSym->DefaultProperty == this) text += "; default";
  return text;
}

// ---- class references, nil, units ----

TClassOfSymbol::TClassOfSymbol(std::string name, TClassSymbol* classSym) : TTypeSymbol(std::move(name), nullptr) {
  Typ = classSym;
  Size = 1;
}

TClassSymbol* TClassOfSymbol::Class() const { return static_cast<TClassSymbol*>(Typ); }

std::string TClassOfSymbol::GetCaption() const { return "class of " + (Typ ? Typ->Name : std::string("???")); }

bool TClassOfSymbol::IsCompatible(TSymbol* typSym) const {
  auto* other = dynamic_cast<TClassOfSymbol*>(typSym);
  return other && Class() && other->Class() && Class()->IsCompatible(other->Class());
}

TNilSymbol::TNilSymbol() : TTypeSymbol("", nullptr) { Size = 1; }

bool TNilSymbol::IsCompatible(TSymbol* typSym) const {
  return dynamic_cast<TClassSymbol*>(typSym) || dynamic_cast<TNilSymbol*>(typSym);
}

TUnitSymbol::TUnitSymbol(std::string name, bool isTableOwner, TSymbolTable* table)
    : TNameSymbol(std::move(name), nullptr), IsTableOwner(isTableOwner), Table(table) {}

TUnitSymbol::~TUnitSymbol() {
  if (IsTableOwner) delete Table;
}

// ---- address generator and tables ----

int TAddrGenerator::GetStackAddr(int size) {
  if (downward_) {
    counter_ -= size;
    return counter_;
  }
  const int addr = counter_;
  counter_ += size;
  return addr;
}

TSymbolTable::TSymbolTable(TSymbolTable* parent, TAddrGenerator* addrGenerator) : AddrGenerator(addrGenerator) {
  if (parent) Parents.push_back(parent);
}

TSymbolTable::~TSymbolTable() {
  for (TSymbol* sym : symbols_) delete sym;
}

int TSymbolTable::AddSymbol(TSymbol* sym) {
  if (auto* data = dynamic_cast<TDataSymbol*>(sym); data && AddrGenerator) {
    data->Level = AddrGenerator->Level;
    data->StackAddr = AddrGenerator->GetStackAddr(data->Size);
  }
  symbols_.push_back(sym);
  if (indexValid_) index_[AsciiUpperCase(sym->Name)] = sym;
  return int(symbols_.size()) - 1;
}

TSymbol* TSymbolTable::FindLocal(std::string_view name) {
  for (TSymbol* cached : cache_)
    if (cached && SameText(cached->Name, name)) return cached;
  TSymbol* found = nullptr;
  if (symbols_.size() >= 16) {
    if (!indexValid_) {
      index_.clear();
      for (TSymbol* sym : symbols_) index_[AsciiUpperCase(sym->Name)] = sym;
      indexValid_ = true;
    }
    auto it = index_.find(AsciiUpperCase(name));
    if (it != index_.end()) found = it->second;
  } else {
    for (auto it = symbols_.rbegin(); it != symbols_.rend(); ++it)
      if (SameText((*it)->Name, name)) {
        found = *it;
        break;
      }
  }
  if (found) {
    cache_[cacheIndex_] = found;
    cacheIndex_ = (cacheIndex_ + 1) % 5;
  }
  return found;
}

TSymbol* TSymbolTable::FindSymbol(std::string_view name) { return FindSymbolDepth(name, 0); }

TSymbol* TSymbolTable::FindSymbolDepth(std::string_view name, int depth) {
  if (TSymbol* sym = FindLocal(name)) return sym;
  if (depth > 64) return nullptr;
  for (TSymbolTable* parent : Parents)
    if (TSymbol* sym = parent->FindSymbolDepth(name, depth + 1)) return sym;
  return nullptr;
}

int TSymbolTable::Remove(TSymbol* sym) {
  for (auto& c : cache_) c = nullptr;
  cacheIndex_ = 0;
  indexValid_ = false;
  auto it = std::find(symbols_.begin(), symbols_.end(), sym);
  if (it == symbols_.end()) return -1;
  const int index = int(it - symbols_.begin());
  symbols_.erase(it);
  return index;
}

void TSymbolTable::InsertParent(int index, TSymbolTable* table) {
  index = std::clamp(index, 0, int(Parents.size()));
  Parents.insert(Parents.begin() + index, table);
}

void TSymbolTable::Initialize() {
  // Initializing may add symbols (nothing here does), so walk by index.
  for (size_t i = 0; i < symbols_.size(); ++i) symbols_[i]->Initialize();
}

// ---- functions ----

TFuncSymbol::TFuncSymbol(std::string name, TFuncKind kind, int funcLevel)
    : TSymbol(std::move(name), nullptr),
      AddrGenerator(funcLevel, true, 0),
      InternalParams(std::make_unique<TSymbolTable>(nullptr, &AddrGenerator)),
      Kind(kind),
      Params(std::make_unique<TSymbolTable>(InternalParams.get(), &AddrGenerator)) {}

TFuncSymbol::TFuncSymbol(TSymbolTable* table, const std::string& funcName, const TParamList& funcParams,
                         const std::string& funcType)
    : TFuncSymbol(funcName, funcType.empty() ? fkProcedure : fkFunction, 1) {
  if (!funcType.empty()) {
    TSymbol* typ = UnaliasType(table->FindSymbol(funcType));
    if (!typ || !typ->IsType()) throw EHostError(Format("Type \"%s\" unknown", funcType.c_str()));
    SetType(typ);
  }
  AddParamList(table, funcParams);
}

void TFuncSymbol::AddParamList(TSymbolTable* table, const TParamList& funcParams) {
  for (const TParamRec& p : funcParams) {
    TSymbol* typ = UnaliasType(table->FindSymbol(p.ParamType));
    if (!typ || !typ->IsType())
      throw EHostError(Format("Type \"%s\" not found for parameter \"%s\" of function \"%s\"", p.ParamType.c_str(),
                              p.ParamName.c_str(), Name.c_str()));
    if (p.IsVarParam)
      AddParam(new TVarParamSymbol(p.ParamName, typ, p.IsWritable));
    else
      AddParam(new TParamSymbol(p.ParamName, typ));
  }
}

TFuncSymbol::~TFuncSymbol() {
  // The parameter tables go before the executable, which may be a script
  // routine whose tables name them as parents.
  Params.reset();
  InternalParams.reset();
}

void TFuncSymbol::SetType(TSymbol* typ) {
  Typ = typ;
  Result = new TDataSymbol("Result", typ);
  InternalParams->AddSymbol(Result);
}

void TFuncSymbol::AddParam(TParamSymbol* param) { Params->AddSymbol(param); }

TParamSymbol* TFuncSymbol::Param(int i) const { return static_cast<TParamSymbol*>(Params->Symbols(i)); }

bool TFuncSymbol::IsMethod() const { return dynamic_cast<const TMethodSymbol*>(this) != nullptr; }

std::string TFuncSymbol::GetCaption() const {
  std::string text = Name;
  if (Params->Count() > 0) {
    text += "(";
    for (int i = 0; i < Params->Count(); ++i) text += (i ? ", " : "") + TypeCaption(Params->Symbols(i)->Typ);
    text += ")";
  }
  if (Kind == fkFunction) text += ": " + TypeName(Typ);
  return text;
}

std::string TFuncSymbol::GetDescription() const {
  static const char* const kinds[] = {"function ", "procedure ", "constructor ", "destructor "};
  std::string text = kinds[Kind] + Name;
  if (Params->Count() > 0) {
    text += "(";
    for (int i = 0; i < Params->Count(); ++i) text += (i ? "; " : "") + Params->Symbols(i)->GetDescription();
    text += ")";
  }
  if (Kind == fkFunction) text += ": " + (Typ ? Typ->Name : std::string("???"));
  return text;
}

void TFuncSymbol::Initialize() {
  InternalParams->Initialize();
  if (Executable) Executable->Initialize();
}

// ---- methods ----

TMethodSymbol::TMethodSymbol(std::string name, TFuncKind kind, TClassSymbol* classSym, bool isClassMethod, int level)
    : TFuncSymbol(std::move(name), kind, level), ClassSym(classSym), IsClassMethod(isClassMethod) {
  SelfSym = new TDataSymbol("Self", isClassMethod ? static_cast<TSymbol*>(classSym->ClassOfSymbol.get())
                                                  : static_cast<TSymbol*>(classSym));
  InternalParams->AddSymbol(SelfSym);
  if (!isClassMethod) Params->AddParent(classSym->Members.get());
}

void TMethodSymbol::SetOverlap(TMethodSymbol* meth) {
  ParentMeth = meth;
  IsOverride = false;
  IsOverlap = true;
}

void TMethodSymbol::SetOverride(TMethodSymbol* meth) {
  ParentMeth = meth;
  IsOverride = true;
  IsVirtual = true;
  IsOverlap = false;
}

TMethodSymbol* TMethodSymbol::CreateHost(TSymbolTable* table, TMethodKind methKind, TMethodAttributes attributes,
                                         const std::string& methName, const TParamList& methParams,
                                         const std::string& methType, TClassSymbol* cls) {
  TSymbol* existing = cls->Members->FindSymbol(methName);
  if (dynamic_cast<TFieldSymbol*>(existing))
    throw EHostError(Format("There is already a field with name \"%s\"", methName.c_str()));
  if (dynamic_cast<TPropertySymbol*>(existing))
    throw EHostError(Format("There is already a property with name \"%s\"", methName.c_str()));
  auto* existingMeth = dynamic_cast<TMethodSymbol*>(existing);
  if (existingMeth && existingMeth->ClassSym == cls)
    throw EHostError(Format("There is already a method with name \"%s\"", methName.c_str()));

  TFuncKind kind = fkProcedure;
  bool isClassMethod = false;
  switch (methKind) {
    case mkProcedure: kind = fkProcedure; break;
    case mkFunction: kind = fkFunction; break;
    case mkConstructor: kind = fkConstructor; break;
    case mkDestructor: kind = fkDestructor; break;
    case mkClassProcedure: kind = fkProcedure; isClassMethod = true; break;
    case mkClassFunction: kind = fkFunction; isClassMethod = true; break;
  }
  std::unique_ptr<TMethodSymbol> meth(new TMethodSymbol(methName, kind, cls, isClassMethod));
  if (kind == fkFunction) {
    if (methType.empty()) throw EHostError("Result type expected");
    TSymbol* typ = UnaliasType(table->FindSymbol(methType));
    if (!typ || !typ->IsType()) throw EHostError(Format("Type \"%s\" unknown", methType.c_str()));
    meth->SetType(typ);
  } else if (!methType.empty()) {
    throw EHostError("No result type required");
  }
  meth->AddParamList(table, methParams);
  if (existingMeth) meth->SetOverlap(existingMeth);
  switch (attributes) {
    case 0:
    case maReintroduce:
      break;
    case maVirtual:
      meth->IsVirtual = true;
      break;
    case maVirtual | maAbstract:
      meth->IsVirtual = true;
      meth->IsAbstract = true;
      break;
    case maOverride:
      if (!meth->IsOverlap)
        throw EHostError(Format("Method %s not found in parent class. Can't override!", methName.c_str()));
      meth->SetOverride(existingMeth);
      break;
    default:
      throw EHostError("Invalid argument combination");
  }
  return meth.release();
}

// ---- classes ----

TClassSymbol::TClassSymbol(std::string name) : TTypeSymbol(name, nullptr) {
  Size = 1;
  Members = std::make_unique<TSymbolTable>();
  ClassOfSymbol = std::make_unique<TClassOfSymbol>("class of " + name, this);
}

TClassSymbol::~TClassSymbol() = default;

std::unique_ptr<TSymbolTable> TClassSymbol::CreateMembersTable() { return std::make_unique<TSymbolTable>(); }

void TClassSymbol::AddField(TFieldSymbol* field) {
  field->ClassSym = this;
  field->Offset = InstanceSize;
  InstanceSize += field->Size;
  Members->AddSymbol(field);
}

void TClassSymbol::AddMethod(TMethodSymbol* meth) {
  Members->AddSymbol(meth);
  meth->ClassSym = this;
  virtualCache_.clear();
  abstractState_ = -1;
  if (meth->IsAbstract) IsAbstract = true;
  if (meth->IsOverride && meth->ParentMeth && meth->ParentMeth->IsAbstract) {
    IsAbstract = false;
    for (int i = 0; i < Members->Count(); ++i)
      if (auto* m = dynamic_cast<TMethodSymbol*>(Members->Symbols(i)); m && m->IsAbstract) IsAbstract = true;
  }
}

void TClassSymbol::AddProperty(TPropertySymbol* prop) {
  prop->ClassSym = this;
  Members->AddSymbol(prop);
}

void TClassSymbol::InheritFrom(TClassSymbol* parent) {
  Members->AddParent(parent->Members.get());
  InstanceSize = parent->InstanceSize;
  Parent = parent;
}

bool TClassSymbol::InheritsFrom(const TClassSymbol* other) const {
  int guard = 0;
  for (const TClassSymbol* c = this; c && guard < 1000; c = c->Parent, ++guard)
    if (c == other) return true;
  return false;
}

bool TClassSymbol::IsCompatible(TSymbol* typSym) const {
  if (dynamic_cast<TNilSymbol*>(typSym)) return true;
  auto* other = dynamic_cast<TClassSymbol*>(typSym);
  return other && other->InheritsFrom(this);
}

TMethodSymbol* TClassSymbol::FindVirtualMethod(const std::string& name) {
  const std::string key = AsciiUpperCase(name);
  if (auto it = virtualCache_.find(key); it != virtualCache_.end()) return it->second;
  auto* meth = dynamic_cast<TMethodSymbol*>(Members->FindSymbol(name));
  for (int guard = 0; meth && !meth->IsVirtual && meth->IsOverlap && meth->ParentMeth && guard < 1000; ++guard)
    meth = meth->ParentMeth;
  virtualCache_[key] = meth;
  return meth;
}

bool TClassSymbol::HasAbstractMethods() {
  if (abstractState_ >= 0) return abstractState_ == 1;
  abstractState_ = 0;
  int guard = 0;
  for (TClassSymbol* c = this; c && guard < 1000; c = c->Parent, ++guard)
    for (int i = 0; i < c->Members->Count(); ++i) {
      auto* m = dynamic_cast<TMethodSymbol*>(c->Members->Symbols(i));
      if (!m || !m->IsVirtual) continue;
      TMethodSymbol* resolved = FindVirtualMethod(m->Name);
      if (resolved && resolved->IsAbstract && !resolved->Executable) {
        abstractState_ = 1;
        return true;
      }
    }
  return false;
}

std::string TClassSymbol::GetDescription() const {
  std::string text = Parent ? Name + " = class (" + Parent->Name + ")\r\n" : Name + " = class\r\n";
  for (int i = 0; i < Members->Count(); ++i) {
    TSymbol* member = Members->Symbols(i);
    if (auto* prop = dynamic_cast<TPropertySymbol*>(member)) {
      std::string line;
      try {
        line = prop->GetDescription();
        line.insert(std::string("property ").size(), "   ");
        line = "        " + line + ";\r\n";
      } catch (const std::exception&) {
        line = "        property    " + prop->Name + ": " + TypeName(prop->Typ) + ";\r\n";
      }
      text += line;
    } else if (auto* meth = dynamic_cast<TMethodSymbol*>(member)) {
      std::string params;
      if (meth->Params->Count() > 0) {
        params = "(";
        for (int p = 0; p < meth->Params->Count(); ++p)
          params += (p ? "; " : "") + meth->Params->Symbols(p)->GetDescription();
        params += ")";
      }
      std::string line;
      switch (meth->Kind) {
        case fkProcedure: line = "procedure   " + meth->Name + params; break;
        case fkConstructor: line = "constructor " + meth->Name + params; break;
        case fkDestructor: line = "destructor  " + meth->Name + params; break;
        case fkFunction:
          line = "function    " + meth->Name + params + ": " + (meth->Typ ? meth->Typ->Name : std::string("???"));
          break;
      }
      text += "        " + line + ";\r\n";
    } else {
      // Fields show as "name: type".
      text += "        " + member->Name + ": " + TypeName(member->Typ) + ";\r\n";
    }
  }
  return text + "    end";
}

void TClassSymbol::Initialize() {
  if (IsForward) throw EHostError(Format("Class \"%s\" isn't defined completely", GetCaption().c_str()));
  for (int i = 0; i < Members->Count(); ++i) {
    auto* meth = dynamic_cast<TMethodSymbol*>(Members->Symbols(i));
    if (!meth) continue;
    if (!meth->IsAbstract && !meth->Executable)
      throw EHostError(Format("Method \"%s\" of class \"%s\" not implemented", meth->GetDescription().c_str(),
                              GetCaption().c_str()));
    if (meth->Executable) meth->Executable->Initialize();
  }
}

// ---- script objects ----

TScriptObj::TScriptObj(TClassSymbol* classSym)
    : TCellStore(size_t(classSym->InstanceSize)), ClassSym(classSym), OnObjectDestroy(classSym->OnObjectDestroy) {
  int guard = 0;
  for (TClassSymbol* c = classSym; c && guard < 1000; c = c->Parent, ++guard)
    for (int i = 0; i < c->Members->Count(); ++i)
      if (auto* field = dynamic_cast<TFieldSymbol*>(c->Members->Symbols(i)))
        if (field->Typ) field->Typ->InitData(Data, field->Offset);
}

TScriptObj::~TScriptObj() = default;

void TScriptObj::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (OnObjectDestroy) OnObjectDestroy(this, ExternalObject);
  ExternalObject.Reset();
  // Release what the fields hold; references still held to the cells read
  // empty values instead of freed memory.
  for (Variant& cell : Data) cell.Clear();
}

}  // namespace vindral
