// Feeds arbitrary bytes to the form file readers as LoadForm does: the text
// form description first, else a binary form resource, then the events
// block behind it. What reads as a form is converted to the other form and
// back, which must give the same tree, and read into façades, which may
// refuse it but must not fail otherwise.
#include <strings.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/image_api/VCLFormBinary.h"
#include "script/image_api/VCLFormStreaming.h"
#include "script/image_api/VCLFormText.h"
#include "script/image_api/tests/TestControls.h"
#include "script/image_api/vsQHVCLLibFuncs.h"

using namespace vindral::vcl;

namespace {

bool IsIdent(const std::string& S, bool ADotted) {
  if (S.empty()) return false;
  // Words the text form reads as its own.
  for (const char* W : {"object", "inherited", "inline", "end", "item", "true", "false", "nil"})
    if (strcasecmp(S.c_str(), W) == 0) return false;
  for (size_t K = 0; K < S.size(); ++K) {
    const char C = S[K];
    const bool ALetter = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
    if (!(ALetter || (K > 0 && C >= '0' && C <= '9') || (ADotted && K > 0 && C == '.'))) return false;
  }
  return true;
}

bool NamesAreIdents(const std::vector<TFormProperty>& AProps);

bool ValueNamesAreIdents(const TFormValue& V) {
  if (V.Type == vaIdent && !IsIdent(V.Bytes, true)) return false;
  for (const std::string& N : V.SetNames)
    if (!IsIdent(N, false)) return false;
  for (const TFormValue& E : V.List)
    if (!ValueNamesAreIdents(E)) return false;
  for (const TFormItem& I : V.Items)
    if (!NamesAreIdents(I.Props)) return false;
  return true;
}

bool NamesAreIdents(const std::vector<TFormProperty>& AProps) {
  for (const TFormProperty& P : AProps)
    if (!IsIdent(P.Name, true) || !ValueNamesAreIdents(P.Value)) return false;
  return true;
}

// The text form spells names as they are: only a tree of identifiers reads
// back as the same tree.
bool NamesAreIdents(const TFormObject& O) {
  if (!IsIdent(O.ClassName, false) || (!O.Name.empty() && !IsIdent(O.Name, false)) || !NamesAreIdents(O.Props))
    return false;
  for (const TFormObject& C : O.Children)
    if (!NamesAreIdents(C)) return false;
  return true;
}

void RoundTrip(const TFormObject& AForm) {
  if (!NamesAreIdents(AForm)) {
    (void)WriteTextForm(AForm);
    return;
  }
  const std::string ABinary = WriteBinaryForm(AForm);
  size_t APos = 0;
  const std::string AText = WriteTextForm(ReadBinaryForm(ABinary, APos));
  if (APos != ABinary.size()) std::abort();
  size_t ATextPos = 0;
  // Floats written as text may round; everything else must come back.
  const std::string AAgain = WriteBinaryForm(ReadTextForm(AText, ATextPos));
  size_t AAgainPos = 0;
  if (WriteTextForm(ReadBinaryForm(AAgain, AAgainPos)) != AText) std::abort();
}

void IntoFacades(const TFormObject& AForm) {
  static const bool ARegistered = [] {
    RegisterVCLClass(&TButton::staticMetaObject, true);
    RegisterVCLClass(&TEdit::staticMetaObject, true);
    RegisterVCLClass(&TKinds::staticMetaObject, true);
    return true;
  }();
  (void)ARegistered;
  TComponent ARoot;
  try {
    ReadComponentFromForm(AForm, ARoot);
    (void)WriteComponentToForm(ARoot);
  } catch (const EFormError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view S(reinterpret_cast<const char*>(AData), ASize);
  size_t AEnd = 0;
  bool AFound = false;
  try {
    const TFormObject AForm = ReadTextForm(S, AEnd);
    AFound = true;
    RoundTrip(AForm);
    IntoFacades(AForm);
  } catch (const EFormError&) {
  }
  if (!AFound) {
    try {
      AEnd = 0;
      ReadResourceHeader(S, AEnd);
      const TFormObject AForm = ReadBinaryForm(S, AEnd);
      AFound = true;
      RoundTrip(AForm);
      IntoFacades(AForm);
    } catch (const EFormError&) {
    }
  }
  if (AFound) (void)ReadFormEvents(S.substr(AEnd));
  return 0;
}
