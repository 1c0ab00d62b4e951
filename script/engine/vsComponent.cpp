/*
 * Keeps keyed callbacks for a component and runs them once when it goes.
 */
#include "script/engine/vsComponent.h"

namespace vindral {

void TvsComponent::FreeNotification(const void* AKey, std::function<void()> OnFree) {
  RemoveFreeNotification(AKey);
  FObservers.emplace_back(AKey, std::move(OnFree));
}

void TvsComponent::RemoveFreeNotification(const void* AKey) {
  for (auto It = FObservers.begin(); It != FObservers.end(); ++It)
    if (It->first == AKey) {
      FObservers.erase(It);
      return;
    }
}

void TvsComponent::NotifyFree() {
  // The list is moved out first, so a callback that removes its entry cannot disturb this loop.
  auto Observers = std::move(FObservers);
  FObservers.clear();
  for (auto& [key, onFree] : Observers) onFree();
}

}  // namespace vindral
