#pragma once
// Script objects for the host's own objects: the script object already bound
// to a host object, a new one of a named script class bound to it, and the
// host object behind a script object's id. A bridge that hands native
// objects to scripts gives each native object one script object.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "script/engine/vsExprsProgramInfo.h"

namespace vindral {

// The id of the first script object of the running program bound to the
// object at AHost; 0 when there is none.
int ScriptObjectOf(TProgramInfo& I, const void* AHost);
// A new script object of class AClassName (looked up in the program's
// global scope) bound to AExternal and registered in the running program;
// its id. EHostError when the program has no such class.
int NewScriptObject(TProgramInfo& I, const std::string& AClassName, TExternalObject AExternal);
// True when the program's global scope has a class of that name.
bool HasScriptClass(TProgramInfo& I, const std::string& AClassName);
// The script class name of the object of id AId ("" for 0 or one gone).
std::string ScriptClassOf(TProgramInfo& I, int AId);
// The host object bound to the script object of id AId; null for 0 or an
// object that is gone.
TExternalObject* ExternalOfScriptObject(TProgramInfo& I, int AId);
// Removes the script object of id AId from the running program without
// running its script destructor; its host object is let go, not freed.
void DestroyScriptObject(TProgramInfo& I, int AId);

// Raises, at the running statement, a script exception of the script class
// AClassName (an Exception class) made with AMessage, as a script's raise
// would; a script's handler for that class catches it.
[[noreturn]] void RaiseScriptException(TProgramInfo& I, const std::string& AClassName, const std::string& AMessage);

// A lasting reference to the run a host call belongs to, for calls the host
// makes later (native events firing): it reaches the program only while
// that same run goes on, never a run that ended or a program that went.
class TvsRunRef {
 public:
  TvsRunRef() = default;
  static TvsRunRef Of(TProgramInfo& I);
  bool Alive() const;
  // Runs AFunc with a host handle of the run's global scope; False (and
  // nothing run) when the run is over.
  bool With(const std::function<void(TProgramInfo& I)>& AFunc) const;

 private:
  std::weak_ptr<void> FLife;
  uint32_t FRun = 0;
  void* FProgram = nullptr;
};

}  // namespace vindral
