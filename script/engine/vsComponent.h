#pragma once
// The small part of a component model the engine needs: objects that tell
// those who refer to them when they go away (filters, result types, units
// and the script component refer to each other and must not dangle).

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
  // Derived classes whose observers need the object intact call this first
  // in their destructor.
  void NotifyFree();

 private:
  std::vector<std::pair<const void*, std::function<void()>>> FObservers;
};

}  // namespace vindral
