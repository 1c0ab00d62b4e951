#pragma once
// How script objects hold native objects. The binding watches its native
// object: one that its owner (or Qt) freed is seen as gone, so the script
// object neither uses nor frees it again. Each native object has one script
// object per run: handing it to the script twice gives the same id. A script
// object made for a native reached through another native (its creator) is
// filed under that creator and goes when the creator is destroyed through
// the bridge.

#include <QObject>
#include <QPointer>

#include "script/engine/vsHost.h"

namespace vindral::vcl {

struct TVCLNativeRef {
  QPointer<QObject> Object;
  bool Owned = false;  // made by a script constructor: freed with the binding
  ~TVCLNativeRef();
};

// A binding for a native object a script constructor made.
TExternalObject OwnNative(QObject* AObject);
// The native object of a binding; null when there is none or it is gone.
// Inline: every property access of a script asks it.
inline QObject* NativeOf(const TExternalObject& AExternal) {
  const TVCLNativeRef* ARef = AExternal.As<TVCLNativeRef>();
  return ARef ? ARef->Object.data() : nullptr;
}
// The same, raising "Invalid object reference" for none.
QObject& NativeRefOf(const TExternalObject& AExternal);
// Frees the native object a script constructor made (the script destructor);
// the binding lets go of any other.
void FreeNative(TExternalObject& AExternal);
// The id of the script object of ANative in the running program, made for
// the nearest registered class when there is none yet, filed under ACreator
// (the native whose member produced it; may be null); 0 for nil. Raises
// "Die Klasse %s ist nicht registriert." when no class of its ancestry is.
int ScriptObjectFor(TProgramInfo& I, QObject* ANative, QObject* ACreator = nullptr);
// Removes from the running program, last made first, every script object
// filed under ACreator, without running their destructors or freeing their
// natives; the creator's entry goes.
void DestroyVCLWrappersOf(QObject* ACreator, TProgramInfo& I);
// How many creators have an entry (for checks that nothing piles up).
size_t VCLCreatorCount();
// The native object of the script object of id AId (null for 0).
QObject* NativeOfId(TProgramInfo& I, int AId);

}  // namespace vindral::vcl
