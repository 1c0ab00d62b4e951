#pragma once
// The forms library for scripts: the unit "QHVCL" (EventCancel, EventLoop,
// LoadForm, SaveForm and the modal results mr*), the bridge's unit
// "ClassWrapper", and while a script component is attached the class
// wrappers of the twenty control classes scripts may create.

#include <memory>
#include <vector>

#include "script/engine/vsHost.h"
#include "script/image_api/VCLWrapper.h"

namespace vindral::vcl {

class TvsQHVCLLib {
 public:
  TvsQHVCLLib();
  ~TvsQHVCLLib();
  TvsQHVCLLib(const TvsQHVCLLib&) = delete;
  TvsQHVCLLib& operator=(const TvsQHVCLLib&) = delete;

  TvsScriptComponent* Script() const { return FScript; }
  void SetScript(TvsScriptComponent* AScript);
  TvsUnit& vsUnitVCL() { return FUnit; }
  TVCLWrapper& Wrapper() { return FWrapper; }
  // The class wrappers made when a script component was attached, in the
  // order they register.
  const std::vector<std::unique_ptr<TVCLClassWrapper>>& ClassWrappers() const { return FClassWrappers; }

  // The event loop's end flag.
  bool Cancelled = false;
  bool DesignMode = false;

  // Processes window messages until EventCancel, the application is asked
  // to quit (or the program's windows are all closed), or every script
  // window shown when the loop began is gone.
  void EventLoop();

 private:
  TvsUnit FUnit{"QHVCL"};
  TVCLWrapper FWrapper;
  TvsScriptComponent* FScript = nullptr;
  std::vector<std::unique_ptr<TVCLClassWrapper>> FClassWrappers;
  bool FConstantsAdded = false;
};

// True once the application was asked to quit (its event loop told to end,
// or the quit event seen); an event loop of a script then ends at once.
bool ApplicationQuitRequested();
// For a host whose quit was refused after all (and for tests).
void ClearApplicationQuitRequest();

}  // namespace vindral::vcl
