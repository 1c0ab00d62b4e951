#pragma once
// Native events scripts bind: an event is a published property whose type
// is a std::function (TNotifyEvent and the others of the windowing
// library); "SET_OnClick" binds the script function of that name, "GET_"
// gives it back. Only event types with a registered native handler fire;
// a binding of a run that has ended does nothing.

#include <QMetaType>
#include <QObject>
#include <functional>
#include <string>

#include "script/engine/vsHost.h"

namespace vindral::vcl {

using TNotifyEvent = std::function<void(QObject* Sender)>;
// An event of another type, which no native handler serves.
using TKeyPressEvent = std::function<void(QObject* Sender, int& Key)>;

// True for a published property that is an event.
bool IsEventType(const QMetaType& AType);
// Makes the native event value that fires the binding AFire, for an event
// type; an empty value for a type without a handler.
using TVCLEventHandler = std::function<QVariant(std::function<void(QObject* Sender)> AFire)>;
void RegisterVCLEvent(const QMetaType& AType, TVCLEventHandler AHandler);

// Binds (or with an empty name unbinds) the event AEventName of AInstance to
// the script function AFunctionName of the running program.
void SetVCLEventHandler(TProgramInfo& I, const std::string& AEventName, const std::string& AFunctionName,
                        QObject* AInstance);
// The name of the function bound to that event of AInstance, or "".
std::string VCLEventHandlerName(const std::string& AEventName, const QObject* AInstance);

}  // namespace vindral::vcl

Q_DECLARE_METATYPE(vindral::vcl::TNotifyEvent)
Q_DECLARE_METATYPE(vindral::vcl::TKeyPressEvent)
