/*
 * Compiles and runs script texts against a script component that knows the form and control
 * classes, and hands back what they print. The constructor attaches the class wrapper unit,
 * connects the control wrappers to it and adds a small unit that lets a script process window
 * messages. Run then compiles a text against that component and executes it. The units hold on to
 * the script component, so the destructor detaches them before the members are destroyed.
 */
#pragma once
// Runs scripts with the unit "ClassWrapper" and the twenty control wrappers
// attached, as the forms library attaches them.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "script/engine/vsHost.h"
#include "script/engine/vsHostProgram.h"
#include "script/image_api/VCLWrapper.h"
#include "script/image_api/vsQHVCLLibWrappers.h"

namespace vindral::vcl::testing {

class TControlScripts {
 public:
  TControlScripts() {
    FWrapper.SetScript(&FScript);
    FWrappers.push_back(std::make_unique<TVCLTFormLib>());
    FWrappers.push_back(std::make_unique<TVCLTLabelLib>());
    FWrappers.push_back(std::make_unique<TVCLTEditLib>());
    FWrappers.push_back(std::make_unique<TVCLTMultiEditLib>());
    FWrappers.push_back(std::make_unique<TVCLTMemoLib>());
    FWrappers.push_back(std::make_unique<TVCLTButtonLib>());
    FWrappers.push_back(std::make_unique<TVCLTCheckBoxLib>());
    FWrappers.push_back(std::make_unique<TVCLTRadioButtonLib>());
    FWrappers.push_back(std::make_unique<TVCLTListBoxLib>());
    FWrappers.push_back(std::make_unique<TVCLTComboBoxLib>());
    FWrappers.push_back(std::make_unique<TVCLTGroupBoxLib>());
    FWrappers.push_back(std::make_unique<TVCLTRadioGroupLib>());
    FWrappers.push_back(std::make_unique<TVCLTPanelLib>());
    FWrappers.push_back(std::make_unique<TVCLTMaskEditLib>());
    FWrappers.push_back(std::make_unique<TVCLTStringGridLib>());
    FWrappers.push_back(std::make_unique<TVCLTImageLib>());
    FWrappers.push_back(std::make_unique<TVCLTCheckListBoxLib>());
    FWrappers.push_back(std::make_unique<TVCLTProgressBarLib>());
    FWrappers.push_back(std::make_unique<TVCLTTrackBarLib>());
    FWrappers.push_back(std::make_unique<TVCLTTimerLib>());
    for (auto& W : FWrappers) W->SetWrapper(&FWrapper);
    // Window messages for a while, so that timers fire into the script.
    AddFunctions(FLoop, {{"ProcessMessagesFor", {{"Ms", "Integer"}}, "", [](TProgramInfo& I) {
                            QElapsedTimer ATime;
                            ATime.start();
                            // Checked before each round, so zero or a negative number of
                            // milliseconds processes nothing. The last round may run a little past
                            // the limit.
                            while (ATime.elapsed() < Int(I, "Ms")) {
                              QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                              // A short sleep keeps the loop from taking a whole processor core
                              // while no events are waiting.
                              QThread::msleep(2);
                            }
                          }}});
    // The unit is attached once its function has been added.
    FLoop.SetScript(&FScript);
  }
  ~TControlScripts() {
    FLoop.SetScript(nullptr);
    FWrapper.SetScript(nullptr);
  }
  TvsScriptComponent& Script() { return FScript; }
  TVCLWrapper& Wrapper() { return FWrapper; }

  // The output and messages of a script's main block.
  std::string Run(const std::string& AText) {
    TvsProgram P = TvsProgram::Compile(FScript, AText);
    // A text with errors is not executed; its messages are returned in place of output.
    if (!P.HasErrors()) P.Execute();
    std::string AOut = P.ResultText() + P.MsgsText();
    AOut.erase(std::remove(AOut.begin(), AOut.end(), '\r'), AOut.end());
    return AOut;
  }

 private:
  // The order of the members matters: they are destroyed from the last to the first, so the
  // control wrappers go before FWrapper, which they point to, and the script component goes last.
  TvsScriptComponent FScript;
  TVCLWrapper FWrapper;
  TvsUnit FLoop{"ControlTest"};
  std::vector<std::unique_ptr<TVCLClassWrapper>> FWrappers;
};

}  // namespace vindral::vcl::testing
