#include "script/image_api/VCLNative.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "script/engine/vsHostErrors.h"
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

// The script objects made for natives reached through a creator, by the
// creator's address. The creator is watched: an entry whose creator went is
// dropped when it goes, so a later object at the same address never
// inherits it.
struct TCreatorEntry {
  QPointer<QObject> Creator;
  std::vector<std::weak_ptr<TVCLNativeRef>> Wrappers;  // in the order made
};

std::map<const QObject*, TCreatorEntry>& Creators() {
  static std::map<const QObject*, TCreatorEntry> ACreators;
  return ACreators;
}

void FileUnder(QObject* ACreator, const std::shared_ptr<TVCLNativeRef>& ARef) {
  auto& ACreators = Creators();
  auto [It, ANew] = ACreators.try_emplace(ACreator);
  TCreatorEntry& E = It->second;
  if (ANew || E.Creator != ACreator) {
    E.Creator = ACreator;
    E.Wrappers.clear();
    QObject::connect(ACreator, &QObject::destroyed, [ACreator] {
      auto& AList = Creators();
      if (auto Found = AList.find(ACreator); Found != AList.end() && Found->second.Creator.isNull()) AList.erase(Found);
    });
  }
  std::erase_if(E.Wrappers, [](const std::weak_ptr<TVCLNativeRef>& W) { return W.expired(); });
  E.Wrappers.push_back(ARef);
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

int ScriptObjectFor(TProgramInfo& I, QObject* ANative, QObject* ACreator) {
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
    if (!HasScriptClass(I, AName)) continue;
    TExternalObject AExternal = Bind(ANative, false);
    if (ACreator) FileUnder(ACreator, Bindings()[ANative].lock());
    return NewScriptObject(I, AName, std::move(AExternal));
  }
  throw EHostError("Die Klasse " + VCLClassName(ANative->metaObject()) + " ist nicht registriert.");
}

void DestroyVCLWrappersOf(QObject* ACreator, TProgramInfo& I) {
  auto& ACreators = Creators();
  auto It = ACreators.find(ACreator);
  if (It == ACreators.end()) return;
  // Taken out first: destroying a wrapper may reach the list again.
  std::vector<std::weak_ptr<TVCLNativeRef>> AWrappers = std::move(It->second.Wrappers);
  const bool ASame = It->second.Creator == ACreator;
  ACreators.erase(It);
  if (!ASame) return;
  for (auto W = AWrappers.rbegin(); W != AWrappers.rend(); ++W)
    if (std::shared_ptr<TVCLNativeRef> ARef = W->lock())
      if (const int AId = ScriptObjectOf(I, ARef.get())) DestroyScriptObject(I, AId);
}

size_t VCLCreatorCount() {
  return Creators().size();
}

QObject* NativeOfId(TProgramInfo& I, int AId) {
  TExternalObject* AExternal = ExternalOfScriptObject(I, AId);
  return AExternal ? NativeOf(*AExternal) : nullptr;
}

}  // namespace vindral::vcl
