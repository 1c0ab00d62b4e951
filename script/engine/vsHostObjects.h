#pragma once
// Script objects for the host's own objects (README "Hosts"): a bridge that
// hands native objects to scripts gives each native object one script object.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "script/engine/vsExprsProgramInfo.h"

namespace vindral {

// The id of the first script object bound to the object at AHost; 0 if none.
int ScriptObjectOf(TProgramInfo& I, const void* AHost);
// A new script object of the global class AClassName bound to AExternal; its
// id. EHostError when the program has no such class.
int NewScriptObject(TProgramInfo& I, const std::string& AClassName, TExternalObject AExternal);
bool HasScriptClass(TProgramInfo& I, const std::string& AClassName);
// The class name of the object of id AId ("" for 0 or one gone).
std::string ScriptClassOf(TProgramInfo& I, int AId);
// The host object of the object of id AId; null for 0 or one gone.
TExternalObject* ExternalOfScriptObject(TProgramInfo& I, int AId);
// Removes the object without its script destructor; its host object is let
// go, not freed.
void DestroyScriptObject(TProgramInfo& I, int AId);
// Raises at the running statement an exception of the script's Exception
// class AClassName, as a script's raise would.
[[noreturn]] void RaiseScriptException(TProgramInfo& I, const std::string& AClassName, const std::string& AMessage);

// A property accessor's direct form (TvsMethod::Direct): outside the
// debugger a call of the method hands the object (null for nil or gone) and
// the value straight to these, with no frame; the handle has the caller and
// method set, but no parameters or result to reach.
struct TDirectAccess {
  void (*Read)(const TDirectAccess& A, TProgramInfo& I, TExternalObject* AExternal, Variant& AResult) = nullptr;
  void (*Write)(const TDirectAccess& A, TProgramInfo& I, TExternalObject* AExternal, const Variant& AValue) = nullptr;
  // Read for an Integer result, with no value cell built and copied on the
  // way; False when this object's property is not a plain Integer, and the
  // caller then takes Read with the same handle.
  bool (*ReadInteger)(const TDirectAccess& A, TProgramInfo& I, TExternalObject* AExternal, int32_t& AResult) = nullptr;
  // Write for an Integer value, likewise; False when nothing was written and
  // the caller takes Write with the value in a cell.
  bool (*WriteInteger)(const TDirectAccess& A, TProgramInfo& I, TExternalObject* AExternal, int32_t AValue) = nullptr;
};

// A lasting reference to the run of a host call, for later calls (native
// events): it reaches the program only while that same run goes on.
class TvsRunRef {
 public:
  TvsRunRef() = default;
  static TvsRunRef Of(TProgramInfo& I);
  bool Alive() const;
  // Runs AFunc with a handle of the run's global scope; False when it is over.
  bool With(const std::function<void(TProgramInfo& I)>& AFunc) const;

 private:
  std::weak_ptr<void> FLife;
  uint32_t FRun = 0;
  void* FProgram = nullptr;
};

}  // namespace vindral
