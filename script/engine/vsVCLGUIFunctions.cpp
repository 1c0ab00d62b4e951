// Dialog functions: modal message and input boxes through the foundation's
// dialog port, which the windowing layer realises; without it texts go to
// standard error, questions answer No and input keeps its default.

#include "foundation/ports/DialogPort.h"
#include "script/engine/vsBuiltins.h"
#include "script/engine/vsCells.h"

namespace vindral {

namespace {

void ShowMessageOp(Variant* A, Variant&) {
  DialogPort().Show(TDialogKind::Message, "", A[0].ToString());
}
void InputBoxOp(Variant* A, Variant& R) {
  std::string AValue = A[2].ToString();
  if (!DialogPort().InputQuery(A[0].ToString(), A[1].ToString(), AValue)) {
    R = A[2];
    return;
  }
  R = Variant(AValue);
}
void ErrorDlgOp(Variant* A, Variant&) {
  DialogPort().Show(TDialogKind::Error, "Error", A[0].ToString());
}
void InformationDlgOp(Variant* A, Variant&) {
  DialogPort().Show(TDialogKind::Information, "Information", A[0].ToString());
}
void QuestionDlgOp(Variant* A, Variant& R) {
  R = Variant(DialogPort().Show(TDialogKind::Question, "Question", A[0].ToString()));
}
void OkCancelDlgOp(Variant* A, Variant& R) {
  R = Variant(DialogPort().Show(TDialogKind::OkCancel, "Confirmation", A[0].ToString()));
}

}  // namespace

void RegisterGUIFunctions() {
  using enum TBuiltinOptimize;
  RegisterBuiltin("ShowMessage", {"msg", "String"}, "", ShowMessageOp, Twin);
  RegisterBuiltin("InputBox", {"aCaption", "String", "aPrompt", "String", "aDefault", "String"}, "String", InputBoxOp);
  RegisterBuiltin("ErrorDlg", {"msg", "String"}, "", ErrorDlgOp);
  RegisterBuiltin("InformationDlg", {"msg", "String"}, "", InformationDlgOp);
  RegisterBuiltin("QuestionDlg", {"msg", "String"}, "Boolean", QuestionDlgOp);
  RegisterBuiltin("OkCancelDlg", {"msg", "String"}, "Boolean", OkCancelDlgOp);
}

}  // namespace vindral
