/*
 * Implements raising and handling of exceptions for scripts. A raise throws a native exception
 * holding the script object's id; the except node catches it, picks a handler and destroys the
 * object once handled, while the finally node runs its handler and passes the outcome on. Blocks
 * report exit, break and continue as a TFlow value, which both nodes hand to their caller.
 */
#include "script/engine/vsExprsExceptions.h"
#include "script/engine/vsProgramInfoAccess.h"

#include "script/engine/vsExprsProgram.h"
#include "script/engine/vsExprsProgramInfo.h"

namespace vindral {

// Runs the class's Create constructor through the program info, so script code may execute here.
// Returns null when the program has no host exception class or the call yields nothing.
TScriptObj* TExpr::CreateHostExceptionObj(const std::string& AClassName, const std::string& AMessage) {
  TClassSymbol* Cls = Prog->Root->TypHostException;
  if (!Cls) return nullptr;
  TProgramInfo AInfo = TProgramInfoAccess::Make(Prog->Table, Prog);
  IInfoPtr ACreate = AInfo.GetVars(Cls->Name)->Method("Create");
  IInfoPtr Made = ACreate->Call({Variant(AClassName), Variant(AMessage)});
  return Made ? TProgramInfoAccess::Obj(*Made) : nullptr;
}

TFlow TRaiseExpr::Execute() {
  Prog->DoStep(this);
  const int32_t AId = ExceptionExpr->EvalAsInteger();
  throw EScriptException("User defined exception!", AId, Pos);
}

void TExceptionExpr::Initialize() {
  if (TryExpr) TryExpr->Initialize();
  if (HandlerExpr) HandlerExpr->Initialize();
}

TExceptDoExpr::~TExceptDoExpr() {
  delete ExceptionVar;
}

void TExceptDoExpr::Initialize() {
  if (DoBlockExpr) DoBlockExpr->Initialize();
  if (VarExpr) VarExpr->Initialize();
  if (ExceptionVar) ExceptionVar->Initialize();
}

void TExceptExpr::Initialize() {
  TExceptionExpr::Initialize();
  for (TExceptDoExpr* Handler : DoExprs) Handler->Initialize();
  if (ElseExpr) ElseExpr->Initialize();
}

namespace {
// A missing block counts as one that completed normally.
TFlow Run(TExpr* E) {
  return E ? E->Execute() : TFlow::Normal;
}
}  // namespace

TFlow TExceptExpr::Execute() {
  int ObjectId = 0;
  std::exception_ptr Original;
  bool HostException = false;
  try {
    return Run(TryExpr);
  } catch (const EScriptError&) {
    throw;
  } catch (const EFlowControl&) {
    throw;
  } catch (const EScriptException& E) {
    ObjectId = E.Value;
    // Kept so that an unhandled exception can be rethrown as the same native object, with its type
    // and text.
    Original = std::current_exception();
  } catch (const std::exception&) {
    Original = std::current_exception();
    HostException = true;
  }
  if (HostException) {
    // The wrapper object is made outside the catch: making it runs script code.
    std::string AClassName, AMessage;
    // Rethrowing is the way to get back at the exception's class name and message outside the
    // first catch.
    try {
      std::rethrow_exception(Original);
    } catch (const std::exception& E) {
      AClassName = HostExceptionClassName(E);
      AMessage = E.what();
    }
    TScriptObj* AObj = CreateHostExceptionObj(AClassName, AMessage);
    ObjectId = AObj ? AObj->Id : 0;
  }

  TScriptObj* AObj = Prog->GetScriptObj(ObjectId);
  TFlow Flow = TFlow::Normal;
  // Without on handlers the plain handler takes everything, whatever the object's class.
  if (DoExprs.empty()) {
    Flow = Run(HandlerExpr);
  } else {
    TExceptDoExpr* Chosen = nullptr;
    // With no object there is no class to match, which leaves the else part or the rethrow.
    if (AObj)
      for (TExceptDoExpr* Handler : DoExprs) {
        auto* Cls = SymCast<TClassSymbol>(Handler->ExceptionVar->Typ);
        if (Cls && Cls->IsCompatible(AObj->ClassSym)) {
          // The first compatible handler wins, so the order of DoExprs matters.
          Chosen = Handler;
          break;
        }
      }
    if (Chosen) {
      Chosen->VarExpr->Locate().Cell().SetInteger(ObjectId);
      Flow = Chosen->Execute();
    } else if (ElseExpr) {
      Flow = Run(ElseExpr);
    } else {
      // Nothing handles it: it goes on as it came. A host exception was only
      // wrapped for matching, so its wrapper goes.
      if (HostException) Prog->DestroyScriptObj(ObjectId);
      std::rethrow_exception(Original);
    }
  }
  // Also reached when the handler ends by exit, break or continue, as these come back in Flow.
  Prog->DestroyScriptObj(ObjectId);
  return Flow;
}

// Engine errors and thrown flow control pass without running the handler.
TFlow TFinallyExpr::Execute() {
  TFlow Flow;
  try {
    Flow = Run(TryExpr);
  } catch (const EScriptError&) {
    throw;
  } catch (const EFlowControl&) {
    throw;
  } catch (const std::exception&) {
    const std::exception_ptr Original = std::current_exception();
    const TFlow Handled = Run(HandlerExpr);
    // A handler that leaves by its own exit, break or continue drops the pending exception.
    if (Handled != TFlow::Normal) return Handled;
    std::rethrow_exception(Original);
  }
  // exit, break and continue leave the protected block through the handler.
  const TFlow Handled = Run(HandlerExpr);
  // The handler's own flow wins; if it ends normally, the protected block's flow stands.
  return Handled != TFlow::Normal ? Handled : Flow;
}

}  // namespace vindral
