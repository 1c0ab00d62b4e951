/*
 * Keeps the event loop turning for a set time and gives test scripts functions that write to the
 * test's notes or act on its fake host; the lambdas hold plain pointers, so notes and host must
 * outlive the unit.
 */
#include "ScriptUiTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>

#include "script/engine/vsExprsProgramInfo.h"

namespace vindral::testing {

void Settle(int Milliseconds) {
  QElapsedTimer Clock;
  Clock.start();
  while (Clock.elapsed() < Milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

TTestUnit::TTestUnit(TFakeHost* Host, std::vector<std::string>* Notes) : TvsUnit("Test") {
  AddFunction("Note", {{"S", "String"}}, "",
              [Notes](TProgramInfo& Info) { Notes->push_back(Info.GetValueAsString("S")); });
  Functions["ParamCount"] = [Host](TProgramInfo& Info) { Info.SetResult(static_cast<int>(Host->Params.size()) - 1); };
  Functions["ParamStr"] = [Host](TProgramInfo& Info) {
    // A number outside the list gives an empty string: with two parameters, 0 and 1 have values
    // and 2 has none.
    const int N = Info.GetValueAsInteger("Num");
    Info.SetResult(N >= 0 && N < static_cast<int>(Host->Params.size()) ? Host->Params[size_t(N)] : std::string());
  };
  Functions["Vin_Quit"] = [Host](TProgramInfo&) { Host->Quit = true; };
}

}  // namespace vindral::testing
