// Feeds arbitrary bytes to the form file readers as LoadForm does: the text
// form description first, else a binary form resource, then the events
// block behind it. What reads as a form is converted to the other form and
// back, which must give the same tree, and read into façades, which may
// refuse it but must not fail otherwise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "script/image_api/VCLFormBinary.h"
#include "script/image_api/VCLFormStreaming.h"
#include "script/image_api/VCLFormText.h"
#include "script/image_api/tests/TestControls.h"
#include "script/image_api/vsQHVCLLibFuncs.h"

using namespace vindral::vcl;

namespace {

void RoundTrip(const TFormObject& AForm) {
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
