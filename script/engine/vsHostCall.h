#pragma once
// What the direct call path of a host method asks of the method's
// executable: the call with the object already found by the call node.

#include <memory>

namespace vindral {

class IExecutable;
class TMethodSymbol;
class TProgram;
class TScriptObj;

class IHostMethodCall {
 public:
  // AObj is the script object of the call's Self (null for nil or a freed
  // object); the call's frame is open as for IExecutable::Call.
  virtual void CallWithObject(TProgram* ACaller, TMethodSymbol* AMeth, TScriptObj* AObj) = 0;

 protected:
  ~IHostMethodCall() = default;
};

// The direct entry of a method of a declarative script unit; null for any
// other executable.
IHostMethodCall* HostMethodCallOf(IExecutable* AExecutable);
// The direct form of such a method (TvsMethod::Direct), or null.
std::shared_ptr<const struct TDirectAccess> HostDirectAccessOf(IExecutable* AExecutable);

}  // namespace vindral
