/*
 * Connects published event properties of native objects to script functions by name.
 * SetVCLEventHandler keeps each binding in a table under the upper-case event name and writes into
 * the property a callable made by the handler registered for its type. That callable holds the
 * binding weakly, so the table decides how long it lives. When the event fires, Fire enters the
 * stored run and calls the function with the sender, while VCLEventHandlerName reads the name back
 * from the same table.
 */
#include "script/image_api/VCLEvents.h"

#include <QMetaProperty>
#include <QPointer>
#include <QVariant>
#include <cctype>
#include <map>
#include <memory>
#include <vector>

#include "script/engine/vsHostErrors.h"
#include "script/engine/vsHostObjects.h"
#include "script/image_api/VCLNative.h"

namespace vindral::vcl {

namespace {

// The cast matters because toupper is undefined for a negative char, as in UTF-8 bytes.
std::string Upper(std::string S) {
  for (char& C : S) C = char(std::toupper(uint8_t(C)));
  return S;
}

// Instance turns null when Qt destroys the object, so a leftover binding is recognised and does
// not dangle.
struct TVCLEventResponseObj {
  QPointer<QObject> Instance;
  std::string EventName;
  std::string FunctionName;
  TvsRunRef Run;
};

// A function-local static exists from its first use, so kNotifyRegistered can register during
// static initialisation.
std::map<int, TVCLEventHandler>& Handlers() {
  static std::map<int, TVCLEventHandler> AHandlers;
  return AHandlers;
}

// The bindings per event name (upper case); one per native object.
std::map<std::string, std::vector<std::shared_ptr<TVCLEventResponseObj>>>& Bindings() {
  static std::map<std::string, std::vector<std::shared_ptr<TVCLEventResponseObj>>> ABindings;
  return ABindings;
}

// The locked pointer keeps the binding alive through the call, even if the script rebinds this
// event meanwhile and its table entry is erased.
void Fire(const std::weak_ptr<TVCLEventResponseObj>& ABinding) {
  const std::shared_ptr<TVCLEventResponseObj> B = ABinding.lock();
  if (!B || !B->Instance) return;
  B->Run.With([&](TProgramInfo& I) {
    const int ASender = ScriptObjectFor(I, B->Instance.data());
    IInfoPtr AFunc = I.ScriptFunction(B->FunctionName);
    AFunc->Parameter("Sender")->SetValue(Variant(int32_t(ASender)));
    AFunc->Call();
  });
}

const bool kNotifyRegistered = [] {
  RegisterVCLEvent(QMetaType::fromType<TNotifyEvent>(), [](std::function<void(QObject*)> AFire) {
    return QVariant::fromValue(TNotifyEvent(std::move(AFire)));
  });
  return true;
}();

}  // namespace

bool IsEventType(const QMetaType& AType) {
  return AType == QMetaType::fromType<TNotifyEvent>() || AType == QMetaType::fromType<TKeyPressEvent>();
}

// A second registration for the same type replaces the first.
void RegisterVCLEvent(const QMetaType& AType, TVCLEventHandler AHandler) {
  Handlers()[AType.id()] = std::move(AHandler);
}

void SetVCLEventHandler(TProgramInfo& I, const std::string& AEventName, const std::string& AFunctionName,
                        QObject* AInstance) {
  if (!AInstance) return;
  const int At = AInstance->metaObject()->indexOfProperty(AEventName.c_str());
  if (At < 0)
    throw EHostError(AEventName + " ist kein öffentliches Property von " + AInstance->metaObject()->className());
  const QMetaProperty P = AInstance->metaObject()->property(At);
  // The old binding goes first, and with it the entries of this event name whose object is gone.
  auto& AList = Bindings()[Upper(AEventName)];
  for (auto It = AList.begin(); It != AList.end();) {
    if ((*It)->Instance == AInstance || !(*It)->Instance) {
      // A default-constructed value of the property's type is an empty function, which disconnects
      // the event.
      if ((*It)->Instance) P.write(AInstance, QVariant(P.metaType()));
      It = AList.erase(It);
    } else {
      ++It;
    }
  }
  if (AFunctionName.empty()) return;
  // The former binding is already removed here, so an error leaves the event unbound.
  I.ScriptFunction(AFunctionName);  // an unknown name binds nothing
  auto B = std::make_shared<TVCLEventResponseObj>();
  B->Instance = AInstance;
  B->EventName = AEventName;
  B->FunctionName = AFunctionName;
  B->Run = TvsRunRef::Of(I);
  (void)kNotifyRegistered;
  const auto H = Handlers().find(P.metaType().id());
  if (H != Handlers().end()) {
    std::weak_ptr<TVCLEventResponseObj> AWeak = B;
    P.write(AInstance, H->second([AWeak](QObject*) { Fire(AWeak); }));
  } else {
    // Without a native handler the property is emptied, yet the binding is still listed so that
    // its name can be read back.
    P.write(AInstance, QVariant(P.metaType()));
  }
  AList.push_back(std::move(B));
}

std::string VCLEventHandlerName(const std::string& AEventName, const QObject* AInstance) {
  const auto It = Bindings().find(Upper(AEventName));
  if (It == Bindings().end()) return "";
  for (const auto& B : It->second)
    if (B->Instance == AInstance) return B->FunctionName;
  return "";
}

}  // namespace vindral::vcl
