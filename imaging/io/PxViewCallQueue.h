#pragma once
// The queued-call side of TPxView for views that live in a Qt thread: a call
// posted from a background request of the image I/O runs later in the
// thread of the receiving object (the view's widget), through Qt's event
// queue. Calls still queued when the receiver is destroyed are dropped.
// Only QtCore is used, so the I/O library stays free of Qt Widgets.

#include <functional>

class QObject;

namespace vindral {

class TPxViewCallQueue {
 public:
  // Receiver: the object whose thread runs the calls (not owned); it must
  // outlive every request that may post (the I/O component cancels and
  // joins its requests when the view goes).
  explicit TPxViewCallQueue(QObject* Receiver) : FReceiver(Receiver) {}
  // Never blocks and never runs Call before returning; callable from any thread.
  void Post(std::function<void()> Call) const;

 private:
  QObject* FReceiver;
};

}  // namespace vindral
