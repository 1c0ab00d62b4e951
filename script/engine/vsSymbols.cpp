/*
 * Gives types, values, functions and classes a size in cells, lays them out, and resolves names to
 * them. A type's InitData and CopyData work on runs of cells in a TData, so arrays, records and
 * script objects nest by adding offsets. Tables own their symbols and find a name locally first,
 * then through their parents, which is also how parameters, class members and inherited members
 * are reached. Changes to a table raise a shared generation number that outdates the classes'
 * field lists. A class needs its parent set before its fields are added, and its layout finished
 * before objects are made.
 */
#include "script/engine/vsSymbols.h"

#include <algorithm>
#include <unordered_set>

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsErrors.h"

namespace vindral {

// Shared by the whole process: a change in one table outdates the field list of every class. That
// is coarse, but a class need not know which of its ancestors changed. AllFields compares this
// number with the one stored in its list.
std::atomic<uint64_t> gSymbolGeneration{1};

void RaiseNoExternalObject() {
  throw EHostError("Invalid object reference");
}

// ---- helpers ----

TSymbol* UnaliasType(TSymbol* Sym) {
  // Follows aliases of aliases to the real type. The bound of 64 steps stops a ring of aliases
  // from looping forever; in that case the symbol returned is still an alias. An alias without a
  // target yields null, so callers check the result.
  for (int Guard = 0; Sym && Guard < 64; ++Guard) {
    auto* Alias = SymCast<TAliasSymbol>(Sym);
    if (!Alias) return Sym;
    Sym = Alias->Typ;
  }
  return Sym;
}

// Types that are not base types, and null, give btNone, so callers can compare ids without a check
// of their own.
int BaseTypeId(const TSymbol* ATyp) {
  auto* ABase = SymCast<const TBaseSymbol>(ATyp);
  return ABase ? ABase->Id : btNone;
}

std::string TypeCaption(const TSymbol* ATyp) {
  return ATyp ? ATyp->GetCaption() : "Void";
}

// Used for descriptions, where a value that can't be turned into text must not make the whole
// description fail.
std::string ValueText(const Variant& V) {
  try {
    return V.ToString();
  } catch (const std::exception&) {
    return "[varError]";
  }
}

namespace {
// Unlike TypeCaption, a missing type gives empty text here and not "Void".
std::string TypeName(const TSymbol* ATyp) {
  return ATyp ? ATyp->Name : std::string();
}
}  // namespace

// ---- TSymbol ----

TSymbol::TSymbol(std::string AName, TSymbol* ATyp) : Name(std::move(AName)), Size(ATyp ? ATyp->Size : 0), Typ(ATyp) {}

// Does nothing by default; arrays and records override it because their cells need a header or
// nested setup before use.
void TSymbol::InitData(TData&, int) const {}

// Plain copy of Size cells, enough for types whose cells hold no position of their own. Static
// arrays store their own address in the first cell and therefore override this.
void TSymbol::CopyData(const TData& Source, int SourceAddr, TData& Dest, int DestAddr) const {
  for (int I = 0; I < Size; ++I) Dest[size_t(DestAddr + I)] = Source[size_t(SourceAddr + I)];
}

// ---- base types ----

TBaseSymbol::TBaseSymbol(std::string AName, int AId, Variant DefaultValue)
    : TNameSymbol(std::move(AName), nullptr), Default(std::move(DefaultValue)), Id(AId) {
  // The base constructor got no type and left Size at 0; a base value takes one cell.
  Size = 1;
}

// Equal ids match, and Variant or Connector on either side matches every other base type, since
// the real type is then known only at run time. Arrays, records and classes are refused here, even
// against a Variant.
bool TBaseSymbol::IsCompatible(TSymbol* ATypSym) const {
  auto* Other = SymCast<TBaseSymbol>(ATypSym);
  if (!Other) return false;
  return Other->Id == Id || Id == btVariant || Id == btConnector || Other->Id == btVariant || Other->Id == btConnector;
}

TConnectorSymbol::TConnectorSymbol(std::string AName, std::shared_ptr<IConnectorType> AConnectorType)
    : TBaseSymbol(std::move(AName), btConnector, Variant::Null()), ConnectorType(std::move(AConnectorType)) {}

// ---- arrays ----

TDynamicArraySymbol::TDynamicArraySymbol(std::string AName, TSymbol* ElementType)
    : TCustomArraySymbol(std::move(AName), ElementType) {
  // One cell whatever the element type or length, because the cell refers to the elements and does
  // not contain them.
  Size = 1;
}

std::string TDynamicArraySymbol::GetCaption() const {
  return "array of " + (Typ ? Typ->GetCaption() : std::string("<unknown>"));
}

namespace {

// Elements are copied cell by cell, so an element that is a static array
// (its cells inline) never stands for one that is a dynamic array (one cell
// holding a reference), however alike their element types are.
bool SameArrayKind(const TSymbol* A, const TSymbol* B) {
  // Two elements that are both no arrays pass as well; the element types' own IsCompatible then
  // decides.
  return (SymCast<const TDynamicArraySymbol>(A) != nullptr) == (SymCast<const TDynamicArraySymbol>(B) != nullptr) &&
         (SymCast<const TArraySymbol>(A) != nullptr) == (SymCast<const TArraySymbol>(B) != nullptr);
}

}  // namespace

// Accepts static arrays too, as the length of a dynamic array is no part of its type. Without an
// element type on either side, nothing can be compared and only the very same symbol matches.
bool TDynamicArraySymbol::IsCompatible(TSymbol* ATypSym) const {
  auto* Other = SymCast<TCustomArraySymbol>(ATypSym);
  if (!Other || !Typ || !Other->Typ) return Other == this;
  return SameArrayKind(Typ, Other->Typ) && Typ->IsCompatible(Other->Typ);
}

TArraySymbol::TArraySymbol(std::string AName, int ALowBound, int AHighBound, TSymbol* ElementType)
    : TCustomArraySymbol(std::move(AName), ElementType), HighBound(AHighBound), LowBound(ALowBound) {
  Reshape(ElementType, ALowBound, AHighBound);
}

// Sets bounds and Size together, so that the two can't drift apart. Symbols copy their type's Size
// when they are constructed, so a variable, field or parameter made before a Reshape keeps the old
// size.
void TArraySymbol::Reshape(TSymbol* ElementType, int ALowBound, int AHighBound) {
  Typ = ElementType;
  LowBound = ALowBound;
  HighBound = AHighBound;
  // The 3 extra cells are the header written by InitData. Ten elements of 2 cells each give 10 * 2
  // + 3 = 23. The product is taken in long long so that large bounds can't overflow int, and the
  // result is capped at 1 << 28 cells. A negative element count is taken as 0.
  const long long ACells = (long long)std::max(0, ElementCount()) * (ElementType ? ElementType->Size : 0) + 3;
  Size = ACells > (1 << 28) ? (1 << 28) : int(ACells);
}

std::string TArraySymbol::GetCaption() const {
  std::string AText = "array ";
  if (ElementCount() > 0) AText += "[" + std::to_string(LowBound) + ".." + std::to_string(HighBound) + "] ";
  return AText + "of " + (Typ ? Typ->GetCaption() : std::string("<unknown>"));
}

// Header layout: cell A holds the address of the next cell, A + 1 the element count, A + 2 the
// element size, and the elements start at A + 3. With A = 10 and elements of 2 cells, the third
// element starts at 10 + 3 + 2 * 2 = 17. Elements are set up in turn, so nested arrays get headers
// of their own.
void TArraySymbol::InitData(TData& AData, int A) const {
  const int AElementSize = Typ ? Typ->Size : 0;
  AData[size_t(A)].SetInteger(A + 1);
  AData[size_t(A + 1)].SetInteger(ElementCount());
  AData[size_t(A + 2)].SetInteger(AElementSize);
  if (!Typ) return;
  for (int I = 0; I < ElementCount(); ++I) Typ->InitData(AData, A + 3 + I * AElementSize);
}

void TArraySymbol::CopyData(const TData& Source, int S, TData& Dest, int D) const {
  const int AElementSize = Typ ? Typ->Size : 0;
  // Computed anew and not copied: the source's value points into the source's place, and would
  // leave the copy referring to the original array.
  Dest[size_t(D)].SetInteger(D + 1);
  // The count comes from the source; it never exceeds what this type holds.
  int ACount = Source[size_t(S + 1)].AsInteger();
  // Keeps the loop below inside the destination. A source count of 12 copied into a type of 10
  // elements copies 10; a negative count copies none. When fewer elements come, the destination's
  // remaining ones keep their old cells.
  ACount = std::clamp(ACount, 0, ElementCount());
  int SourceStep = Source[size_t(S + 2)].AsInteger();
  if (SourceStep != AElementSize) SourceStep = AElementSize;
  Dest[size_t(D + 1)].SetInteger(ACount);
  Dest[size_t(D + 2)].SetInteger(AElementSize);
  if (!Typ) return;
  for (int I = 0; I < ACount; ++I) Typ->CopyData(Source, S + 3 + I * SourceStep, Dest, D + 3 + I * AElementSize);
}

// Static arrays match by element count, not by bounds: [1..5] and [0..4] are compatible if their
// elements are. Dynamic arrays are refused, since their single cell has no inline header and
// elements to copy.
bool TArraySymbol::IsCompatible(TSymbol* ATypSym) const {
  auto* Other = SymCast<TArraySymbol>(ATypSym);
  if (!Other) return false;
  if (Other->ElementCount() != ElementCount()) return false;
  if (!Typ || !Other->Typ) return Typ == Other->Typ;
  return SameArrayKind(Typ, Other->Typ) && Typ->IsCompatible(Other->Typ);
}

// ---- values ----

std::string TValueSymbol::GetCaption() const {
  return Name + ": " + (Typ ? Typ->GetCaption() : "???");
}
std::string TValueSymbol::GetDescription() const {
  return Name + ": " + (Typ ? Typ->GetDescription() : "???");
}

TConstSymbol::TConstSymbol(std::string AName, TSymbol* ATyp, const Variant& AValue)
    : TValueSymbol(std::move(AName), ATyp), Data(new TCellStore(1)) {
  Data->Data[0] = AValue;
  // A constant without a type would have Size 0, but its value still fills one cell.
  Size = std::max(Size, 1);
}

TConstSymbol::TConstSymbol(std::string AName, TSymbol* ATyp, TData AData)
    : TValueSymbol(std::move(AName), ATyp), Data(new TCellStore()) {
  Data->Data = std::move(AData);
  // GetDescription reads the first cell unconditionally, so the store must hold at least one even
  // when no data was given.
  if (Data->Data.empty()) Data->Data.resize(1);
}

std::string TConstSymbol::GetCaption() const {
  return "const " + TValueSymbol::GetCaption();
}

std::string TConstSymbol::GetDescription() const {
  return "const " + TValueSymbol::GetDescription() + " = " + ValueText(Data->Data[0]);
}

std::string TDataSymbol::GetDescription() const {
  return Typ ? Name + ": " + Typ->Name : Name;
}

std::string TParamSymbol::GetDescription() const {
  return Name + ": " + (Typ ? Typ->Name : "???");
}

TVarParamSymbol::TVarParamSymbol(std::string AName, TSymbol* ATyp, bool AIsWritable)
    : TParamSymbol(std::move(AName), ATyp), IsWritable(AIsWritable) {
  // Replaces the size taken from the type: a var or const parameter takes one cell even if the
  // type is, say, a static array of 23 cells.
  Size = 1;
}

std::string TVarParamSymbol::GetDescription() const {
  return (IsWritable ? "var " : "const ") + TValueSymbol::GetCaption();
}

TOpenArrayConstructorSymbol::TOpenArrayConstructorSymbol(std::string AName, TSymbol* ATyp)
    : TDataSymbol(std::move(AName), ATyp) {}

// This symbol owns its type, unlike the other value symbols, whose types belong to a table. The
// type must therefore not be registered in a table as well, or it would be deleted twice.
TOpenArrayConstructorSymbol::~TOpenArrayConstructorSymbol() {
  delete Typ;
}

// The accessor functions belong to the variable and must not be put in a table that deletes them
// too. Either may be null.
TExternalVarSymbol::~TExternalVarSymbol() {
  delete ReadFunc;
  delete WriteFunc;
}

// ---- records ----

TRecordSymbol::TRecordSymbol(std::string AName)
    : TTypeSymbol(std::move(AName), nullptr), Members(std::make_unique<TSymbolTable>()) {}

TRecordSymbol::~TRecordSymbol() = default;

// Places the member at the current end of the record. Members of 1, 23 and 1 cells get offsets 0,
// 1 and 24, and Size ends at 25. A member's size must be final by now, because later offsets build
// on it. The record takes ownership through its table.
void TRecordSymbol::AddMember(TMemberSymbol* AMember) {
  AMember->Offset = Size;
  Size += AMember->Size;
  Members->AddSymbol(AMember);
}

std::string TRecordSymbol::GetCaption() const {
  std::string AText = "record";
  for (int I = 0; I < Members->Count(); ++I) AText += (I == 0 ? " " : ", ") + TypeCaption(Members->Symbols(I)->Typ);
  return AText + " end";
}

std::string TRecordSymbol::GetDescription() const {
  std::string AText = "record";
  for (int I = 0; I < Members->Count(); ++I) {
    AText += ' ';
    AText += Members->Symbols(I)->GetDescription();
  }
  return AText + " end";
}

// Members must have a type, as it is used here without a check. Offsets are relative to the
// record, so a record nested in another or in an array works the same way.
void TRecordSymbol::InitData(TData& AData, int AOffset) const {
  for (int I = 0; I < Members->Count(); ++I) {
    auto* M = static_cast<TMemberSymbol*>(Members->Symbols(I));
    M->Typ->InitData(AData, AOffset + M->Offset);
  }
}

void TRecordSymbol::CopyData(const TData& Source, int S, TData& Dest, int D) const {
  for (int I = 0; I < Members->Count(); ++I) {
    auto* M = static_cast<TMemberSymbol*>(Members->Symbols(I));
    M->Typ->CopyData(Source, S + M->Offset, Dest, D + M->Offset);
  }
}

// Records match by structure: the same number of members with compatible types in the same order.
// Names play no part, which fits CopyData, as it copies by position.
bool TRecordSymbol::IsCompatible(TSymbol* ATypSym) const {
  if (ATypSym == this) return true;
  auto* Other = SymCast<TRecordSymbol>(ATypSym);
  if (!Other || Other->Members->Count() != Members->Count()) return false;
  for (int I = 0; I < Members->Count(); ++I) {
    TSymbol* A = Members->Symbols(I)->Typ;
    TSymbol* B = Other->Members->Symbols(I)->Typ;
    if (!A || !B || !A->IsCompatible(B)) return false;
  }
  return true;
}

// ---- properties ----

std::vector<TSymbol*> TPropertySymbol::IndexParams() const {
  std::vector<TSymbol*> AParams;
  if (auto* ARead = SymCast<TFuncSymbol>(ReadSym)) {
    for (int I = 0; I < ARead->Params->Count(); ++I) AParams.push_back(ARead->Params->Symbols(I));
  } else if (auto* AWrite = SymCast<TFuncSymbol>(WriteSym)) {
    // The last parameter of a write method is the value to store, so it is left out: (X, Y, Value)
    // gives X and Y. Testing I + 1 also copes with a method that has no parameters. The read
    // method is preferred, since its parameters are all indexes; a property over fields yields an
    // empty list.
    for (int I = 0; I + 1 < AWrite->Params->Count(); ++I) AParams.push_back(AWrite->Params->Symbols(I));
  }
  return AParams;
}

std::string TPropertySymbol::GetDescription() const {
  const auto AParams = IndexParams();
  std::string AText;
  if (AParams.empty()) {
    AText = "property " + Name + ": " + TypeName(Typ);
  } else {
    std::string List;
    for (size_t I = 0; I < AParams.size(); ++I)
      List += (I ? ", " : "") + AParams[I]->Name + ": " + TypeName(AParams[I]->Typ);
    AText = "property " + Name + "[" + List + "]: " + TypeName(Typ);
  }
  if (ReadSym) AText += " read " + ReadSym->Name;
  if (WriteSym) AText += " write " + WriteSym->Name;
  if (ClassSym && ClassSym->DefaultProperty == this) AText += "; default";
  return AText;
}

// ---- class references, nil, units ----

TClassOfSymbol::TClassOfSymbol(std::string AName, TClassSymbol* AClassSym) : TTypeSymbol(std::move(AName), nullptr) {
  // Typ holds the class itself, and Class() casts it back without a check, so nothing but a class
  // may be stored there.
  Typ = AClassSym;
  Size = 1;
}

TClassSymbol* TClassOfSymbol::Class() const {
  return static_cast<TClassSymbol*>(Typ);
}

std::string TClassOfSymbol::GetCaption() const {
  return "class of " + (Typ ? Typ->Name : std::string("???"));
}

// Follows the rule for instances: a reference to a descendant class fits where one to its ancestor
// is expected, not the other way round.
bool TClassOfSymbol::IsCompatible(TSymbol* ATypSym) const {
  auto* Other = SymCast<TClassOfSymbol>(ATypSym);
  return Other && Class() && Other->Class() && Class()->IsCompatible(Other->Class());
}

TNilSymbol::TNilSymbol() : TTypeSymbol("", nullptr) {
  Size = 1;
}

// Nil matches classes and nil. TClassSymbol::IsCompatible accepts nil in turn, so the order of the
// two operands doesn't matter for them.
bool TNilSymbol::IsCompatible(TSymbol* ATypSym) const {
  return SymCast<TClassSymbol>(ATypSym) || SymCast<TNilSymbol>(ATypSym);
}

TUnitSymbol::TUnitSymbol(std::string AName, bool AIsTableOwner, TSymbolTable* ATable)
    : TNameSymbol(std::move(AName), nullptr), IsTableOwner(AIsTableOwner), Table(ATable) {}

// Units that share a table must leave exactly one of them as its owner.
TUnitSymbol::~TUnitSymbol() {
  if (IsTableOwner) delete Table;
}

// ---- address generator and tables ----

int TAddrGenerator::GetStackAddr(int ASize) {
  if (FDownward) {
    FCounter -= ASize;
    return FCounter;
  }
  const int AAddr = FCounter;
  FCounter += ASize;
  return AAddr;
}

TSymbolTable::TSymbolTable(TSymbolTable* AParent, TAddrGenerator* AAddrGenerator) : AddrGenerator(AAddrGenerator) {
  if (AParent) Parents.push_back(AParent);
}

TSymbolTable::~TSymbolTable() {
  // Field lists point at symbols that are about to be deleted, so they are outdated first.
  BumpSymbolGeneration();
  for (TSymbol* Sym : FSymbols) delete Sym;
}

// Takes ownership of the symbol and returns its position. With an address generator, data symbols
// get their stack address here, from the Size they have at this moment; a later change of Size
// would let neighbours overlap.
int TSymbolTable::AddSymbol(TSymbol* Sym) {
  BumpSymbolGeneration();
  if (auto* AData = SymCast<TDataSymbol>(Sym); AData && AddrGenerator) {
    AData->Level = AddrGenerator->Level;
    AData->StackAddr = AddrGenerator->GetStackAddr(AData->Size);
  }
  FSymbols.push_back(Sym);
  // A later symbol of the same name replaces the earlier one in the index, just as the backward
  // walk in FindLocal meets the later one first. An index not yet built needs no upkeep.
  if (FIndexValid) FIndex[AsciiUpperCase(Sym->Name)] = Sym;
  return int(FSymbols.size()) - 1;
}

// Tries the last five symbols found, then searches the table. Small tables are walked; from 16
// symbols on, an index keyed by upper-case name is built at the first search and kept until Remove
// or ReorderSymbols drops it.
TSymbol* TSymbolTable::FindLocal(std::string_view AName) {
  for (TSymbol* Cached : FCache)
    if (Cached && SameText(Cached->Name, AName)) return Cached;
  TSymbol* Found = nullptr;
  if (FSymbols.size() >= 16) {
    if (!FIndexValid) {
      FIndex.clear();
      for (TSymbol* Sym : FSymbols) FIndex[AsciiUpperCase(Sym->Name)] = Sym;
      FIndexValid = true;
    }
    auto It = FIndex.find(AsciiUpperCase(AName));
    if (It != FIndex.end()) Found = It->second;
  } else {
    for (auto It = FSymbols.rbegin(); It != FSymbols.rend(); ++It)
      if (SameText((*It)->Name, AName)) {
        Found = *It;
        break;
      }
  }
  if (Found) {
    // The cache is a ring of five slots, so a new find overwrites the oldest entry. Misses are not
    // cached, and a symbol added later is still found.
    FCache[FCacheIndex] = Found;
    FCacheIndex = (FCacheIndex + 1) % 5;
  }
  return Found;
}

TSymbol* TSymbolTable::FindSymbol(std::string_view AName) {
  return FindSymbolDepth(AName, 0);
}

TSymbol* TSymbolTable::FindSymbolDepth(std::string_view AName, int ADepth) {
  // Every block has a table of its own, so tables chain as deep as scripts
  // nest statements: the bound lies above the compiler's nesting limit and
  // only stops a cycle of parents.
  constexpr int kMaxTableDepth = 1024;
  if (TSymbol* Sym = FindLocal(AName)) return Sym;
  if (ADepth > kMaxTableDepth) return nullptr;
  // Parents are searched depth first and in order, so a name in the first parent's ancestors hides
  // one in the second parent.
  for (TSymbolTable* AParent : Parents)
    if (TSymbol* Sym = AParent->FindSymbolDepth(AName, ADepth + 1)) return Sym;
  return nullptr;
}

// Addresses and offsets stay as they were assigned; only the order of the list changes.
void TSymbolTable::ReorderSymbols(const std::vector<TSymbol*>& ASymbols) {
  BumpSymbolGeneration();
  // Only what the table still holds: a symbol taken out with Remove belongs
  // to whoever took it, and one added otherwise keeps its place after these.
  std::unordered_set<TSymbol*> AHeld(FSymbols.begin(), FSymbols.end());
  std::vector<TSymbol*> AOrder;
  AOrder.reserve(FSymbols.size());
  // Erasing from the set while collecting takes a repeated symbol once and skips strangers. With
  // A, B, C in the table and C, X, C asked for, the result is C, A, B. A symbol listed twice in
  // the table would be deleted twice.
  for (TSymbol* Sym : ASymbols)
    if (AHeld.erase(Sym)) AOrder.push_back(Sym);
  for (TSymbol* Sym : FSymbols)
    if (AHeld.count(Sym)) AOrder.push_back(Sym);
  FSymbols = std::move(AOrder);
  for (auto& C : FCache) C = nullptr;
  FCacheIndex = 0;
  FIndexValid = false;
}

// Takes the symbol out without deleting it; the caller owns it from then on. Returns its former
// position, or -1 if the table doesn't hold it.
int TSymbolTable::Remove(TSymbol* Sym) {
  BumpSymbolGeneration();
  // The cache and the index may still point at the symbol, which the caller is free to delete, so
  // both are dropped.
  for (auto& C : FCache) C = nullptr;
  FCacheIndex = 0;
  FIndexValid = false;
  auto It = std::find(FSymbols.begin(), FSymbols.end(), Sym);
  if (It == FSymbols.end()) return -1;
  const int AIndex = int(It - FSymbols.begin());
  FSymbols.erase(It);
  return AIndex;
}

// Position 0 makes the table the first parent searched. Out-of-range positions go to the nearest
// end. Parents are not owned and must outlive their use here.
void TSymbolTable::InsertParent(int AIndex, TSymbolTable* ATable) {
  BumpSymbolGeneration();
  AIndex = std::clamp(AIndex, 0, int(Parents.size()));
  Parents.insert(Parents.begin() + AIndex, ATable);
}

void TSymbolTable::Initialize() {
  // Initializing may add symbols (nothing here does), so walk by index.
  for (size_t I = 0; I < FSymbols.size(); ++I) FSymbols[I]->Initialize();
}

// ---- functions ----

TFuncSymbol::TFuncSymbol(std::string AName, TFuncKind AKind, int FuncLevel)
    : TSymbol(std::move(AName), nullptr),
      AddrGenerator(FuncLevel, true, 0),
      InternalParams(std::make_unique<TSymbolTable>(nullptr, &AddrGenerator)),
      Kind(AKind),
      Params(std::make_unique<TSymbolTable>(InternalParams.get(), &AddrGenerator)) {}

TFuncSymbol::TFuncSymbol(TSymbolTable* ATable, const std::string& AFuncName, const TParamList& AFuncParams,
                         const std::string& AFuncType)
    : TFuncSymbol(AFuncName, AFuncType.empty() ? fkProcedure : fkFunction, 1) {
  // The result type comes before the parameters, so Result takes its stack address first. If a
  // type is unknown, the exception still runs the destructor, because the delegated constructor
  // has finished, and what was added so far is freed.
  if (!AFuncType.empty()) {
    TSymbol* ATyp = UnaliasType(ATable->FindSymbol(AFuncType));
    if (!ATyp || !ATyp->IsType()) throw EHostError(Format("Type \"%s\" unknown", AFuncType.c_str()));
    SetType(ATyp);
  }
  AddParamList(ATable, AFuncParams);
}

void TFuncSymbol::AddParamList(TSymbolTable* ATable, const TParamList& AFuncParams) {
  for (const TParamRec& P : AFuncParams) {
    // Aliases are resolved here, so parameters carry the real type and its size.
    TSymbol* ATyp = UnaliasType(ATable->FindSymbol(P.ParamType));
    if (!ATyp || !ATyp->IsType())
      throw EHostError(Format("Type \"%s\" not found for parameter \"%s\" of function \"%s\"", P.ParamType.c_str(),
                              P.ParamName.c_str(), Name.c_str()));
    if (P.IsVarParam)
      AddParam(new TVarParamSymbol(P.ParamName, ATyp, P.IsWritable));
    else
      AddParam(new TParamSymbol(P.ParamName, ATyp));
  }
}

TFuncSymbol::~TFuncSymbol() {
  // The parameter tables go before the executable, which may be a script
  // routine whose tables name them as parents.
  Params.reset();
  InternalParams.reset();
}

// Creates the Result variable, owned by InternalParams. Call it once: a second call would add
// another Result with an address of its own.
void TFuncSymbol::SetType(TSymbol* ATyp) {
  Typ = ATyp;
  Result = new TDataSymbol("Result", ATyp);
  InternalParams->AddSymbol(Result);
}

void TFuncSymbol::AddParam(TParamSymbol* AParam) {
  Params->AddSymbol(AParam);
}

// The cast is unchecked and relies on Params holding nothing but what AddParam puts there.
TParamSymbol* TFuncSymbol::Param(int I) const {
  return static_cast<TParamSymbol*>(Params->Symbols(I));
}

bool TFuncSymbol::IsMethod() const {
  return SymCast<const TMethodSymbol>(this) != nullptr;
}

// Shows parameter types alone, as in "F(Integer, String): Integer"; GetDescription adds the kind
// and the parameter names.
std::string TFuncSymbol::GetCaption() const {
  std::string AText = Name;
  if (Params->Count() > 0) {
    AText += "(";
    for (int I = 0; I < Params->Count(); ++I) AText += (I ? ", " : "") + TypeCaption(Params->Symbols(I)->Typ);
    AText += ")";
  }
  if (Kind == fkFunction) AText += ": " + TypeName(Typ);
  return AText;
}

std::string TFuncSymbol::GetDescription() const {
  // Indexed by Kind, so the order must match TFuncKind.
  static const char* const Kinds[] = {"function ", "procedure ", "constructor ", "destructor "};
  std::string AText = Kinds[Kind] + Name;
  if (Params->Count() > 0) {
    AText += "(";
    for (int I = 0; I < Params->Count(); ++I) AText += (I ? "; " : "") + Params->Symbols(I)->GetDescription();
    AText += ")";
  }
  if (Kind == fkFunction) AText += ": " + (Typ ? Typ->Name : std::string("???"));
  return AText;
}

void TFuncSymbol::Initialize() {
  InternalParams->Initialize();
  if (Executable) Executable->Initialize();
}

// ---- methods ----

TMethodSymbol::TMethodSymbol(std::string AName, TFuncKind AKind, TClassSymbol* AClassSym, bool AIsClassMethod,
                             int ALevel)
    : TFuncSymbol(std::move(AName), AKind, ALevel), ClassSym(AClassSym), IsClassMethod(AIsClassMethod) {
  // In a class method Self is the class reference, not an object. Self is added before SetType and
  // AddParam can run, so it takes the first address.
  SelfSym = new TDataSymbol("Self", AIsClassMethod ? static_cast<TSymbol*>(AClassSym->ClassOfSymbol.get())
                                                   : static_cast<TSymbol*>(AClassSym));
  InternalParams->AddSymbol(SelfSym);
  // Lets an instance method's body name fields and methods without "Self.". Class methods have no
  // object, so the members are not made reachable this way.
  if (!AIsClassMethod) Params->AddParent(AClassSym->Members.get());
}

// The method hides an inherited one without replacing it; FindVirtualMethod can still step back to
// it through ParentMeth.
void TMethodSymbol::SetOverlap(TMethodSymbol* Meth) {
  ParentMeth = Meth;
  IsOverride = false;
  IsOverlap = true;
}

// An override is virtual too, so descendants can override it again.
void TMethodSymbol::SetOverride(TMethodSymbol* Meth) {
  ParentMeth = Meth;
  IsOverride = true;
  IsVirtual = true;
  IsOverlap = false;
}

// Builds a method declared by the host and returns it to the caller, who owns it until AddMethod
// puts it in the class. Bad declarations throw EHostError.
TMethodSymbol* TMethodSymbol::CreateHost(TSymbolTable* ATable, TMethodKind MethKind, TMethodAttributes AAttributes,
                                         const std::string& MethName, const TParamList& MethParams,
                                         const std::string& MethType, TClassSymbol* Cls) {
  // This search reaches inherited members as well. A field or property of that name is refused
  // even in an ancestor, while a method is refused only in the same class; an inherited one
  // becomes ParentMeth below.
  TSymbol* Existing = Cls->Members->FindSymbol(MethName);
  if (SymCast<TFieldSymbol>(Existing))
    throw EHostError(Format("There is already a field with name \"%s\"", MethName.c_str()));
  if (SymCast<TPropertySymbol>(Existing))
    throw EHostError(Format("There is already a property with name \"%s\"", MethName.c_str()));
  auto* ExistingMeth = SymCast<TMethodSymbol>(Existing);
  if (ExistingMeth && ExistingMeth->ClassSym == Cls)
    throw EHostError(Format("There is already a method with name \"%s\"", MethName.c_str()));

  TFuncKind AKind = fkProcedure;
  bool AIsClassMethod = false;
  switch (MethKind) {
    case mkProcedure:
      AKind = fkProcedure;
      break;
    case mkFunction:
      AKind = fkFunction;
      break;
    case mkConstructor:
      AKind = fkConstructor;
      break;
    case mkDestructor:
      AKind = fkDestructor;
      break;
    case mkClassProcedure:
      AKind = fkProcedure;
      AIsClassMethod = true;
      break;
    case mkClassFunction:
      AKind = fkFunction;
      AIsClassMethod = true;
      break;
  }
  // Held by a smart pointer because the checks below may throw.
  std::unique_ptr<TMethodSymbol> Meth(new TMethodSymbol(MethName, AKind, Cls, AIsClassMethod));
  if (AKind == fkFunction) {
    if (MethType.empty()) throw EHostError("Result type expected");
    TSymbol* ATyp = UnaliasType(ATable->FindSymbol(MethType));
    if (!ATyp || !ATyp->IsType()) throw EHostError(Format("Type \"%s\" unknown", MethType.c_str()));
    Meth->SetType(ATyp);
  } else if (!MethType.empty()) {
    throw EHostError("No result type required");
  }
  Meth->AddParamList(ATable, MethParams);
  // Hiding is the default for an inherited name; the override case below turns it into an override
  // and uses IsOverlap to see that there is something to override.
  if (ExistingMeth) Meth->SetOverlap(ExistingMeth);
  switch (AAttributes) {
    case 0:
    // Reintroduce changes nothing here, as the method already hides the inherited one.
    case maReintroduce:
      break;
    case maVirtual:
      Meth->IsVirtual = true;
      break;
    case maVirtual | maAbstract:
      Meth->IsVirtual = true;
      Meth->IsAbstract = true;
      break;
    case maOverride:
      if (!Meth->IsOverlap)
        throw EHostError(Format("Method %s not found in parent class. Can't override!", MethName.c_str()));
      Meth->SetOverride(ExistingMeth);
      break;
    default:
      throw EHostError("Invalid argument combination");
  }
  return Meth.release();
}

// ---- classes ----

TClassSymbol::TClassSymbol(std::string AName) : TTypeSymbol(AName, nullptr) {
  // A variable of a class type holds one cell, a reference. The cells of the object itself are
  // counted in InstanceSize.
  Size = 1;
  Members = std::make_unique<TSymbolTable>();
  ClassOfSymbol = std::make_unique<TClassOfSymbol>("class of " + AName, this);
}

TClassSymbol::~TClassSymbol() = default;

std::unique_ptr<TSymbolTable> TClassSymbol::CreateMembersTable() {
  return std::make_unique<TSymbolTable>();
}

// Appends the field to the object's cells. After a parent with InstanceSize 3, a field of 2 cells
// gets offset 3 and InstanceSize becomes 5.
void TClassSymbol::AddField(TFieldSymbol* Field) {
  Field->ClassSym = this;
  Field->Offset = InstanceSize;
  InstanceSize += Field->Size;
  Members->AddSymbol(Field);
}

void TClassSymbol::AddMethod(TMethodSymbol* Meth) {
  Members->AddSymbol(Meth);
  Meth->ClassSym = this;
  // A new method can change what a name resolves to, so this class's cached answers are dropped.
  FVirtualCache.clear();
  FAbstractState = -1;
  if (Meth->IsAbstract) IsAbstract = true;
  // Overriding an abstract method may have removed the last reason for the flag, so it is worked
  // out again from the class's own methods.
  if (Meth->IsOverride && Meth->ParentMeth && Meth->ParentMeth->IsAbstract) {
    IsAbstract = false;
    for (int I = 0; I < Members->Count(); ++I)
      if (auto* M = SymCast<TMethodSymbol>(Members->Symbols(I)); M && M->IsAbstract) IsAbstract = true;
  }
}

void TClassSymbol::AddProperty(TPropertySymbol* Prop) {
  Prop->ClassSym = this;
  Members->AddSymbol(Prop);
}

// Must run before AddField: it overwrites InstanceSize, so fields added earlier would share cells
// with the inherited ones. The parent's own fields must be complete for the same reason.
void TClassSymbol::InheritFrom(TClassSymbol* AParent) {
  BumpSymbolGeneration();
  Members->AddParent(AParent->Members.get());
  InstanceSize = AParent->InstanceSize;
  Parent = AParent;
}

// A class counts as inheriting from itself. The bound of 1000 ends the walk if the parents form a
// ring.
bool TClassSymbol::InheritsFrom(const TClassSymbol* Other) const {
  int Guard = 0;
  for (const TClassSymbol* C = this; C && Guard < 1000; C = C->Parent, ++Guard)
    if (C == Other) return true;
  return false;
}

// The argument is the type of the value: a descendant's object fits a variable of this class, and
// so does nil.
bool TClassSymbol::IsCompatible(TSymbol* ATypSym) const {
  if (SymCast<TNilSymbol>(ATypSym)) return true;
  auto* Other = SymCast<TClassSymbol>(ATypSym);
  return Other && Other->InheritsFrom(this);
}

// If the nearest method of that name isn't virtual but hides another, steps back along the hidden
// ones to a virtual one. With a virtual Draw in the base and a plain Draw hiding it, the base's
// Draw is returned. Where none is virtual, the last one reached is returned, so callers must check
// IsVirtual. Misses are cached as null.
TMethodSymbol* TClassSymbol::FindVirtualMethod(const std::string& AName) {
  const std::string AKey = AsciiUpperCase(AName);
  if (auto It = FVirtualCache.find(AKey); It != FVirtualCache.end()) return It->second;
  auto* Meth = SymCast<TMethodSymbol>(Members->FindSymbol(AName));
  for (int Guard = 0; Meth && !Meth->IsVirtual && Meth->IsOverlap && Meth->ParentMeth && Guard < 1000; ++Guard)
    Meth = Meth->ParentMeth;
  FVirtualCache[AKey] = Meth;
  return Meth;
}

// FAbstractState is -1 for unknown, 0 for no and 1 for yes. Virtual methods along the ancestors
// are resolved from this class, so an abstract one overridden lower down no longer counts, nor
// does one that has an Executable.
bool TClassSymbol::HasAbstractMethods() {
  if (FAbstractState >= 0) return FAbstractState == 1;
  FAbstractState = 0;
  int Guard = 0;
  for (TClassSymbol* C = this; C && Guard < 1000; C = C->Parent, ++Guard)
    for (int I = 0; I < C->Members->Count(); ++I) {
      auto* M = SymCast<TMethodSymbol>(C->Members->Symbols(I));
      if (!M || !M->IsVirtual) continue;
      TMethodSymbol* Resolved = FindVirtualMethod(M->Name);
      if (Resolved && Resolved->IsAbstract && !Resolved->Executable) {
        FAbstractState = 1;
        return true;
      }
    }
  return false;
}

std::string TClassSymbol::GetDescription() const {
  std::string AText = Parent ? Name + " = class (" + Parent->Name + ")\r\n" : Name + " = class\r\n";
  for (int I = 0; I < Members->Count(); ++I) {
    TSymbol* AMember = Members->Symbols(I);
    if (auto* Prop = SymCast<TPropertySymbol>(AMember)) {
      std::string ALine;
      try {
        ALine = Prop->GetDescription();
        // Pads "property " from 9 to 12 columns, the width of "constructor ", so the names line
        // up.
        ALine.insert(std::string("property ").size(), "   ");
        ALine = "        " + ALine + ";\r\n";
      } catch (const std::exception&) {
        ALine = "        property    " + Prop->Name + ": " + TypeName(Prop->Typ) + ";\r\n";
      }
      AText += ALine;
    } else if (auto* Meth = SymCast<TMethodSymbol>(AMember)) {
      std::string AParams;
      if (Meth->Params->Count() > 0) {
        AParams = "(";
        for (int P = 0; P < Meth->Params->Count(); ++P)
          AParams += (P ? "; " : "") + Meth->Params->Symbols(P)->GetDescription();
        AParams += ")";
      }
      std::string ALine;
      switch (Meth->Kind) {
        case fkProcedure:
          ALine = "procedure   " + Meth->Name + AParams;
          break;
        case fkConstructor:
          ALine = "constructor " + Meth->Name + AParams;
          break;
        case fkDestructor:
          ALine = "destructor  " + Meth->Name + AParams;
          break;
        case fkFunction:
          ALine = "function    " + Meth->Name + AParams + ": " + (Meth->Typ ? Meth->Typ->Name : std::string("???"));
          break;
      }
      AText += "        " + ALine + ";\r\n";
    } else {
      // Fields show as "name: type".
      AText += "        " + AMember->Name + ": " + TypeName(AMember->Typ) + ";\r\n";
    }
  }
  return AText + "    end";
}

// Run before use: a class declared forward must have been completed by now, and its non-abstract
// methods need an Executable. Only the class's own members are checked; ancestors are initialized
// through their own symbols.
void TClassSymbol::Initialize() {
  if (IsForward) throw EHostError(Format("Class \"%s\" isn't defined completely", GetCaption().c_str()));
  for (int I = 0; I < Members->Count(); ++I) {
    auto* Meth = SymCast<TMethodSymbol>(Members->Symbols(I));
    if (!Meth) continue;
    if (!Meth->IsAbstract && !Meth->Executable)
      throw EHostError(Format("Method \"%s\" of class \"%s\" not implemented", Meth->GetDescription().c_str(),
                              GetCaption().c_str()));
    if (Meth->Executable) Meth->Executable->Initialize();
  }
}

// ---- script objects ----

const std::vector<TFieldSymbol*>& TClassSymbol::AllFields() {
  const TFieldList* AList = FFieldList.load(std::memory_order_acquire);
  if (AList && AList->Generation == gSymbolGeneration.load(std::memory_order_acquire)) return AList->Fields;
  std::lock_guard<std::mutex> ALock(FFieldMutex);
  // Tables that declare on demand declare now, before the generation is
  // taken, so that their declaring does not outdate the list at once.
  int Guard = 0;
  for (TClassSymbol* C = this; C && Guard < 1000; C = C->Parent, ++Guard) (void)C->Members->Count();
  auto ANew = std::make_unique<TFieldList>();
  // Taken before the fields are collected: if a table changes meanwhile, the list carries the
  // older number and is rebuilt at the next call.
  ANew->Generation = gSymbolGeneration.load(std::memory_order_acquire);
  Guard = 0;
  for (TClassSymbol* C = this; C && Guard < 1000; C = C->Parent, ++Guard)
    for (int I = 0; I < C->Members->Count(); ++I)
      if (auto* Field = SymCast<TFieldSymbol>(C->Members->Symbols(I))) ANew->Fields.push_back(Field);
  // Stored last and with release order, so a thread that sees the pointer also sees the filled
  // list.
  FFieldList.store(ANew.get(), std::memory_order_release);
  // Earlier lists stay: another thread may still be reading one.
  FFieldLists.push_back(std::move(ANew));
  return FFieldLists.back()->Fields;
}

namespace {

// What freed objects leave for the next ones of the thread: their blocks and
// their (emptied) cell runs. Small objects only, and a bounded number, so
// that a burst of objects does not keep its memory for the thread's life.
#if defined(__SANITIZE_ADDRESS__)
#define VINDRAL_RECYCLE_OBJECTS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Nested in its own test, since a preprocessor without __has_feature could not parse the call in a
// combined condition.
#define VINDRAL_RECYCLE_OBJECTS 0
#endif
#endif
#ifndef VINDRAL_RECYCLE_OBJECTS
#define VINDRAL_RECYCLE_OBJECTS 1
#endif

// Blocks are raw memory of the size of a TScriptObj, with no living object inside. Cells are empty
// vectors that kept their capacity. Being per thread, they need no lock; an object's memory goes
// to the thread that frees it.
struct TSpareObjects {
  // Under the address sanitizer every object gets fresh memory, so that a
  // use after free is still found.
  static constexpr size_t kMaxSpare = VINDRAL_RECYCLE_OBJECTS ? 256 : 0;
  static constexpr size_t kMaxCells = 64;
  std::vector<void*> Blocks;
  std::vector<TData> Cells;
  ~TSpareObjects();
};

// Trivially destructible, so it can still be read while (and after) the
// thread's spares go: objects released then are freed the ordinary way.
thread_local bool tlsSpareClosed = false;
thread_local TSpareObjects tlsSpare;

TSpareObjects::~TSpareObjects() {
  // Set first, so that releases from here on no longer put anything into the vectors being
  // destroyed.
  tlsSpareClosed = true;
  for (void* P : Blocks) ::operator delete(P);
}

}  // namespace

void* TScriptObj::operator new(size_t ASize) {
  // A derived class inherits this operator but asks for another size, and a spare block would not
  // fit it.
  if (ASize == sizeof(TScriptObj) && !tlsSpareClosed && !tlsSpare.Blocks.empty()) {
    void* P = tlsSpare.Blocks.back();
    tlsSpare.Blocks.pop_back();
    return P;
  }
  return ::operator new(ASize);
}

void TScriptObj::operator delete(void* P, size_t ASize) {
  if (ASize == sizeof(TScriptObj) && !tlsSpareClosed && tlsSpare.Blocks.size() < TSpareObjects::kMaxSpare) {
    tlsSpare.Blocks.push_back(P);
    return;
  }
  ::operator delete(P);
}

TScriptObj::TScriptObj(TClassSymbol* AClassSym) : ClassSym(AClassSym), OnObjectDestroy(AClassSym->OnObjectDestroy) {
  const auto ACount = size_t(AClassSym->InstanceSize);
  if (!tlsSpareClosed && !tlsSpare.Cells.empty() && ACount <= TSpareObjects::kMaxCells) {
    // Takes over the spare's capacity. It may be smaller than needed, in which case the resize
    // below grows it. The spare is empty, so the resize creates fresh cells and no old value shows
    // through.
    Data.swap(tlsSpare.Cells.back());
    tlsSpare.Cells.pop_back();
  }
  Data.resize(ACount);
  // Covers inherited fields too, whose offsets lie in the same run of cells. Without this, array
  // fields would have no header.
  for (TFieldSymbol* Field : AClassSym->AllFields())
    if (Field->Typ) Field->Typ->InitData(Data, Field->Offset);
}

TScriptObj::~TScriptObj() {
  const size_t ACapacity = Data.capacity();
  // Capacity decides, not size, as that is the memory a spare would hold on to. Beyond 64 cells it
  // is freed normally.
  if (ACapacity == 0 || ACapacity > TSpareObjects::kMaxCells || tlsSpareClosed) return;
  // Releasing the cells may free further objects, which use the spares too.
  Data.clear();
  // Checked again because clearing the cells may have filled the spares in the meantime.
  if (!tlsSpareClosed && tlsSpare.Cells.size() < TSpareObjects::kMaxSpare) tlsSpare.Cells.push_back(std::move(Data));
}

// Ends the object's life for the script while references may still exist; its memory stays until
// it is deleted.
void TScriptObj::Destroy() {
  if (FDestroyed) return;
  // Set before the event, so a handler that calls Destroy again returns at once. The handler still
  // gets the external object, which is released afterwards.
  FDestroyed = true;
  if (OnObjectDestroy) OnObjectDestroy(this, ExternalObject);
  ExternalObject.Reset();
  // Release what the fields hold; references still held to the cells read
  // empty values instead of freed memory.
  for (Variant& ACell : Data) ACell.Clear();
}

}  // namespace vindral
