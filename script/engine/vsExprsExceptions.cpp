#include "script/engine/vsExprsExceptions.h"

#include "script/engine/vsExprsProgram.h"
#include "script/engine/vsExprsProgramInfo.h"

namespace vindral {

TScriptObj* TExpr::CreateHostExceptionObj(const std::string& className, const std::string& message) {
  TClassSymbol* cls = Prog->Root->TypHostException;
  if (!cls) return nullptr;
  TProgramInfo info(Prog->Table, Prog);
  IInfoPtr create = info.GetVars(cls->Name)->Method("Create");
  IInfoPtr made = create->Call({Variant(className), Variant(message)});
  return made ? made->Obj() : nullptr;
}

TFlow TRaiseExpr::Execute() {
  Prog->DoStep(this);
  const int32_t id = ExceptionExpr->EvalAsInteger();
  throw EScriptException("User defined exception!", id, Pos);
}

void TExceptionExpr::Initialize() {
  if (TryExpr) TryExpr->Initialize();
  if (HandlerExpr) HandlerExpr->Initialize();
}

TExceptDoExpr::~TExceptDoExpr() { delete ExceptionVar; }

void TExceptDoExpr::Initialize() {
  if (DoBlockExpr) DoBlockExpr->Initialize();
  if (VarExpr) VarExpr->Initialize();
  if (ExceptionVar) ExceptionVar->Initialize();
}

void TExceptExpr::Initialize() {
  TExceptionExpr::Initialize();
  for (TExceptDoExpr* handler : DoExprs) handler->Initialize();
  if (ElseExpr) ElseExpr->Initialize();
}

namespace {
TFlow Run(TExpr* e) { return e ? e->Execute() : TFlow::Normal; }
}  // namespace

TFlow TExceptExpr::Execute() {
  int objectId = 0;
  std::exception_ptr original;
  bool hostException = false;
  try {
    return Run(TryExpr);
  } catch (const EScriptError&) {
    throw;
  } catch (const EFlowControl&) {
    throw;
  } catch (const EScriptException& e) {
    objectId = e.Value;
    original = std::current_exception();
  } catch (const std::exception&) {
    original = std::current_exception();
    hostException = true;
  }
  if (hostException) {
    // The wrapper object is made outside the catch: making it runs script code.
    std::string className, message;
    try {
      std::rethrow_exception(original);
    } catch (const std::exception& e) {
      className = HostExceptionClassName(e);
      message = e.what();
    }
    TScriptObj* obj = CreateHostExceptionObj(className, message);
    objectId = obj ? obj->Id : 0;
  }

  TScriptObj* obj = Prog->GetScriptObj(objectId);
  TFlow flow = TFlow::Normal;
  if (DoExprs.empty()) {
    flow = Run(HandlerExpr);
  } else {
    TExceptDoExpr* chosen = nullptr;
    if (obj)
      for (TExceptDoExpr* handler : DoExprs) {
        auto* cls = dynamic_cast<TClassSymbol*>(handler->ExceptionVar->Typ);
        if (cls && cls->IsCompatible(obj->ClassSym)) {
          chosen = handler;
          break;
        }
      }
    if (chosen) {
      chosen->VarExpr->Locate().Cell().SetInteger(objectId);
      flow = chosen->Execute();
    } else if (ElseExpr) {
      flow = Run(ElseExpr);
    } else {
      // Nothing handles it: it goes on as it came. A host exception was only
      // wrapped for matching, so its wrapper goes.
      if (hostException) Prog->DestroyScriptObj(objectId);
      std::rethrow_exception(original);
    }
  }
  Prog->DestroyScriptObj(objectId);
  return flow;
}

TFlow TFinallyExpr::Execute() {
  TFlow flow;
  try {
    flow = Run(TryExpr);
  } catch (const EScriptError&) {
    throw;
  } catch (const EFlowControl&) {
    throw;
  } catch (const std::exception&) {
    const std::exception_ptr original = std::current_exception();
    const TFlow handled = Run(HandlerExpr);
    if (handled != TFlow::Normal) return handled;
    std::rethrow_exception(original);
  }
  // exit, break and continue leave the protected block through the handler.
  const TFlow handled = Run(HandlerExpr);
  return handled != TFlow::Normal ? handled : flow;
}

}  // namespace vindral
