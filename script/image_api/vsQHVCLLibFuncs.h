#pragma once
// The form-file helpers of the forms unit: a form loaded from a form file
// (text form description or binary form resource), the events block behind
// it, and a form saved in either form.

#include <QObject>
#include <string>
#include <string_view>
#include <vector>

#include "script/image_api/VCLWrapper.h"

namespace vindral::vcl {

// Builds a form of AFormClass owned by AOwner from a form file's data: the
// text form description first, else the binary form resource. AEnd is where
// the form ended (where an events block begins). Null when the data are
// neither or name a class or property the façades lack.
QObject* LoadFormFromStream(std::string_view AData, TVCLClass AFormClass, QObject* AOwner, size_t& AEnd);

// One binding line of an events block.
struct TFormEventLine {
  std::string Component;
  std::string Event;
  std::string Function;
};
// The bindings of the events block in ARest (the data behind the form): none
// unless it has more than two lines, the first exactly "{ EVENTS" and the
// last exactly "}"; lines that are no binding are left out.
std::vector<TFormEventLine> ReadFormEvents(std::string_view ARest);
// The component an events line names: AForm itself when the name is its
// Name in the same case, else the component of that name AForm owns
// (compared without case); null when none.
QObject* FindEventComponent(QObject& AForm, const std::string& AName);

// The form file of AForm: a binary form resource (empty resource name) or
// the text form description.
std::string SaveFormToData(QObject& AForm, bool AsText);

// The component of that name AOwner owns, compared without case.
QObject* FindOwnedComponent(QObject& AOwner, const std::string& AName);

}  // namespace vindral::vcl
