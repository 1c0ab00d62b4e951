// The lightness operations (automatic levels, black and white point) and
// the red-eye command of the document window.

#include <gtest/gtest.h>

#include <cmath>

#include "ShellTestSupport.h"
#include "app/shell/Child.h"
#include "app/shell/Main.h"

namespace vindral {
namespace {

using namespace ::vindral::testing;

// A document of W x 1 grey pixels of the given levels.
TVindral_Child* GreyDocument(TVindral_Main& M, const std::vector<uint8_t>& Levels) {
  TVindral_Child* D = M.CreateChild();
  D->show();
  D->NewDocument(static_cast<int>(Levels.size()), 1, 72, 0xFFFFFF);
  TPxBitmap* B = D->View()->IEBitmap();
  for (size_t X = 0; X < Levels.size(); ++X) B->SetRGB(static_cast<int>(X), 0, TRGB{Levels[X], Levels[X], Levels[X]});
  D->SetModified(false);
  return D;
}

std::vector<uint8_t> Greys(TVindral_Child* D) {
  std::vector<uint8_t> Out;
  TPxBitmap* B = D->View()->IEBitmap();
  for (int X = 0; X < B->Width(); ++X) Out.push_back(B->GetRGB(X, 0).r);
  return Out;
}

TEST(DocumentLightness, AutomaticLevelsStretchesAndLeavesFlatImagesAlone) {
  auto M = MakeMain();
  M->SetAutoUndo(true);
  struct Case {
    std::vector<uint8_t> In, Out;
    int UndoEntries;
  } Cases[] = {
      {{64, 128, 192}, {0, 128, 255}, 1},
      {{0, 128, 255}, {0, 128, 255}, 1},      // already spanning 0..1: undo all the same
      {{100, 100, 100}, {100, 100, 100}, 0},  // zero span: unchanged, no NaN pixels
      {{0, 0}, {0, 0}, 0},                    // all black
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(::testing::PrintToString(C.In));
    TVindral_Child* D = GreyDocument(*M, C.In);
    ASSERT_NE(D, nullptr);
    D->AutoAdjust();
    const std::vector<uint8_t> Got = Greys(D);
    ASSERT_EQ(Got.size(), C.Out.size());
    for (size_t I = 0; I < Got.size(); ++I) EXPECT_NEAR(Got[I], C.Out[I], 1);
    EXPECT_EQ(D->RasterProc().GetUndoCount(), C.UndoEntries);
    EXPECT_EQ(D->Modified(), C.UndoEntries > 0);
  }
}

TEST(DocumentLightness, LevelPointsMapTheClickedPixelAndIgnoreClicksOutside) {
  auto M = MakeMain();
  struct Case {
    int X;
    bool Black;
    std::vector<uint8_t> Out;
  } Cases[] = {
      {1, true, {0, 0, 204}},      // black point at 51 of 51..204
      {1, false, {51, 255, 255}},  // white point at 102 of 51..204
      {0, false, {51, 102, 204}},  // white point at the darkest: zero span
      {2, true, {51, 102, 204}},   // black point at the brightest: zero span
      {7, true, {51, 102, 204}},   // outside the image
      {-1, false, {51, 102, 204}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.X << (C.Black ? " black" : " white"));
    TVindral_Child* D = GreyDocument(*M, {51, 102, 204});
    ASSERT_NE(D, nullptr);
    D->SetLevelPoint(C.X, 0, C.Black);
    const std::vector<uint8_t> Got = Greys(D);
    for (size_t I = 0; I < Got.size(); ++I) EXPECT_NEAR(Got[I], C.Out[I], 1) << I;
  }
}

TEST(DocumentLightness, OnlySelectedPixelsChange) {
  auto M = MakeMain();
  TVindral_Child* D = GreyDocument(*M, {64, 128, 192, 64});
  ASSERT_NE(D, nullptr);
  D->View()->Select(0, 0, 1, 0);
  ASSERT_TRUE(D->View()->HasSelection());
  D->AutoAdjust();
  const std::vector<uint8_t> Got = Greys(D);
  EXPECT_NEAR(Got[0], 0, 1);
  EXPECT_NEAR(Got[1], 128, 1);
  EXPECT_EQ(Got[2], 192);
  EXPECT_EQ(Got[3], 64);
}

TEST(DocumentRedEyes, WarnsWithoutSelectionAndCorrectsInsideIt) {
  auto M = MakeMain();
  TVindral_Child* D = M->CreateChild();
  D->show();
  D->NewDocument(4, 1, 72, 0x0000FF);  // red
  {
    TBoxAnswers Boxes({QMessageBox::Ok});
    D->RemoveRedEyes();
    Settle();
    ASSERT_EQ(Boxes.Texts().size(), 1);
    EXPECT_EQ(Boxes.Texts()[0], "Sie müssen eine Auswahl um die Pupille erstellen!");
  }
  EXPECT_EQ(D->View()->IEBitmap()->GetRGB(0, 0).r, 255);
  D->View()->Select(0, 0, 1, 0);
  D->RemoveRedEyes();
  EXPECT_LT(D->View()->IEBitmap()->GetRGB(0, 0).r, 128);
  EXPECT_EQ(D->View()->IEBitmap()->GetRGB(3, 0).r, 255);
}

}  // namespace
}  // namespace vindral
