/*
 * Lets host code read, write and call script symbols by name. TProgramInfo finds the symbol and
 * wraps its cells in the info class that TInfo::Create picks for the type; Member, Element,
 * Parameter and Method lead on to further infos. Values without cells of their own go through an
 * IDataMaster, which fills a scratch store before a read and passes it on after a write. Calls are
 * built as temporary expression nodes in RunCall, which copies the result out before the nodes go.
 * One-cell variables, parameters and results take a shorter way straight to the stack cell. An
 * info keeps plain pointers to its TProgramInfo and program, so both must outlive it.
 */
#include "script/engine/vsExprsProgramInfo.h"
#include "script/engine/vsProgramInfoAccess.h"

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsExprs.h"
#include "script/engine/vsExprsArrays.h"
#include "script/engine/vsExprsCalls.h"

namespace vindral {

// Reads and writes a value whose cells are not simply there: an external
// variable through its functions, a property through its accessors.
class IDataMaster {
 public:
  // Read and Write deal with the whole value, from cell 0 of the given data, even when the info
  // using the master covers just one member of it.
  virtual ~IDataMaster() = default;
  virtual std::string Caption() = 0;
  virtual int Size() = 0;
  virtual void Read(TData& AData) = 0;
  virtual void Write(const TData& AData) = 0;
};
using IDataMasterPtr = std::shared_ptr<IDataMaster>;

// Base of the infos: apart from TypeSym, the operations raise here, and a subclass overrides those
// that make sense for its type.
class TInfo : public IInfo {
 public:
  TInfo(TProgramInfo* AProgramInfo, TSymbol* ATypeSym, TRef<TCellStore> AData, int AOffset,
        IDataMasterPtr DataMaster = {});
  IInfoPtr Call() override;
  IInfoPtr Call(const std::vector<Variant>& AParams) override;
  IInfoPtr Element(const std::vector<int>& Indices) override;
  IInfoPtr GetConstructor(const std::string& MethName, TExternalObject ExtObject) override;
  TData Data() override;
  TExternalObject ExternalObject() override;
  IInfoPtr Member(const std::string& AName) override;
  IInfoPtr Method(const std::string& AName) override;
  TScriptObj* Obj() override;
  IInfoPtr Parameter(const std::string& AName) override;
  TSymbol* TypeSym() override { return FTypeSym; }
  Variant Value() override;
  void SetData(const TData& AData) override;
  void SetExternalObject(TExternalObject ExtObject) override;
  void SetValue(const Variant& AValue) override;

  // The info class for a value of type TypeSym.
  static IInfoPtr Create(TProgramInfo* AProgramInfo, TSymbol* ATypeSym, TRef<TCellStore> AData, int AOffset,
                         IDataMasterPtr DataMaster = {});

 protected:
  [[noreturn]] void NotPossible(const char* Operation);
  TProgram* FCaller;
  // The store that holds the value: the stack, a script object, an array object or a scratch
  // store. FOffset is the value's first cell in it.
  TRef<TCellStore> FData;
  int FOffset;
  TProgramInfo* FProgramInfo;
  // Empty when the cells in FData are the value itself rather than a scratch copy.
  IDataMasterPtr FDataMaster;
  TSymbol* FTypeSym;
};

class TInfoData : public TInfo {
 public:
  using TInfo::TInfo;
  TData Data() override;
  Variant Value() override;
  void SetData(const TData& AData) override;
  void SetValue(const Variant& AValue) override;
};

class TInfoClass : public TInfoData {
 public:
  using TInfoData::TInfoData;
  IInfoPtr Method(const std::string& AName) override;
  TScriptObj* Obj() override { return FScriptObj; }
  IInfoPtr GetConstructor(const std::string& MethName, TExternalObject ExtObject) override;
  TExternalObject ExternalObject() override;
  void SetExternalObject(TExternalObject ExtObject) override;

 protected:
  // Not owned. Null for a nil reference and for a class reference, where only operations on the
  // class itself make sense.
  TScriptObj* FScriptObj = nullptr;
};

class TInfoClassObj : public TInfoClass {
 public:
  TInfoClassObj(TProgramInfo* AProgramInfo, TSymbol* ATypeSym, TRef<TCellStore> AData, int AOffset,
                IDataMasterPtr DataMaster = {});
  IInfoPtr Member(const std::string& AName) override;
};

class TInfoClassOf : public TInfoClass {
 public:
  TInfoClassOf(TProgramInfo* AProgramInfo, TSymbol* ATypeSym, TRef<TCellStore> AData, int AOffset,
               IDataMasterPtr DataMaster = {});
};

class TInfoRecord : public TInfoData {
 public:
  using TInfoData::TInfoData;
  IInfoPtr Member(const std::string& AName) override;
};

class TInfoArray : public TInfoData {
 public:
  using TInfoData::TInfoData;
  IInfoPtr Member(const std::string& AName) override;
  IInfoPtr Element(const std::vector<int>& Indices) override;
};

// Holds a copy of a computed value. The writing operations are not overridden, so setting it
// raises.
class TInfoConst : public TInfo {
 public:
  TInfoConst(TProgramInfo* AProgramInfo, TSymbol* ATypeSym, const TData& AData);
  TData Data() override;
  Variant Value() override;
};

// A callable routine or method. Arguments are either filled in through Parameter and passed by
// Call(), or given as one list of one-cell values.
class TInfoFunc : public TInfo {
 public:
  TInfoFunc(TProgramInfo* AProgramInfo, TFuncSymbol* AFuncSym, TScriptObj* AScriptObj, TClassSymbol* AClassSym);
  IInfoPtr Call() override;
  IInfoPtr Call(const std::vector<Variant>& AParams) override;
  IInfoPtr Parameter(const std::string& AName) override;
  TExternalObject ExternalObject() override { return FExternalObject; }
  void SetExternalObject(TExternalObject ExtObject) override { FExternalObject = std::move(ExtObject); }

