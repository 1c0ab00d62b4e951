// The control wrappers with the forms library attached: timers and modal
// forms while a script waits in the event loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "script/engine/vsHostProgram.h"
#include "script/image_api/vsQHVCLLibModule.h"
#include "script/image_api/vsQHVCLLibWrappers.h"

using namespace vindral;
using namespace vindral::vcl;

namespace {

bool IsRegistered(const TVCLClassTree& ANode, const std::string& AName) {
  if (VCLClassName(ANode.RegisteredClass().VCLClass()) == AName) return true;
  for (int K = 0; K < ANode.Count(); ++K)
    if (IsRegistered(ANode.Children(K), AName)) return true;
  return false;
}

// The wrappers of the classes the forms library does not register yet.
template <class T>
void AddWrapper(std::vector<std::unique_ptr<TVCLClassWrapper>>& AList, TVCLWrapper& AWrapper, const char* AClass) {
  if (IsRegistered(VCLClassTree(), AClass)) return;
  AList.push_back(std::make_unique<T>());
  AList.back()->SetWrapper(&AWrapper);
}

class ControlsInTheEventLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    FLib.SetScript(&FScript);
    AddWrapper<TVCLTMultiEditLib>(FMore, FLib.Wrapper(), "TMultiEdit");
    AddWrapper<TVCLTTimerLib>(FMore, FLib.Wrapper(), "TTimer");
  }
  void TearDown() override {
    ClearApplicationQuitRequest();
    FLib.SetScript(nullptr);
  }
  std::string Run(const std::string& AText) {
    TvsProgram P = TvsProgram::Compile(FScript, AText);
    if (!P.HasErrors()) P.Execute();
    std::string AOut = P.ResultText() + P.MsgsText();
    AOut.erase(std::remove(AOut.begin(), AOut.end(), '\r'), AOut.end());
    return AOut;
  }
  TvsScriptComponent FScript;
  TvsQHVCLLib FLib;
  std::vector<std::unique_ptr<TVCLClassWrapper>> FMore;
};

}  // namespace

TEST_F(ControlsInTheEventLoop, ATimerFiresIntoTheScriptUntilItEndsTheLoop) {
  EXPECT_EQ(Run("var f: TForm;\nvar t: TTimer;\nvar n: Integer;\n"
                "procedure Tick(Sender: TObject);\nbegin\n  n := n + 1;\n  PrintLn('tick ' + IntToStr(n));\n"
                "  if n = 3 then begin\n    t.Enabled := False;\n    EventCancel;\n  end;\nend;\n"
                "f := TForm.Create(nil);\nt := TTimer.Create(f);\nt.Interval := 30;\nt.OnTimer := 'Tick';\n"
                "f.Show;\nEventLoop;\nPrintLn('Ende');\nf.Free;\n"),
            "tick 1\ntick 2\ntick 3\nEnde\n");
}

TEST_F(ControlsInTheEventLoop, ShowModalGivesTheModalResultOfTheButton) {
  EXPECT_EQ(Run("var f: TForm;\nvar b, c: TButton;\nvar t: TTimer;\n"
                "procedure Tick(Sender: TObject);\nbegin\n  t.Enabled := False;\n  c.Click;\nend;\n"
                "f := TForm.Create(nil);\nb := TButton.Create(f);\nb.Parent := f;\nb.ModalResult := mrOk;\n"
                "c := TButton.Create(f);\nc.Parent := f;\nc.ModalResult := mrRetry;\n"
                "t := TTimer.Create(f);\nt.Interval := 20;\nt.OnTimer := 'Tick';\n"
                "PrintLn(f.ShowModal = mrRetry);\nf.Free;\n"),
            "True\n");
}
