#pragma once
// Components that tell those who refer to them when they go (units, filters,
// result types and the script component refer to each other).

#include <functional>
#include <vector>

namespace vindral {

class TvsComponent {
 public:
  TvsComponent() = default;
  TvsComponent(const TvsComponent&) = delete;
  TvsComponent& operator=(const TvsComponent&) = delete;
  virtual ~TvsComponent() { NotifyFree(); }

  // OnFree runs when this component is destroyed; Key identifies the entry.
  void FreeNotification(const void* AKey, std::function<void()> OnFree);
  void RemoveFreeNotification(const void* AKey);

 protected:
  void NotifyFree();  // first in a destructor whose observers need the object

 private:
  std::vector<std::pair<const void*, std::function<void()>>> FObservers;
};

}  // namespace vindral
