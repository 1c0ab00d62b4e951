#include "imaging/io/PxViewCallQueue.h"

#include <QMetaObject>
#include <QObject>

namespace vindral {

void TPxViewCallQueue::Post(std::function<void()> Call) const {
  if (!Receiver_ || !Call) return;
  QMetaObject::invokeMethod(Receiver_, [Call = std::move(Call)] { Call(); }, Qt::QueuedConnection);
}

}  // namespace vindral