 private:
  struct TTempParam {
    TParamSymbol* Decl;
    bool IsVarParam;
    // Handed out by Parameter and passed by Call(), so both work on the same cells.
    TRef<TCellStore> Cells;
  };
  void MakeTempParams();
  IInfoPtr DoCall(const std::vector<TRef<TCellStore>>& ArgCells, const std::vector<bool>& ByRef);
  TFuncSymbol* FFuncSym;
  TScriptObj* FScriptObj;
  TClassSymbol* FClassSym;
  TExternalObject FExternalObject;
  std::vector<TTempParam> FTempParams;
  bool FTempParamsMade = false;
};

namespace {

// Looks through type aliases; null when the type is not a class.
TClassSymbol* AsClass(TSymbol* ATyp) {
  return SymCast<TClassSymbol>(UnaliasType(ATyp));
}

// Runs a call of Func with the given argument cells; returns the result
// cells (empty for a procedure) and, for a constructor, the new object's id.
TData RunCall(TProgram* ACaller, TFuncSymbol* AFunc, TScriptObj* AObj, TClassSymbol* Cls,
              const std::vector<TRef<TCellStore>>& AArgs, const std::vector<bool>& ByRef,
              const TExternalObject* ExtObject, int* NewObject) {
  TCurrentExprGuard ACurrent(ACaller);
  // The call's nodes live in this pool and are freed on return, so the result must be copied out
  // before that.
  TExprPool APool;
  TFuncExpr* ACall = CreateFuncExpr(APool, ACaller, AFunc, AObj, Cls);
  if (!ACall) throw EHostError(Format("Function/Method \"%s\" not found", AFunc->Name.c_str()));
  ACurrent.Watch(ACall);
  // The external object matters only to the two kinds of constructor call; for other calls it is
  // ignored.
  if (ExtObject) {
    if (auto* C = dynamic_cast<TConstructorStaticExpr*>(ACall)) C->ExternalObject = *ExtObject;
    if (auto* C = dynamic_cast<TConstructorVirtualExpr*>(ACall)) C->ExternalObject = *ExtObject;
  }
  // ByRef must have an entry for each argument, and there may be no more arguments than the
  // routine has parameters. Each store is wrapped in a constant node, marked writable where a var
  // parameter has to write back.
  for (size_t I = 0; I < AArgs.size(); ++I) {
    TParamSymbol* AParam = AFunc->Param(int(I));
    auto* Arg = APool.New<TConstExpr>(ACaller, TScriptPos::Null(), AParam->Typ, AArgs[I]);
    Arg->IsWritable = ByRef[I];
    ACall->AddArg(Arg);
  }
  ACall->Initialize();
  TData AResult;
  // A constructor yields a single cell with the new object's id: for object 7 the result is one
  // cell holding 7, and NewObject is set to 7 as well.
  if (AFunc->Kind == fkConstructor) {
    Variant AId;
    ACall->Eval(AId);
    if (NewObject) *NewObject = AId.AsInteger();
    AResult.push_back(AId);
  } else if (AFunc->Result && AFunc->Typ) {
    // Locate performs the call and tells where the result lies. The cells are copied to index 0
    // onward, so a result type of size 3 gives a TData of 3 cells whatever R.Index was.
    const TCellRef R = ACall->Locate();
    AResult.resize(size_t(AFunc->Typ->Size));
    AFunc->Typ->CopyData(R.Store->Data, R.Index, AResult, 0);
  } else {
    // A procedure leaves AResult empty.
    ACall->Execute();
  }
  return AResult;
}

class TExternalVarDataMaster : public IDataMaster {
 public:
  TExternalVarDataMaster(TProgram* ACaller, TExternalVarSymbol* Sym) : FCaller(ACaller), FSym(Sym) {}
  std::string Caption() override { return FSym->GetCaption(); }
  int Size() override { return FSym->Typ ? FSym->Typ->Size : 1; }
  void Read(TData& AData) override {
    // Without a read function the cells keep what they held, which for a fresh info is the type's
    // initial value.
    if (!FSym->ReadFunc) return;
    TData AResult = RunCall(FCaller, FSym->ReadFunc, nullptr, nullptr, {}, {}, nullptr, nullptr);
    // Copies no further than the shorter of the two, so a size mismatch cannot run past either
    // end.
    for (size_t I = 0; I < AResult.size() && I < AData.size(); ++I) AData[I] = AResult[I];
  }
  void Write(const TData& AData) override {
    if (!FSym->WriteFunc) return;
    // The write function gets its own copy of the cells as a by-value argument.
    TRef<TCellStore> ACells(new TCellStore());
    ACells->Data = AData;
    RunCall(FCaller, FSym->WriteFunc, nullptr, nullptr, {ACells}, {false}, nullptr, nullptr);
  }

 private:
  TProgram* FCaller;
  TExternalVarSymbol* FSym;
};

class TPropertyDataMaster : public IDataMaster {
 public:
  TPropertyDataMaster(TProgram* ACaller, TScriptObj* AObj, TPropertySymbol* Prop)
      : FCaller(ACaller), FObj(AObj), FProp(Prop) {}
  std::string Caption() override { return FProp->GetCaption(); }
  int Size() override { return FProp->Typ ? FProp->Typ->Size : 1; }
  void Read(TData& AData) override {
    // A property is backed either by a method, which is called on the object, or by a field, whose
    // cells are copied from the object at the field's offset. With neither, AData stays unchanged.
    if (auto* Meth = SymCast<TFuncSymbol>(FProp->ReadSym)) {
      TData AResult = RunCall(FCaller, Meth, FObj.Get(), FObj->ClassSym, {}, {}, nullptr, nullptr);
      for (size_t I = 0; I < AResult.size() && I < AData.size(); ++I) AData[I] = AResult[I];
    } else if (auto* Field = SymCast<TFieldSymbol>(FProp->ReadSym)) {
      Field->Typ->CopyData(FObj->Data, Field->Offset, AData, 0);
    }
  }
  void Write(const TData& AData) override {
    // Mirror of Read: the accessor method gets a copy of the value as its argument, or the field's
    // cells in the object are overwritten directly.
    if (auto* Meth = SymCast<TFuncSymbol>(FProp->WriteSym)) {
      TRef<TCellStore> ACells(new TCellStore());
      ACells->Data = AData;
      RunCall(FCaller, Meth, FObj.Get(), FObj->ClassSym, {ACells}, {false}, nullptr, nullptr);
    } else if (auto* Field = SymCast<TFieldSymbol>(FProp->WriteSym)) {
      Field->Typ->CopyData(AData, 0, FObj->Data, Field->Offset);
    }
  }

