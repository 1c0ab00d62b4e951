// The system symbol table every program sees: the base types, TObject,
// Exception, EHostException and the function Param.

#include "script/engine/vsCompiler.h"
#include "script/engine/vsExprsCalls.h"
#include "script/engine/vsFunctions.h"

namespace vindral {

namespace {

// TObject.Free: calls the object's (virtual) destructor; nothing for nil.
class TObjectFreeMethod : public TInternalMethod {
 public:
  void Execute(TExternalObject&) override {
    TScriptObj* obj = Info->ScriptObj;
    if (!obj) return;
    auto* destroy = dynamic_cast<TMethodSymbol*>(obj->ClassSym->Members->FindSymbol("Destroy"));
    if (!destroy) {
      Info->Caller->DestroyScriptObj(obj->Id);
      return;
    }
    TExprPool pool;
    TFuncExpr* call = CreateFuncExpr(pool, Info->Caller, destroy, obj, nullptr, Info->Caller->CurrentPos());
    call->Initialize();
    call->Execute();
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
    const int index = Info->GetValueAsInteger("Index");
    const auto& params = Info->Caller->Root->Parameters;
    Info->SetResult(index >= 0 && size_t(index) < params.size() ? params[size_t(index)] : Variant());
  }
};

void DeclareEmptyMethod(TSymbolTable* table, TClassSymbol* cls, TMethodKind kind, TMethodAttributes attributes,
                        const char* name) {
  TMethodSymbol* meth = TMethodSymbol::CreateHost(table, kind, attributes, name, {}, "", cls);
  meth->Executable = std::make_shared<TEmptyFunc>();
  cls->AddMethod(meth);
}

}  // namespace

std::shared_ptr<TSymbolTable> BuildSystemTable() {
  auto table = std::make_shared<TSymbolTable>();
  table->AddSymbol(new TBaseSymbol("Boolean", btBoolean, Variant(false)));
  table->AddSymbol(new TBaseSymbol("DateTime", btDateTime, Variant::DateTime(0)));
  table->AddSymbol(new TBaseSymbol("Float", btFloat, Variant(0.0)));
  table->AddSymbol(new TBaseSymbol("Integer", btInteger, Variant(0)));
  table->AddSymbol(new TBaseSymbol("String", btString, Variant(ScriptString())));
  table->AddSymbol(new TBaseSymbol("Variant", btVariant, Variant()));

  auto* object = new TClassSymbol("TObject");
  table->AddSymbol(object);
  DeclareEmptyMethod(table.get(), object, mkConstructor, 0, "Create");
  DeclareEmptyMethod(table.get(), object, mkDestructor, maVirtual, "Destroy");
  TInternalMethod::Create<TObjectFreeMethod>(mkProcedure, 0, "Free", {}, "", object, table.get());

  auto* exception = new TClassSymbol("Exception");
  exception->InheritFrom(object);
  table->AddSymbol(exception);
  exception->AddField(new TFieldSymbol("Message", table->FindSymbol("String")));
  TInternalMethod::Create<TExceptionCreateMethod>(mkConstructor, 0, "Create", {"Msg", "String"}, "", exception,
                                                  table.get());

  auto* hostException = new TClassSymbol("EHostException");
  hostException->InheritFrom(exception);
  table->AddSymbol(hostException);
  hostException->AddField(new TFieldSymbol("ExceptionClass", table->FindSymbol("String")));
  TInternalMethod::Create<THostExceptionCreateMethod>(mkConstructor, 0, "Create", {"Cls", "String", "Msg", "String"},
                                                      "", hostException, table.get());

  TInternalFunction::Create<TParamFunc>(table.get(), "Param", {"Index", "Integer"}, "Variant");
  return table;
}

}  // namespace vindral
