#include "script/image_api/VCLNative.h"

#include <memory>
#include <unordered_map>

#include "script/engine/vsErrors.h"
#include "script/engine/vsHostObjects.h"
#include "script/image_api/VCLObject.h"
#include "script/image_api/VCLWrapper.h"

namespace vindral::vcl {

namespace {

// The binding of each native object handed to a script, by the native
// object; entries of natives that went are dropped as they are met.
std::unordered_map<const QObject*, std::weak_ptr<TVCLNativeRef>>& Bindings() {
  static std::unordered_map<const QObject*, std::weak_ptr<TVCLNativeRef>> ABindings;
  return ABindings;
}

TExternalObject Bind(QObject* AObject, bool AOwned) {
  auto ARef = std::make_shared<TVCLNativeRef>();
  ARef->Object = AObject;
  ARef->Owned = AOwned;
  Bindings()[AObject] = ARef;
  return TExternalObject::Shared(ARef);
}

}  // namespace

TVCLNativeRef::~TVCLNativeRef() {
  if (Owned && Object) delete Object.data();
}

TExternalObject OwnNative(QObject* AObject) {
  return Bind(AObject, true);
}

QObject* NativeOf(const TExternalObject& AExternal) {
  const TVCLNativeRef* ARef = AExternal.As<TVCLNativeRef>();
  return ARef ? ARef->Object.data() : nullptr;
}

QObject& NativeRefOf(const TExternalObject& AExternal) {
  QObject* AObject = NativeOf(AExternal);
  if (!AObject) RaiseNoExternalObject();
  return *AObject;
}

void FreeNative(TExternalObject& AExternal) {
  // Only what a script constructor made: a native object the host handed
  // over, or one reached through another, belongs to someone else.
  if (TVCLNativeRef* ARef = AExternal.As<TVCLNativeRef>(); ARef && ARef->Owned) {
    delete ARef->Object.data();
    ARef->Owned = false;
  }
  AExternal.Reset();
}

int ScriptObjectFor(TProgramInfo& I, QObject* ANative) {
  if (!ANative) return 0;
  auto& ABindings = Bindings();
  if (auto It = ABindings.find(ANative); It != ABindings.end()) {
    if (std::shared_ptr<TVCLNativeRef> ARef = It->second.lock(); ARef && ARef->Object == ANative) {
      if (const int AId = ScriptObjectOf(I, ARef.get())) return AId;
    } else {
      ABindings.erase(It);
    }
  }
  for (const QMetaObject* M = ANative->metaObject(); M; M = M->superClass()) {
    if (!M->inherits(&TObject::staticMetaObject)) break;
    const std::string AName = ScriptClassName(M);
    if (HasScriptClass(I, AName)) return NewScriptObject(I, AName, Bind(ANative, false));
  }
  throw EHostError("Die Klasse " + VCLClassName(ANative->metaObject()) + " ist nicht registriert.");
}

QObject* NativeOfId(TProgramInfo& I, int AId) {
  TExternalObject* AExternal = ExternalOfScriptObject(I, AId);
  return AExternal ? NativeOf(*AExternal) : nullptr;
}

}  // namespace vindral::vcl
