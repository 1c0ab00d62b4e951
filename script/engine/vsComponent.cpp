#include "script/engine/vsComponent.h"

namespace vindral {

void TvsComponent::FreeNotification(const void* key, std::function<void()> onFree) {
  RemoveFreeNotification(key);
  observers_.emplace_back(key, std::move(onFree));
}

void TvsComponent::RemoveFreeNotification(const void* key) {
  for (auto it = observers_.begin(); it != observers_.end(); ++it)
    if (it->first == key) {
      observers_.erase(it);
      return;
    }
}

void TvsComponent::NotifyFree() {
  auto observers = std::move(observers_);
  observers_.clear();
  for (auto& [key, onFree] : observers) onFree();
}

}  // namespace vindral
