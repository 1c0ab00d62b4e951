// The control wrappers through compiled scripts: constructors, the extra
// members each registers and the events they fire.

#include <gtest/gtest.h>

#include "ControlScripts.h"

using vindral::vcl::testing::TControlScripts;

TEST(ControlWrappers, ButtonClickRunsTheBoundFunctionWithTheButtonAsSender) {
  TControlScripts S;
  EXPECT_EQ(S.Run("var f: TForm;\nvar b: TButton;\n"
                  "procedure Clicked(Sender: TObject);\nbegin\n"
                  "  PrintLn(TButton(Sender).Caption);\n  if Sender = b then PrintLn('Sender');\nend;\n"
                  "f := TForm.Create(nil);\nb := TButton.Create(f);\nb.Parent := f;\nb.Caption := 'Los';\n"
                  "b.OnClick := 'Clicked';\nPrintLn(b.OnClick);\nb.Click;\nf.Free;\n"),
            "Clicked\nLos\nSender\n");
}
