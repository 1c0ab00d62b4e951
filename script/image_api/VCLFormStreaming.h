#pragma once
// Form streaming over the façades: a form tree read into a component and
// the components it owns, and a component written as a form tree, through
// their published properties (Q_PROPERTYs with the windowing library's
// names). Components in a form file are owned by its root and lie in the
// control that encloses them; a property naming another component is set
// once the whole form is read.

#include <QObject>

#include "script/image_api/VCLFormData.h"

namespace vindral::vcl {

// Reads AForm into ARoot, creating the nested components with ARoot as
// their owner. EFormError (German, naming the component and property) for
// an unknown class or property or a value the property cannot take; what was
// created so far stays owned by ARoot.
void ReadComponentFromForm(const TFormObject& AForm, QObject& ARoot);
// The form tree of ARoot: the published properties that differ from a new
// instance of the same class, then the components ARoot owns, nested in the
// controls that hold them. Events are not written.
TFormObject WriteComponentToForm(QObject& ARoot);

}  // namespace vindral::vcl