 private:
  TProgram* FCaller;
  // Counted reference: the object's memory stays valid as long as an info for the property exists.
  TRef<TScriptObj> FObj;
  TPropertySymbol* FProp;
};

}  // namespace

// ---- TInfo ----

TInfo::TInfo(TProgramInfo* AProgramInfo, TSymbol* ATypeSym, TRef<TCellStore> AData, int AOffset,
             IDataMasterPtr DataMaster)
    : FCaller(TProgramInfoAccess::Caller(*AProgramInfo)),
      FData(std::move(AData)),
      FOffset(AOffset),
      FProgramInfo(AProgramInfo),
      FDataMaster(std::move(DataMaster)),
      FTypeSym(ATypeSym) {}

IInfoPtr TInfo::Create(TProgramInfo* AProgramInfo, TSymbol* ATypeSym, TRef<TCellStore> AData, int AOffset,
                       IDataMasterPtr DataMaster) {
  // Aliases are removed first, so the infos see the real type and may rely on it, as
  // TInfoRecord::Member does with its static cast. A type that matches none of the tests is
  // treated as plain data.
  TSymbol* ATyp = UnaliasType(ATypeSym);
  if (SymCast<TBaseSymbol>(ATyp)) return std::make_shared<TInfoData>(AProgramInfo, ATyp, AData, AOffset, DataMaster);
  if (SymCast<TRecordSymbol>(ATyp))
    return std::make_shared<TInfoRecord>(AProgramInfo, ATyp, AData, AOffset, DataMaster);
  if (SymCast<TCustomArraySymbol>(ATyp))
    return std::make_shared<TInfoArray>(AProgramInfo, ATyp, AData, AOffset, DataMaster);
  if (SymCast<TClassSymbol>(ATyp))
    return std::make_shared<TInfoClassObj>(AProgramInfo, ATyp, AData, AOffset, DataMaster);
  if (SymCast<TClassOfSymbol>(ATyp))
    return std::make_shared<TInfoClassOf>(AProgramInfo, ATyp, AData, AOffset, DataMaster);
  return std::make_shared<TInfoData>(AProgramInfo, ATyp, AData, AOffset, DataMaster);
}

// Never returns, which is why the operations below need no return value.
void TInfo::NotPossible(const char* Operation) {
  throw EHostError(Format("Operation \"IInfo.%s\" not possible on a symbol of type \"%s\"!", Operation,
                          TypeCaption(FTypeSym).c_str()));
}

IInfoPtr TInfo::Call() {
  NotPossible("Call");
}
IInfoPtr TInfo::Call(const std::vector<Variant>&) {
  NotPossible("Call");
}
IInfoPtr TInfo::Element(const std::vector<int>&) {
  NotPossible("Element");
}
IInfoPtr TInfo::GetConstructor(const std::string&, TExternalObject) {
  NotPossible("GetConstructor");
}
TData TInfo::Data() {
  NotPossible("Data");
}
TExternalObject TInfo::ExternalObject() {
  NotPossible("ExternalObject");
}
IInfoPtr TInfo::Member(const std::string&) {
  NotPossible("Member");
}
IInfoPtr TInfo::Method(const std::string&) {
  NotPossible("Method");
}
TScriptObj* TInfo::Obj() {
  NotPossible("Obj");
}
IInfoPtr TInfo::Parameter(const std::string&) {
  NotPossible("Parameter");
}
Variant TInfo::Value() {
  NotPossible("Value");
}
void TInfo::SetData(const TData&) {
  NotPossible("Data");
}
void TInfo::SetExternalObject(TExternalObject) {
  NotPossible("ExternalObject");
}
void TInfo::SetValue(const Variant&) {
  NotPossible("Value");
}

// ---- values ----

Variant TInfoData::Value() {
  // With a data master the cells are only a scratch copy, so they are fetched again for each read.
  if (FDataMaster) FDataMaster->Read(FData->Data);
  const int ASize = FTypeSym ? FTypeSym->Size : 1;
  // A Variant carries one cell. A missing type counts as one cell; anything larger has to go
  // through Data.
  if (ASize != 1)
    throw EHostError(Format("To read a value of complex type \"%s\" use .Data!", TypeCaption(FTypeSym).c_str()));
  return FData->Data[size_t(FOffset)];
}

void TInfoData::SetValue(const Variant& AValue) {
  const int ASize = FTypeSym ? FTypeSym->Size : 1;
  if (ASize != 1) throw EHostError(Format("To write values of type \"%s\" use .Data!", TypeCaption(FTypeSym).c_str()));
  Variant& ACell = FData->Data[size_t(FOffset)];
  ACell = AValue;
  const int AId = BaseTypeId(FTypeSym);
  // Simple base types convert the value to the variable's own kind; other types store it as given.
  // The same rule stands in TInfoFunc::Call, TProgramInfo::SetValue and TProgramInfo::SetResult,
  // and the four should stay alike.
  if (AId >= btInteger && AId <= btDateTime) ACell.CoerceToBaseType(AId);
  // The master gets the whole store, not just the cell that was set.
  if (FDataMaster) FDataMaster->Write(FData->Data);
}

TData TInfoData::Data() {
  if (FDataMaster) FDataMaster->Read(FData->Data);
  const int ASize = FTypeSym ? FTypeSym->Size : 1;
  // The copy starts at cell 0 whatever FOffset is, and later changes to the variable do not show
  // in it.
  TData Copy(size_t(std::max(0, ASize)));
  if (FTypeSym) FTypeSym->CopyData(FData->Data, FOffset, Copy, 0);
  return Copy;
}

void TInfoData::SetData(const TData& AData) {
  const int ASize = FTypeSym ? FTypeSym->Size : 1;
  // The size must match exactly; neither padding nor truncation takes place.
  if (int(AData.size()) != ASize)
    throw EHostError(Format("Input data of invalid size: %d instead of %d", int(AData.size()), ASize));
  if (FTypeSym) FTypeSym->CopyData(AData, 0, FData->Data, FOffset);
  if (FDataMaster) {
    // An accessor takes the whole value, but a member's info shares the master of its record.
    // Setting Data on a one-cell member of a three-cell record property compares 3 with 1 and is
    // refused.
    if (FDataMaster->Size() != ASize) {
      // An engine error: listed like every other, so the run ends with its text.
      const std::string AMessage = Format("Use the .Data property of the type \"%s\" instead of \"%s\"",
                                          FDataMaster->Caption().c_str(), TypeCaption(FTypeSym).c_str());
      // RuntimeError does not return; the throw after it serves infos made without a running
      // program.
      if (FCaller) FCaller->RuntimeError(FCaller->CurrentPos(), AMessage);
      throw EScriptError(AMessage);
    }
    FDataMaster->Write(FData->Data);
  }
}

// ---- classes ----

IInfoPtr TInfoClass::Method(const std::string& AName) {
  TClassSymbol* Cls = AsClass(FTypeSym);
  if (!Cls)
    throw EHostError(
        Format("\"%s\" is not a class and has no method \"%s\"", TypeCaption(FTypeSym).c_str(), AName.c_str()));
  // The method is searched in the declared class, with the ancestors' members included.
  auto* Meth = SymCast<TMethodSymbol>(Cls->Members->FindSymbol(AName));
  if (!Meth) throw EHostError(Format("Method \"%s\" not found in class \"%s\"", AName.c_str(), Cls->Name.c_str()));
  // With an object at hand the call gets the object's actual class, which may be a descendant of
  // the declared one; without an object it gets the class itself.
  return std::make_shared<TInfoFunc>(FProgramInfo, Meth, FScriptObj, FScriptObj ? FScriptObj->ClassSym : Cls);
}

IInfoPtr TInfoClass::GetConstructor(const std::string& MethName, TExternalObject ExtObject) {
  // The external object is only remembered here. DoCall passes it to RunCall, which attaches it to
  // the constructor call.
  IInfoPtr Meth = Method(MethName);
  Meth->SetExternalObject(std::move(ExtObject));
  return Meth;
}

TExternalObject TInfoClass::ExternalObject() {
  return FScriptObj ? FScriptObj->ExternalObject : TExternalObject();
}

void TInfoClass::SetExternalObject(TExternalObject ExtObject) {
  if (!FScriptObj) throw EHostError("Invalid object reference");
  FScriptObj->ExternalObject = std::move(ExtObject);
}

TInfoClassObj::TInfoClassObj(TProgramInfo* AProgramInfo, TSymbol* ATypeSym, TRef<TCellStore> AData, int AOffset,
                             IDataMasterPtr DataMaster)
    : TInfoClass(AProgramInfo, ATypeSym, AData, AOffset, DataMaster) {
  // The cell holds an object id, so a property must be read before the id can be looked up. The
  // lookup is done once: setting a new value later changes the cell but not FScriptObj.
  if (FDataMaster) FDataMaster->Read(FData->Data);
  FScriptObj = FCaller ? FCaller->GetScriptObj(FData->Data[size_t(FOffset)].AsInteger()) : nullptr;
}

IInfoPtr TInfoClassObj::Member(const std::string& AName) {
  // Raised for nil as well as for a class named directly in GetVars, since both have no fields to
  // reach.
  if (!FScriptObj) throw EHostError("Invalid object reference");
  // Fields of ancestors belong to the object as well.
  TSymbol* AMember = FScriptObj->ClassSym->Members->FindSymbol(AName);
  // The info works on the object's own cells, so a write takes effect at once and needs no master.
  if (auto* Field = SymCast<TFieldSymbol>(AMember))
    return TInfo::Create(FProgramInfo, Field->Typ, TRef<TCellStore>(FScriptObj), Field->Offset);
  if (auto* Prop = SymCast<TPropertySymbol>(AMember)) {
    // A property gets scratch cells, at least one even without a type, and a master that runs its
    // accessors.
    TRef<TCellStore> ACells(new TCellStore(size_t(std::max(1, Prop->Typ ? Prop->Typ->Size : 1))));
    if (Prop->Typ) Prop->Typ->InitData(ACells->Data, 0);
    return TInfo::Create(FProgramInfo, Prop->Typ, ACells, 0,
                         std::make_shared<TPropertyDataMaster>(FCaller, FScriptObj, Prop));
  }
  throw EHostError(Format("\"%s\" isn't a member of class \"%s\"", AName.c_str(), FScriptObj->ClassSym->Name.c_str()));
}

TInfoClassOf::TInfoClassOf(TProgramInfo* AProgramInfo, TSymbol* ATypeSym, TRef<TCellStore> AData, int AOffset,
                           IDataMasterPtr DataMaster)
    : TInfoClass(AProgramInfo, ATypeSym, AData, AOffset, DataMaster) {
  // The cell of a class reference holds the class name as text. FTypeSym is replaced by the class
  // found, so Method and TypeSym work on the class itself; an unknown name falls back to the class
  // the reference type was declared with.
  const std::string AName = FData->Data[size_t(FOffset)].ToAnsi();
  // Without a running program the name is looked up in the info's own table.
  TSymbolTable* ATable = FCaller ? FCaller->Table : TProgramInfoAccess::Table(*AProgramInfo);
  if (TClassSymbol* Cls = AsClass(ATable->FindSymbol(AName)))
    FTypeSym = Cls;
  else if (auto* ARef = SymCast<TClassOfSymbol>(ATypeSym))
    FTypeSym = ARef->Class();
}

IInfoPtr TInfoRecord::Member(const std::string& AName) {
  auto* ARec = static_cast<TRecordSymbol*>(FTypeSym);
  // A record has no ancestors, so only its own members are searched.
  auto* AMember = SymCast<TMemberSymbol>(ARec->Members->FindLocal(AName));
  if (!AMember)
    throw EHostError(Format("No member \"%s\" found in record \"%s\"", AName.c_str(), ARec->GetCaption().c_str()));
  // The member shares the record's store: a record at cell 10 with a member at offset 2 gives cell
  // 12. The master goes along so that a write to the member still reaches the accessor.
  return TInfo::Create(FProgramInfo, AMember->Typ, FData, FOffset + AMember->Offset, FDataMaster);
}

IInfoPtr TInfoArray::Member(const std::string& AName) {
  if (FDataMaster) FDataMaster->Read(FData->Data);
  int Low = 0, High = -1;
  // A static array takes its bounds from its type. Any other takes them from the array object in
  // its cell, where no array at all leaves High at -1 and the length at 0.
  if (auto* Sa = SymCast<TArraySymbol>(FTypeSym)) {
    Low = Sa->LowBound;
    High = Sa->HighBound;
  } else {
    TArrayObject* Arr = CellArray(FData->Data[size_t(FOffset)]);
    High = (Arr ? Arr->Count() : 0) - 1;
  }
  int AValue;
  // For bounds 3 to 7 the length is 7 - 3 + 1 = 5, and the empty range 0 to -1 gives 0.
  if (SameText(AName, "length"))
    AValue = High - Low + 1;
  else if (SameText(AName, "low"))
    AValue = Low;
  else if (SameText(AName, "high"))
    AValue = High;
  else
    throw EHostError(Format("\"%s\" isn't a member of class \"%s\"", AName.c_str(), TypeCaption(FTypeSym).c_str()));
  // Returned as a constant, so the length cannot be changed by setting this info.
  return std::make_shared<TInfoConst>(FProgramInfo, FCaller ? FCaller->TypInteger : nullptr, TData{Variant(AValue)});
}

IInfoPtr TInfoArray::Element(const std::vector<int>& Indices) {
  if (FDataMaster) FDataMaster->Read(FData->Data);
  TSymbol* ATyp = FTypeSym;
  TRef<TCellStore> AStore = FData;
  int At = FOffset;
  // Takes one index per dimension, and each round moves AStore, At and ATyp to the chosen element.
  // An empty list returns an info for the array itself.
  for (size_t I = 0; I < Indices.size(); ++I) {
    auto* ArrType = SymCast<TCustomArraySymbol>(UnaliasType(ATyp));
    if (!ArrType || !ArrType->Typ) throw EHostError(Format("\"%s\" is not an array!", TypeCaption(ATyp).c_str()));
    const int V = Indices[I];
    const int AElementSize = ArrType->Typ->Size;
    if (auto* Sa = SymCast<TArraySymbol>(ArrType)) {
      // The number in the bound errors is the position in Indices, counted from 0, not the index
      // value.
      if (V < Sa->LowBound) throw EHostError(Format("Lower bound exceeded! Index %d", int(I)));
      // Computed in 64 bits because the difference can exceed an int: index 2147483647 with lower
      // bound -5 gives 2147483652.
      if (int64_t(V) - Sa->LowBound >= Sa->ElementCount())
        throw EHostError(Format("Upper bound exceeded! Index %d", int(I)));
      // The elements lie in the same store, starting 3 cells after the array's first cell. With
      // the array at cell 10, lower bound 1 and elements of 2 cells, index 4 is at 10 + 3 + 3 * 2
      // = 19.
      At += 3 + (V - Sa->LowBound) * AElementSize;
    } else {
      // Here the cell only refers to an array object with a store of its own, so the walk
      // continues there and the offset starts again from 0.
      TArrayObject* Arr = CellArray(AStore->Data[size_t(At)]);
      if (V < 0) throw EHostError(Format("Lower bound exceeded! Index %d", int(I)));
      if (!Arr || V >= Arr->Count()) throw EHostError(Format("Upper bound exceeded! Index %d", int(I)));
      // The offset is computed with the type's element size, so an array laid out with another
      // size would give the wrong cells.
      if (Arr->ElementSize != AElementSize) throw EHostError("Invalid array reference");
      AStore = TRef<TCellStore>(Arr);
      At = V * AElementSize;
    }
    ATyp = ArrType->Typ;
  }
  // Once the walk has entered an array object, the element is written there directly and the
  // accessor is not involved. An element still inside the original store keeps the master.
  return TInfo::Create(FProgramInfo, ATyp, AStore, At, AStore == FData ? FDataMaster : IDataMasterPtr());
}

TInfoConst::TInfoConst(TProgramInfo* AProgramInfo, TSymbol* ATypeSym, const TData& AData)
    : TInfo(AProgramInfo, ATypeSym, TRef<TCellStore>(new TCellStore()), 0) {
  FData->Data = AData;
  // Value reads cell 0, so there must be at least one.
  if (FData->Data.empty()) FData->Data.resize(1);
}

TData TInfoConst::Data() {
  return FData->Data;
}
Variant TInfoConst::Value() {
  return FData->Data[0];
}

// ---- calls ----

TInfoFunc::TInfoFunc(TProgramInfo* AProgramInfo, TFuncSymbol* AFuncSym, TScriptObj* AScriptObj, TClassSymbol* AClassSym)
    : TInfo(AProgramInfo, AFuncSym, TRef<TCellStore>(new TCellStore(1)), 0),
      FFuncSym(AFuncSym),
      FScriptObj(AScriptObj),
      FClassSym(AClassSym) {}

void TInfoFunc::MakeTempParams() {
  // The cells are made once and used by every later Call(), so arguments the host has set stay in
  // force until it changes them.
  if (FTempParamsMade) return;
  FTempParamsMade = true;
  for (int I = 0; I < FFuncSym->ParamCount(); ++I) {
    TParamSymbol* P = FFuncSym->Param(I);
    TTempParam T{P, SymCast<TVarParamSymbol>(P) != nullptr,
                 TRef<TCellStore>(new TCellStore(size_t(std::max(1, P->Typ ? P->Typ->Size : 1))))};
    // A parameter the host never sets is passed with its type's initial value.
    if (P->Typ) P->Typ->InitData(T.Cells->Data, 0);
    FTempParams.push_back(std::move(T));
  }
}

IInfoPtr TInfoFunc::Parameter(const std::string& AName) {
  MakeTempParams();
  // The returned info shares the argument's store: the host sets the value before Call(), and can
  // read through the same info what a var parameter received.
  for (const TTempParam& T : FTempParams)
    if (SameText(T.Decl->Name, AName)) return TInfo::Create(FProgramInfo, T.Decl->Typ, T.Cells, 0);
  throw EHostError(
      Format("No parameter \"%s\" found in function \"%s\"", AName.c_str(), FFuncSym->GetCaption().c_str()));
}

IInfoPtr TInfoFunc::DoCall(const std::vector<TRef<TCellStore>>& ArgCells, const std::vector<bool>& ByRef) {
  int NewObject = 0;
  const bool HasExternal = bool(FExternalObject);
  TData AResult = RunCall(FCaller, FFuncSym, FScriptObj, FClassSym, ArgCells, ByRef,
                          HasExternal ? &FExternalObject : nullptr, &NewObject);
  if (FFuncSym->Kind == fkConstructor) {
    TClassSymbol* Cls = FClassSym;
    // The class is taken from the object that was made, which may differ from the class the
    // constructor was looked up in. The declared class serves if the object is no longer in the
    // table.
    if (TScriptObj* AObj = FCaller->GetScriptObj(NewObject)) Cls = AObj->ClassSym;
    TRef<TCellStore> ACells(new TCellStore());
    ACells->Data = std::move(AResult);
    return TInfo::Create(FProgramInfo, Cls, ACells, 0);
  }
  // A procedure has no result, so callers must expect a null info.
  if (!FFuncSym->Result || !FFuncSym->Typ) return nullptr;
  TRef<TCellStore> ACells(new TCellStore());
  ACells->Data = std::move(AResult);
  return TInfo::Create(FProgramInfo, FFuncSym->Typ, ACells, 0);
}

IInfoPtr TInfoFunc::Call() {
  MakeTempParams();
  std::vector<TRef<TCellStore>> ACells;
  std::vector<bool> ByRef;
  // Here, unlike in the call with a value list, var parameters are marked writable.
  for (const TTempParam& T : FTempParams) {
    ACells.push_back(T.Cells);
    ByRef.push_back(T.IsVarParam);
  }
  return DoCall(ACells, ByRef);
}

IInfoPtr TInfoFunc::Call(const std::vector<Variant>& AParams) {
  const int Declared = FFuncSym->ParamCount();
  // The count must match exactly; no parameter can be left out.
  if (int(AParams.size()) != Declared)
    throw EHostError(Format("Invalid number of parameters (%d instead of %d) to call function %s", int(AParams.size()),
                            Declared, FFuncSym->GetCaption().c_str()));
  std::vector<TRef<TCellStore>> ACells;
  std::vector<bool> ByRef;
  for (int I = 0; I < Declared; ++I) {
    TParamSymbol* P = FFuncSym->Param(I);
    // A list entry is a Variant and fills one cell, so records and other larger types have to be
    // set through Parameter.
    if (P->Typ && P->Typ->Size > 1)
      throw EHostError(Format("Use 'Parameter' property to set paramter \"%s\" of Function \"%s\"", P->Name.c_str(),
                              FFuncSym->GetCaption().c_str()));
    // Each argument gets a fresh cell and is passed as not writable, var parameters included.
    TRef<TCellStore> C(new TCellStore(1));
    C->Data[0] = AParams[size_t(I)];
    const int AId = BaseTypeId(P->Typ);
    if (AId >= btInteger && AId <= btDateTime) C->Data[0].CoerceToBaseType(AId);
    ACells.push_back(C);
    ByRef.push_back(false);
  }
  return DoCall(ACells, ByRef);
}

// ---- TProgramInfo ----

TCellRef TProgramInfoAccess::LocateData(TProgramInfo& I, TDataSymbol* Sym) {
  // Finds the cell of a variable as seen from the routine this info stands for. Its own level uses
  // the current base pointer, and an enclosing routine's variable uses the base pointer kept for
  // that level.
  TStack* AStack = I.Caller->Stack;
  int ABase;
  if (Sym->Level == 0)
    ABase = 0;  // globals always start at cell 0
  else if (Sym->Level == I.Level)
    ABase = AStack->BasePointer;
  else
    ABase = AStack->GetBasePointer(Sym->Level);
  // With a base of 40 and a StackAddr of 2 the variable is in cell 42.
  const int ACell = ABase + Sym->StackAddr;
  if (SymCast<TVarParamSymbol>(Sym)) {
    // The cell of a var parameter normally holds a reference to the caller's variable, which is
    // followed so that reads and writes reach that variable. If it holds no reference, the cell
    // itself is used.
    const Variant& ARef = AStack->Data[size_t(ACell)];
    if (ARef.Kind() == TVarKind::Ref) return {ARef.RefStore(), ARef.RefIndex()};
  }
  return {AStack, ACell};
}

// Host functions ask for the same few names on every call, and their
// infos are often made per call: the symbols last found, per thread, valid
// while no symbol table changed (a freed table counts as a change).
namespace {
// One remembered lookup. An unused slot has a null Table, which cannot match the table being
// searched.
struct TNameHit {
  std::string Name;
  TSymbol* Sym = nullptr;
  const TSymbolTable* Table = nullptr;
  uint64_t Generation = 0;
};
// A table per thread needs no lock; the shared generation number tells each thread when its
// entries are out of date.
thread_local TNameHit tNameHits[64];
}  // namespace

TSymbol* TProgramInfoAccess::FindName(TProgramInfo& I, const std::string& AName) {
  const uint64_t AGeneration = gSymbolGeneration.load(std::memory_order_acquire);
  // The slot mixes the table's address with the name's length and its first and last characters.
  // For "Value" the name's part is 155 ^ 86 ^ 808 = 997, whose low six bits are 37 and are then
  // mixed with those of the address.
  size_t ASlot = (reinterpret_cast<uintptr_t>(I.Table) >> 4) ^ (AName.size() * 31);
  if (!AName.empty()) ASlot ^= size_t(uint8_t(AName[0])) ^ (size_t(uint8_t(AName.back())) << 3);
  TNameHit& AHit = tNameHits[ASlot % std::size(tNameHits)];
  // Different names may share a slot, so the generation, table and full name are compared before
  // the symbol is used. A clash costs only a new lookup, as the later name replaces the earlier.
  if (AHit.Generation == AGeneration && AHit.Table == I.Table && AHit.Name == AName) return AHit.Sym;
  TSymbol* Sym = I.Table->FindSymbol(AName);
  // Only hits are kept: a name not found raises, which is no loop's path.
  if (Sym && gSymbolGeneration.load(std::memory_order_acquire) == AGeneration) {
    AHit.Name = AName;
    AHit.Sym = Sym;
    AHit.Table = I.Table;
    AHit.Generation = AGeneration;
  }
  return Sym;
}

IInfoPtr TProgramInfo::GetVars(const std::string& AName) {
  TSymbol* Sym = TProgramInfoAccess::FindName(*this, AName);
  if (!Sym) throw EHostError(Format("Variable \"%s\" not found", AName.c_str()));
  if (auto* AData = SymCast<TDataSymbol>(Sym)) {
    // The info works on the variable's live cells, so changes made by host and script are seen by
    // both.
    const TCellRef R = TProgramInfoAccess::LocateData(*this, AData);
    return TInfo::Create(this, AData->Typ, TRef<TCellStore>(R.Store), R.Index);
  }
  if (auto* C = SymCast<TConstSymbol>(Sym)) return TInfo::Create(this, C->Typ, C->Data, 0);
  if (auto* Field = SymCast<TFieldSymbol>(Sym)) {
    // A field name can be found in a method's scope, but it has cells only when there is an object
    // to hold them.
    if (!ScriptObj) throw EHostError("Invalid object reference");
    return TInfo::Create(this, Field->Typ, TRef<TCellStore>(ScriptObj), Field->Offset);
  }
  if (auto* Ext = SymCast<TExternalVarSymbol>(Sym)) {
    // An external variable is reached through its functions alone; these scratch cells carry the
    // value to and from them.
    TRef<TCellStore> ACells(new TCellStore(size_t(std::max(1, Ext->Typ ? Ext->Typ->Size : 1))));
    if (Ext->Typ) Ext->Typ->InitData(ACells->Data, 0);
    return TInfo::Create(this, Ext->Typ, ACells, 0, std::make_shared<TExternalVarDataMaster>(Caller, Ext));
  }
  if (Sym->IsType()) {
    if (TClassSymbol* Cls = AsClass(Sym)) {
      TRef<TCellStore> ACells(new TCellStore(1));
      // A class name yields an info with object id 0, that is, without an object. Method and
      // GetConstructor work on it, while Member raises.
      ACells->Data[0].SetInteger(0);
      return std::make_shared<TInfoClassObj>(this, Cls, ACells, 0);
    }
  }
  throw EHostError(
      Format(".Vars[] can't handle this symbol: \"%s\". Use .Func[] or .Method[] instead", Sym->GetCaption().c_str()));
}

IInfoPtr TProgramInfo::GetFunc(const std::string& AName) {
  TSymbol* Sym = TProgramInfoAccess::FindName(*this, AName);
  if (!Sym) throw EHostError(Format("Function/Method \"%s\" not found", AName.c_str()));
  auto* AFunc = SymCast<TFuncSymbol>(Sym);
  if (!AFunc)
    throw EHostError(
        Format(".Func[] can't handle this symbol: \"%s\". Use .Vars[] instead", Sym->GetCaption().c_str()));
  // The current object goes along, so a method found by its bare name runs on the object the host
  // function was called for.
  return std::make_shared<TInfoFunc>(this, AFunc, ScriptObj, ScriptObj ? ScriptObj->ClassSym : nullptr);
}

Variant TProgramInfo::GetValue(const std::string& AName) {
  // The common case, a one-cell variable or parameter, is read in place.
  if (auto* AData = SymCast<TDataSymbol>(TProgramInfoAccess::FindName(*this, AName));
      AData && AData->Typ && AData->Typ->Size == 1 && !SymCast<TCustomArraySymbol>(AData->Typ))
    return TProgramInfoAccess::LocateData(*this, AData).Cell();
  return GetVars(AName)->Value();
}

void TProgramInfo::SetValue(const std::string& AName, const Variant& AValue) {
  // Shortcut for one-cell variables, without building an info. It must convert the value just as
  // TInfoData::SetValue does, or the two ways would store different kinds.
  if (auto* AData = SymCast<TDataSymbol>(TProgramInfoAccess::FindName(*this, AName));
      AData && AData->Typ && AData->Typ->Size == 1) {
    Variant& ACell = TProgramInfoAccess::LocateData(*this, AData).Cell();
    ACell = AValue;
    const int AId = BaseTypeId(AData->Typ);
    if (AId >= btInteger && AId <= btDateTime) ACell.CoerceToBaseType(AId);
    return;
  }
  GetVars(AName)->SetValue(AValue);
}

// The routine's own result symbol: a host function sets its result on every
// call, and the name lookup would only find this symbol again.
namespace {
// The cell of a one-cell symbol of the running host routine's own frame, as
// LocateData finds it, for the accessors called on every host call.
inline Variant& OwnFrameCell(TProgramInfo& I, TProgram* ACaller, int ALevel, TDataSymbol* Sym) {
  // Globals are left out because they count from cell 0 and not from the base pointer. Var
  // parameters are left out because LocateData has to follow their reference.
  if (Sym->Level == ALevel && ALevel != 0 && !SymCast<TVarParamSymbol>(Sym)) {
    TStack* AStack = ACaller->Stack;
    return AStack->Cells[AStack->BasePointer + Sym->StackAddr];
  }
  return TProgramInfoAccess::LocateData(I, Sym).Cell();
}
}  // namespace

void TProgramInfo::SetResult(const Variant& AValue) {
  // The result symbol is used directly only while Table is the routine's own parameter table. In
  // other cases, or for a result that is not one cell, the name "Result" is looked up as usual.
  TDataSymbol* AData = FuncSym && Table == FuncSym->Params.get() ? FuncSym->Result : nullptr;
  if (!AData || !AData->Typ || AData->Typ->Size != 1) return SetValue("Result", AValue);
  Variant& ACell = OwnFrameCell(*this, Caller, Level, AData);
  const int AId = BaseTypeId(AData->Typ);
  // An integer stored into an integer result needs no conversion, so the general copy and coercion
  // are skipped.
  if (AId == btInteger && AValue.Kind() == TVarKind::Integer) {
    ACell.SetInteger(AValue.IntegerValue());
    return;
  }
  ACell = AValue;
  if (AId >= btInteger && AId <= btDateTime) ACell.CoerceToBaseType(AId);
}

Variant TProgramInfo::ParamValue(int AIndex) {
  // Indexes start at 0: a routine with two parameters accepts 0 and 1. Only an info standing in
  // the routine's own parameter table can answer.
  if (!FuncSym || Table != FuncSym->Params.get() || AIndex < 0 || AIndex >= FuncSym->ParamCount())
    throw EHostError(Format("Parameter %d not found", AIndex));
  TParamSymbol* AParam = FuncSym->Param(AIndex);
  if (AParam->Typ && AParam->Typ->Size == 1 && !SymCast<TCustomArraySymbol>(AParam->Typ))
    return OwnFrameCell(*this, Caller, Level, AParam);
  // Arrays and values of more than one cell go the long way, where a value too large for a Variant
  // raises.
  return GetValue(AParam->Name);
}

TData TProgramInfo::GetData(const std::string& AName) {
  return GetVars(AName)->Data();
}
void TProgramInfo::SetData(const std::string& AName, const TData& AData) {
  GetVars(AName)->SetData(AData);
}

TScriptObj* TProgramInfoAccess::GetValueAsObject(TProgramInfo& I, const std::string& AName) {
  // An object variable holds an id; nil is id 0, for which the result is null.
  return I.Caller->GetScriptObj(I.GetValue(AName).AsInteger());
}

const TExternalObject* TProgramInfo::ExternalObjectArg(const std::string& AName) {
  TScriptObj* AObj = TProgramInfoAccess::GetValueAsObject(*this, AName);
  // Points into the script object, so it must not be kept beyond the object's life. Null for nil.
  return AObj ? &AObj->ExternalObject : nullptr;
}

IInfoPtr TProgramInfo::ScriptFunction(const std::string& AName) {
  // From the global scope, as a call in the main block would find it: a
  // handler's own table knows only its parameters.
  TSymbol* Sym = Caller ? Caller->RootTable->FindSymbol(AName) : nullptr;
  if (!Sym) throw EHostError(Format("Function/Method \"%s\" not found", AName.c_str()));
  auto* AFunc = SymCast<TFuncSymbol>(Sym);
  if (!AFunc)
    throw EHostError(
        Format(".Func[] can't handle this symbol: \"%s\". Use .Vars[] instead", Sym->GetCaption().c_str()));
  // Called as a plain routine, without an object or a class.
  return std::make_shared<TInfoFunc>(this, AFunc, nullptr, nullptr);
}

Variant TProgramInfo::CallFunction(const std::string& AName, const std::vector<Variant>& AArgs) {
  IInfoPtr AResult = ScriptFunction(AName)->Call(AArgs);
  // A procedure returns no info and gives an empty Variant. A result of more than one cell raises
  // in Value.
  return AResult ? AResult->Value() : Variant();
}

std::shared_ptr<void>& TProgramInfo::HostSlot(const void* AKey) {
  if (!Caller) throw EHostError("No program is running");
  // Asking for an unknown key creates an empty slot, which the host can fill through the
  // reference. The slots belong to the root, so all routines of a run share them, and EndProgram
  // empties them.
  return Caller->Root->HostSlots[AKey];
}

void TProgramInfo::ArgError(const std::string& AParamName, const std::string& AText) {
  // The routine's name is added when this info belongs to one.
  if (FuncSym)
    throw EHostError(
        Format("Invalid argument \"%s\" to %s: %s", AParamName.c_str(), FuncSym->Name.c_str(), AText.c_str()));
  throw EHostError(Format("Invalid argument \"%s\": %s", AParamName.c_str(), AText.c_str()));
}

std::vector<Variant> TProgramInfo::GetValueAsArray(const std::string& AName) {
  IInfoPtr AInfo = GetVars(AName);
  std::vector<Variant> AOut;
  const int ACount = AInfo->Member("length")->Value().AsInteger();
  const int Low = AInfo->Member("low")->Value().AsInteger();
  // Indexes run from the array's lower bound: for bounds 3 to 7 the elements 3, 4, 5, 6 and 7 go
  // to positions 0 to 4. Elements of more than one cell raise in Value.
  for (int I = 0; I < ACount; ++I) AOut.push_back(AInfo->Element({Low + I})->Value());
  return AOut;
}

void TProgramInfo::SetValueAsArray(const std::string& AName, const std::vector<Variant>& Elements) {
  // Builds a new array object with one cell per element, so other variables that refer to the old
  // array keep it unchanged. The elements are stored as given, without conversion.
  TRef<TArrayObject> Arr(new TArrayObject(1, int(Elements.size())));
  for (size_t I = 0; I < Elements.size(); ++I) Arr->Data[I] = Elements[I];
  // The variable must be of one cell, as it receives a reference to the array; TInfoData::SetValue
  // raises for larger ones. Arr holds the array until the cell refers to it.
  GetVars(AName)->SetValue(Variant::Array(Arr.Get()));
}

}  // namespace vindral

namespace vindral {

const TExternalObject* TProgramInfo::SelfExternalObject() const {
  // Null when the host function was not called on an object.
  return ScriptObj ? &ScriptObj->ExternalObject : nullptr;
}

}  // namespace vindral
