#pragma once
// The host object a script object is bound to.

#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace vindral {

[[noreturn]] void RaiseNoExternalObject();

// A host object bound to a script object: owned ones are deleted with the
// binding, borrowed ones belong to the host. As<T>() answers only for the
// type the object was bound as.
class TExternalObject {
 public:
  TExternalObject() = default;
  template <class T>
  static TExternalObject Owned(T* P) {
    return TExternalObject(std::shared_ptr<void>(P, [](void* Q) { delete static_cast<T*>(Q); }), typeid(T), true);
  }
  template <class T>
  static TExternalObject Owned(std::unique_ptr<T> P) {
    return Owned(P.release());
  }
  template <class T>
  static TExternalObject Borrowed(T* P) {
    return TExternalObject(std::shared_ptr<void>(std::shared_ptr<void>(), P), typeid(T), false);
  }
  template <class T>
  static TExternalObject Shared(std::shared_ptr<T> P) {
    return TExternalObject(std::static_pointer_cast<void>(std::move(P)), typeid(T), true);
  }
  template <class T>
  T* As() const {
    return FType == std::type_index(typeid(T)) ? static_cast<T*>(FPtr.get()) : nullptr;
  }
  // As<T>(), or the host exception "Invalid object reference" when none of
  // that type is bound (a method called on nil).
  template <class T>
  T& Ref() const {
    T* P = As<T>();
    if (!P) RaiseNoExternalObject();
    return *P;
  }
  void* Get() const { return FPtr.get(); }
  bool IsOwned() const { return FOwned && FPtr; }
  std::type_index Type() const { return FType; }
  explicit operator bool() const { return FPtr.get() != nullptr; }
  void Reset() {
    FPtr.reset();
    FType = typeid(void);
    FOwned = false;
  }
  friend bool operator==(const TExternalObject& A, const TExternalObject& B) { return A.Get() == B.Get(); }

 private:
  TExternalObject(std::shared_ptr<void> P, std::type_index T, bool AOwned)
      : FPtr(std::move(P)), FType(T), FOwned(AOwned) {}
  std::shared_ptr<void> FPtr;
  std::type_index FType = typeid(void);
  bool FOwned = false;
};

// Runs as a script object goes: the object's id and its host object.
using TCleanUpEvent = std::function<void(int AObjectId, TExternalObject& AExternalObject)>;

}  // namespace vindral
