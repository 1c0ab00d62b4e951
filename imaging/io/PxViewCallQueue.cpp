/*
 * Queues calls for the receiver's thread through Qt; a null receiver or empty call is silently
 * ignored.
 */
#include "imaging/io/PxViewCallQueue.h"

#include <QMetaObject>
#include <QObject>

namespace vindral {

void TPxViewCallQueue::Post(std::function<void()> Call) const {
  if (!FReceiver || !Call) return;
  QMetaObject::invokeMethod(
      FReceiver, [Call = std::move(Call)] { Call(); }, Qt::QueuedConnection);
}

}  // namespace vindral
