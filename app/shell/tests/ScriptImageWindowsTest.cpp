// Script images and the main window's document windows: GetFromWindow
// copies a document's picture, PutToWindow replaces it and marks the
// document modified; identifiers that name no document do nothing.

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "app/shell/Child.h"
#include "app/shell/Main.h"
#include "app/shell/ScriptImageWindows.h"
#include "app/view/VUvidaZaDaze.h"
#include "script/engine/vsClassesLib.h"
#include "script/engine/vsComp.h"
#include "script/engine/vsHostProgram.h"
#include "script/image_api/VindralUnit.h"

namespace vindral {
namespace {

using testing::MakeMain;
using testing::Settle;

// Lets a script carry a picture from one document window to another and checks what arrives. The
// first document is painted with a pattern, the script fetches it by window identifier, inverts it
// and puts it into the second, smaller document. Afterwards the second document's pixels and both
// modified flags are compared. The unit reaches the windows through the host set on it, so the
// host and the main window must outlive the script run.
std::string RunWithUnit(TVindralUnit& Unit, const std::string& Text) {
  TvsScriptComponent Script;
  TvsClassesLib Classes;
  TvsUnit QHLists{"QHLists"};
  Classes.SetScript(&Script);
  QHLists.SetScript(&Script);
  Unit.SetScript(&Script);
  TvsProgram P = TvsProgram::Compile(Script, Text);
  if (!P.HasErrors()) P.Execute();
  std::string Out = P.ResultText() + P.MsgsText();
  std::erase(Out, '\r');
  // The unit belongs to the caller and outlives Script, so it is detached before Script goes out
  // of scope.
  Unit.SetScript(nullptr);
  return Out;
}

TEST(ScriptImageWindows, PicturesGoToAndComeFromDocumentWindows) {
  auto Main = MakeMain();
  Main->show();
  TVindral_Child* A = Main->NewImageWindow(4, 3, px24RGB);
  TVindral_Child* B = Main->NewImageWindow(2, 2, px24RGB);
  ASSERT_TRUE(A && B);
  Settle();
  // The identifiers the image script functions give these windows.
  A->setProperty("VindralScriptWindowId", 11);
  B->setProperty("VindralScriptWindowId", 12);
  TPxBitmap& Pic = *A->View()->IEBitmap();
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 4; ++X) {
      uint8_t* P = Pic.GetScanline(Y) + 3 * X;
      P[0] = uint8_t(10 * X);
      P[1] = uint8_t(20 * Y);
      P[2] = 200;
    }
  // Both flags start cleared, so a flag found set later comes from the script.
  A->SetModified(false);
  B->SetModified(false);
  const auto Windows = MakeScriptImageWindows(*Main);
  TVindralUnit Unit;
  Unit.SetWindowHost(Windows.get());
  // At (3, 2) the bytes are 30, 40 and 200, and GetPixel puts the third highest: 200 * 65536 + 40
  // * 256 + 30 = 13117470. The second line is still 4 because fetching from window 99 leaves the
  // image as it was.
  EXPECT_EQ(
      RunWithUnit(Unit,
                  "var Img: TVinImage;\nImg := TVinImage.Create;\n"
                  "Img.GetFromWindow(11);\n"
                  "PrintLn(IntToStr(Img.Width) + 'x' + IntToStr(Img.Height) + ' ' + IntToStr(Img.GetPixel(3, 2)));\n"
                  "Img.Negative; Img.PutToWindow(12);\n"
                  "Img.PutToWindow(99); Img.PutToWindow(0); Img.GetFromWindow(99);\n"
                  "PrintLn(IntToStr(Img.Width));\nImg.Free;\n"),
      "4x3 13117470\n4\n");
  Settle();
  EXPECT_FALSE(A->Modified());
  EXPECT_TRUE(B->Modified());
  TPxBitmap& Put = *B->View()->IEBitmap();
  // The window held 2x2 pixels before, so the put replaces the size along with the pixels.
  ASSERT_EQ(Put.Width(), 4);
  ASSERT_EQ(Put.Height(), 3);
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 4; ++X) {
      const uint8_t* P = Put.GetScanline(Y) + 3 * X;
      EXPECT_EQ(P[0], 255 - 10 * X);
      EXPECT_EQ(P[1], 255 - 20 * Y);
      EXPECT_EQ(P[2], 55);
    }
  B->SetModified(false);
}

}  // namespace
}  // namespace vindral
