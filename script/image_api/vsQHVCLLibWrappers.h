#pragma once
// The class wrappers of the forms library: one per control class scripts
// may create. Given the unit "ClassWrapper" (SetWrapper) each registers its
// class with all its ancestors, the constructor "Create" and the members
// its published properties do not already give.

#include "script/image_api/VCLWrapper.h"

namespace vindral::vcl {

#define VINDRAL_CLASS_WRAPPER(Name)      \
  class Name : public TVCLClassWrapper { \
   protected:                            \
    void DoRegister() override;          \
  };

VINDRAL_CLASS_WRAPPER(TVCLTFormLib)
VINDRAL_CLASS_WRAPPER(TVCLTLabelLib)
VINDRAL_CLASS_WRAPPER(TVCLTEditLib)
VINDRAL_CLASS_WRAPPER(TVCLTMultiEditLib)
VINDRAL_CLASS_WRAPPER(TVCLTMemoLib)
VINDRAL_CLASS_WRAPPER(TVCLTButtonLib)
VINDRAL_CLASS_WRAPPER(TVCLTCheckBoxLib)
VINDRAL_CLASS_WRAPPER(TVCLTRadioButtonLib)
VINDRAL_CLASS_WRAPPER(TVCLTListBoxLib)
VINDRAL_CLASS_WRAPPER(TVCLTComboBoxLib)
VINDRAL_CLASS_WRAPPER(TVCLTGroupBoxLib)
VINDRAL_CLASS_WRAPPER(TVCLTRadioGroupLib)
VINDRAL_CLASS_WRAPPER(TVCLTPanelLib)
VINDRAL_CLASS_WRAPPER(TVCLTMaskEditLib)
VINDRAL_CLASS_WRAPPER(TVCLTStringGridLib)
VINDRAL_CLASS_WRAPPER(TVCLTImageLib)
VINDRAL_CLASS_WRAPPER(TVCLTCheckListBoxLib)
VINDRAL_CLASS_WRAPPER(TVCLTProgressBarLib)
VINDRAL_CLASS_WRAPPER(TVCLTTrackBarLib)
VINDRAL_CLASS_WRAPPER(TVCLTTimerLib)

#undef VINDRAL_CLASS_WRAPPER

// The owner a script names by an object id for a new or loaded component:
// nil for no script object or one without a native object; raises "Fehler
// bei Owner" for a native object that is no component, whatever its kind.
QObject* ComponentOwnerOfId(TProgramInfo& I, int AId);

}  // namespace vindral::vcl
