// The system symbol table every program sees: the base types, TObject,
// Exception, EHostException and the function Param.

#include "script/engine/vsCompiler.h"
#include "script/engine/vsExprsCalls.h"
#include "script/engine/vsFunctions.h"
#include "script/engine/vsProgramInfoAccess.h"

namespace vindral {

namespace {

// TObject.Free: calls the object's (virtual) destructor; nothing for nil.
class TObjectFreeMethod : public TInternalMethod {
 public:
  void Execute(TExternalObject&) override {
    TScriptObj* AObj = TProgramInfoAccess::ScriptObj(*Info);
    if (!AObj) return;
    TProgram* ACaller = TProgramInfoAccess::Caller(*Info);
    // Freeing is common in loops: the destructor is looked up and its call
    // built once; then only the object changes.
    const std::pair<const TProgram*, const TClassSymbol*> AKey{ACaller, AObj->ClassSym};
    auto AFound = ACaller->Root->DestroyCalls.find(AKey);
    if (AFound == ACaller->Root->DestroyCalls.end()) {
      TProgram::THostDestroyCall ANew;
      if (auto* ADestroy = SymCast<TMethodSymbol>(AObj->ClassSym->Members->FindSymbol("Destroy"))) {
        TExprPool& APool = *ACaller->Root->Pool;
        const TScriptPos APos = ACaller->CurrentPos();
        ANew.Object = APool.New<TConstExpr>(ACaller, APos, AObj->ClassSym, Variant(AObj->Id));
        ANew.Call = CreateMethodExpr(APool, ACaller, ADestroy, ANew.Object, TRefKind::Object, true, APos);
        ANew.Call->Initialize();
        // A destructor that does nothing (TObject's own, not overridden)
        // leaves only the object's release to do.
        TMethodSymbol* AResolved = ADestroy->IsVirtual ? AObj->ClassSym->FindVirtualMethod("Destroy") : ADestroy;
        ANew.EmptyDestructor = ADestroy->Kind == fkDestructor && AResolved && AResolved->Kind == fkDestructor &&
                               AResolved->ParamCount() == 0 &&
                               dynamic_cast<TEmptyFunc*>(AResolved->Executable.get()) != nullptr;
      }
      AFound = ACaller->Root->DestroyCalls.emplace(AKey, ANew).first;
    }
    const TProgram::THostDestroyCall& ACall = AFound->second;
    if (!ACall.Call) {
      ACaller->DestroyScriptObj(AObj->Id);
      return;
    }
    const TScriptPos APos = ACaller->CurrentPos();
    TProgram* ARoot = ACaller->Root;
    // The debugger sees the destructor's call, and a call at the depth limit
    // fails as the call would; otherwise the statement hook is all the
    // empty call does before the object goes.
    if (ACall.EmptyDestructor && !ARoot->IsDebugging && ARoot->CallDepth < ARoot->MaxRecursionDepth) {
      ACall.Call->Pos = APos;
      ACaller->DoStep(ACall.Call);
      ACaller->DestroyScriptObj(AObj->Id);
      return;
    }
    ACall.Call->Pos = APos;
    ACall.Object->Pos = APos;
    ACall.Object->Data->Data[size_t(ACall.Object->Offset)].SetInteger(AObj->Id);
    ACall.Call->Execute();
  }
};

class TExceptionCreateMethod : public TInternalMethod {
 public:
  void Execute(TExternalObject&) override { Info->SetValue("Message", Info->GetValue("Msg")); }
};

class THostExceptionCreateMethod : public TInternalMethod {
 public:
  void Execute(TExternalObject&) override {
    Info->SetValue("Message", Info->GetValue("Msg"));
    Info->SetValue("ExceptionClass", Info->GetValue("Cls"));
  }
};

// Param(Index): the run parameter Index (from 0); unassigned outside them.
class TParamFunc : public TInternalFunction {
 public:
  void Execute() override {
    const int AIndex = Info->GetValueAsInteger("Index");
    const auto& AParams = TProgramInfoAccess::Caller(*Info)->Root->Parameters;
    Info->SetResult(AIndex >= 0 && size_t(AIndex) < AParams.size() ? AParams[size_t(AIndex)] : Variant());
  }
};

void DeclareEmptyMethod(TSymbolTable* ATable, TClassSymbol* Cls, TMethodKind AKind, TMethodAttributes AAttributes,
                        const char* AName) {
  TMethodSymbol* Meth = TMethodSymbol::CreateHost(ATable, AKind, AAttributes, AName, {}, "", Cls);
  Meth->Executable = std::make_shared<TEmptyFunc>();
  Cls->AddMethod(Meth);
}

}  // namespace

std::shared_ptr<TSymbolTable> BuildSystemTable() {
  auto ATable = std::make_shared<TSymbolTable>();
  ATable->AddSymbol(new TBaseSymbol("Boolean", btBoolean, Variant(false)));
  ATable->AddSymbol(new TBaseSymbol("DateTime", btDateTime, Variant::DateTime(0)));
  ATable->AddSymbol(new TBaseSymbol("Float", btFloat, Variant(0.0)));
  ATable->AddSymbol(new TBaseSymbol("Integer", btInteger, Variant(0)));
  ATable->AddSymbol(new TBaseSymbol("String", btString, Variant(ScriptString())));
  ATable->AddSymbol(new TBaseSymbol("Variant", btVariant, Variant()));

  auto* AObject = new TClassSymbol("TObject");
  ATable->AddSymbol(AObject);
  DeclareEmptyMethod(ATable.get(), AObject, mkConstructor, 0, "Create");
  DeclareEmptyMethod(ATable.get(), AObject, mkDestructor, maVirtual, "Destroy");
  TInternalMethod::Create<TObjectFreeMethod>(mkProcedure, 0, "Free", {}, "", AObject, ATable.get());

  auto* Exception = new TClassSymbol("Exception");
  Exception->InheritFrom(AObject);
  ATable->AddSymbol(Exception);
  Exception->AddField(new TFieldSymbol("Message", ATable->FindSymbol("String")));
  TInternalMethod::Create<TExceptionCreateMethod>(mkConstructor, 0, "Create", {"Msg", "String"}, "", Exception,
                                                  ATable.get());

  auto* HostException = new TClassSymbol("EHostException");
  HostException->InheritFrom(Exception);
  ATable->AddSymbol(HostException);
  HostException->AddField(new TFieldSymbol("ExceptionClass", ATable->FindSymbol("String")));
  TInternalMethod::Create<THostExceptionCreateMethod>(mkConstructor, 0, "Create", {"Cls", "String", "Msg", "String"},
                                                      "", HostException, ATable.get());

  TInternalFunction::Create<TParamFunc>(ATable.get(), "Param", {"Index", "Integer"}, "Variant");
  return ATable;
}

}  // namespace vindral
