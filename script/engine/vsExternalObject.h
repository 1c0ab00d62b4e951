#pragma once
// The host object a script object is bound to, as host handlers see it.

#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace vindral {

class TScriptObj;

[[noreturn]] void RaiseNoExternalObject();

// A host object bound to a script object. Owned objects are deleted when the
// binding is released; borrowed ones belong to the host. As<T>() answers only
// for the type the object was bound as.
class TExternalObject {
 public:
  TExternalObject() = default;
  template <class T>
  static TExternalObject Owned(T* p) {
    return TExternalObject(std::shared_ptr<void>(p, [](void* q) { delete static_cast<T*>(q); }), typeid(T), true);
  }
  template <class T>
  static TExternalObject Owned(std::unique_ptr<T> p) {
    return Owned(p.release());
  }
  template <class T>
  static TExternalObject Borrowed(T* p) {
    return TExternalObject(std::shared_ptr<void>(std::shared_ptr<void>(), p), typeid(T), false);
  }
  template <class T>
  static TExternalObject Shared(std::shared_ptr<T> p) {
    return TExternalObject(std::static_pointer_cast<void>(std::move(p)), typeid(T), true);
  }
  template <class T>
  T* As() const {
    return type_ == std::type_index(typeid(T)) ? static_cast<T*>(ptr_.get()) : nullptr;
  }
  // The bound object as T for handlers that need one: when none of that type
  // is bound (a method called on nil, a constructor that bound nothing) it
  // raises the host exception "Invalid object reference", which the calling
  // script sees at its call and may catch, instead of a null dereference.
  template <class T>
  T& Ref() const {
    T* p = As<T>();
    if (!p) RaiseNoExternalObject();
    return *p;
  }
  void* Get() const { return ptr_.get(); }
  bool IsOwned() const { return owned_ && ptr_; }
  std::type_index Type() const { return type_; }
  explicit operator bool() const { return ptr_.get() != nullptr; }
  void Reset() {
    ptr_.reset();
    type_ = typeid(void);
    owned_ = false;
  }
  friend bool operator==(const TExternalObject& a, const TExternalObject& b) { return a.Get() == b.Get(); }

 private:
  TExternalObject(std::shared_ptr<void> p, std::type_index t, bool owned)
      : ptr_(std::move(p)), type_(t), owned_(owned) {}
  std::shared_ptr<void> ptr_;
  std::type_index type_ = typeid(void);
  bool owned_ = false;
};

using TCleanUpEvent = std::function<void(TScriptObj* obj, TExternalObject& externalObject)>;

}  // namespace vindral
