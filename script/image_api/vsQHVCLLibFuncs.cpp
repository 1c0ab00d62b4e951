/*
 * Turns the bytes of a form file into a live form and back, and reads the event bindings that may
 * follow the form. Loading parses the data into a TFormObject tree first and then fills a new
 * instance from it, trying the text description before the binary resource. The end position it
 * reports is where ReadFormEvents should be given the rest of the data, and FindEventComponent
 * then resolves the component names found there.
 */
#include "script/image_api/vsQHVCLLibFuncs.h"

#include <memory>

#include "script/engine/vsAnsiText.h"
#include "script/image_api/VCLClassRegistry.h"
#include "script/image_api/VCLComponent.h"
#include "script/image_api/VCLFormBinary.h"
#include "script/image_api/VCLFormStreaming.h"
#include "script/image_api/VCLFormText.h"

namespace vindral::vcl {

namespace {

// The bytes are compared unsigned; as signed chars the bytes of UTF-8 letters from 0x80 up would
// count as blanks and be cut off.
std::string Trim(std::string_view S) {
  size_t A = 0, B = S.size();
  while (A < B && uint8_t(S[A]) <= ' ') ++A;
  while (B > A && uint8_t(S[B - 1]) <= ' ') --B;
  return std::string(S.substr(A, B - A));
}

// Lines as a string list takes them from a text: CR, LF or CR LF end a
// line, and a break at the very end adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view S) {
  std::vector<std::string_view> ALines;
  size_t AStart = 0;
  while (AStart < S.size()) {
    size_t P = AStart;
    while (P < S.size() && S[P] != '\r' && S[P] != '\n') ++P;
    ALines.push_back(S.substr(AStart, P - AStart));
    // The two checks run one after the other so that CR LF is a single break; "a", CR LF, CR LF,
    // "b" gives three lines with an empty one in the middle.
    if (P < S.size() && S[P] == '\r') ++P;
    if (P < S.size() && S[P] == '\n') ++P;
    AStart = P;
  }
  return ALines;
}

QObject* TryRead(TVCLClass AFormClass, QObject* AOwner, const TFormObject& ATree) {
  // The holder deletes a half-filled form when reading throws, which also takes it out of its
  // owner's children. newInstance gives null unless the class has an invokable constructor taking
  // a QObject pointer.
  std::unique_ptr<QObject> AForm(AFormClass->newInstance(Q_ARG(QObject*, AOwner)));
  if (!AForm) return nullptr;
  ReadComponentFromForm(ATree, *AForm);
  return AForm.release();
}

}  // namespace

QObject* LoadFormFromStream(std::string_view AData, TVCLClass AFormClass, QObject* AOwner, size_t& AEnd) {
  RegisterClass(AFormClass);
  try {
    size_t APos = 0;
    const TFormObject ATree = ReadTextForm(AData, APos);
    if (QObject* AForm = TryRead(AFormClass, AOwner, ATree)) {
      // Blanks behind the text are skipped because the events block must begin with its exact
      // first line. AEnd is written just on success.
      AEnd = APos;
      while (AEnd < AData.size() && uint8_t(AData[AEnd]) <= ' ') ++AEnd;
      return AForm;
    }
  } catch (const std::exception&) {
  }
  try {
    size_t APos = 0;
    ReadResourceHeader(AData, APos);
    const TFormObject ATree = ReadBinaryForm(AData, APos);
    if (QObject* AForm = TryRead(AFormClass, AOwner, ATree)) {
      AEnd = APos;
      return AForm;
    }
  } catch (const std::exception&) {
  }
  return nullptr;
}

std::vector<TFormEventLine> ReadFormEvents(std::string_view ARest) {
  std::vector<TFormEventLine> AResult;
  const std::vector<std::string_view> ALines = SplitLines(ARest);
  if (ALines.size() <= 2 || ALines.front() != "{ EVENTS" || ALines.back() != "}") return AResult;
  for (size_t K = 1; K + 1 < ALines.size(); ++K) {
    const std::string ALine = Trim(ALines[K]);
    const size_t ADot = ALine.find('.');
    if (ADot == std::string::npos) continue;
    // The equals sign is searched behind the dot: "Button1.OnClick = 'DoClick'" gives Button1,
    // OnClick and DoClick, and an unquoted "DoClick(Sender)" is cut to DoClick.
    const size_t AEqual = ALine.find('=', ADot + 1);
    if (AEqual == std::string::npos) continue;
    TFormEventLine E;
    E.Component = Trim(std::string_view(ALine).substr(0, ADot));
    E.Event = Trim(std::string_view(ALine).substr(ADot + 1, AEqual - ADot - 1));
    std::string AFunc = ALine.substr(AEqual + 1);
    if (const size_t AParen = AFunc.find('('); AParen != std::string::npos) AFunc.resize(AParen);
    AFunc = Trim(AFunc);
    if (AFunc.size() >= 2 && AFunc.front() == '\'' && AFunc.back() == '\'')
      AFunc = Trim(AFunc.substr(1, AFunc.size() - 2));
    E.Function = AFunc;
    if (E.Component.empty() || E.Event.empty() || E.Function.empty()) continue;
    AResult.push_back(std::move(E));
  }
  return AResult;
}

QObject* FindOwnedComponent(QObject& AOwner, const std::string& AName) {
  // Direct children alone are searched, and the cast passes over children that are no components.
  for (QObject* C : AOwner.children())
    if (qobject_cast<TComponent*>(C) && SameText(C->objectName().toStdString(), AName)) return C;
  return nullptr;
}

QObject* FindEventComponent(QObject& AForm, const std::string& AName) {
  if (AForm.objectName().toStdString() == AName) return &AForm;
  return FindOwnedComponent(AForm, AName);
}

std::string SaveFormToData(QObject& AForm, bool AsText) {
  // The text goes through the binary stream, so both forms refuse alike
  // what the stream cannot hold (a name longer than 255 bytes).
  const std::string AStream = WriteBinaryForm(WriteComponentToForm(AForm));
  if (AsText) return ObjectBinaryToText(AStream);
  // The header carries the length of the stream, so the stream has to be complete before it.
  return ResourceHeader("", uint32_t(AStream.size())) + AStream;
}

}  // namespace vindral::vcl
