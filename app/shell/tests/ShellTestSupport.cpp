/*
 * Builds the surroundings the window tests run in: a shown main window, image files and a hook
 * into the script editors. MakeMain runs the event loop until the second step of the window is
 * done and ends with Settle, so tests start from a window at rest. The files and the program path
 * lie in the test's folder.
 */
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

#include "TestSupport.h"
#include "app/script_ui/ScriptRun.h"
#include "app/script_ui/ScriptServices.h"
#include "app/shell/ShellServices.h"

namespace vindral::testing {

std::unique_ptr<TVindral_Main> MakeMain(const std::vector<std::string>& Arguments) {
  TMainOptions O;
  O.Arguments = Arguments;
  O.ProgramPath = (TestFolder() / "vindral").string();
  // Made as the program makes it: the rest of the window after the first paint.
  O.CompleteAfterFirstFrame = true;
  auto M = std::make_unique<TVindral_Main>(O);
  M->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(M.get()));
  // Waits up to about 2 seconds. A window still unfinished is reported below, yet returned.
  for (int I = 0; I < 200 && !M->WindowComplete(); ++I) QTest::qWait(10);
  EXPECT_TRUE(M->WindowComplete());
  Settle();
  return M;
}

std::filesystem::path MakeImage(const std::string& Name, int Width, int Height, int Dpi, const std::string& Color) {
  const std::filesystem::path P = TestFolder() / Name;
  const ProcessResult R =
      RunProcess({ToolPath("convert"), "-size", std::to_string(Width) + "x" + std::to_string(Height), "xc:" + Color,
                  "-units", "PixelsPerInch", "-density", std::to_string(Dpi), P.string()});
  EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  return P;
}

void Settle(int Milliseconds) {
  QTest::qWait(Milliseconds);
}

void AttachUnitToScriptEditors(TvsUnit& AUnit) {
  // The current factory is copied before it is replaced, so the new one can call it. AUnit is held
  // by reference and must outlive the hook.
  auto Create = ShellServices().CreateScriptEdit;
  ShellServices().CreateScriptEdit = [&AUnit, Create](QWidget* Owner) {
    auto Port = Create(Owner);
    AUnit.SetScript(&ScriptSessionOf(Port.get())->Run().Script());
    return Port;
  };
}

}  // namespace vindral::testing
