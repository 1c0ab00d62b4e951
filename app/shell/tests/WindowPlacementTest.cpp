// New document windows cascade inside the visible MDI area, whichever way
// they come (command line, drop, capture), and the last one is the active
// one.

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStringList>

#include "ShellTestSupport.h"
#include "app/shell/Child.h"
#include "app/shell/Main.h"
#include "app/shell/WindowPlacement.h"

namespace vindral {
namespace {

using namespace ::vindral::testing;

TEST(WindowPlacement, CascadesAndStartsAgainBeforeHalfTheAreaIsLeft) {
  struct TCase {
    int Open;
    QSize Visible;
    int Step;
    QPoint Expected;
  };
  const TCase kCases[] = {
      {0, {800, 600}, 20, {0, 0}},  {1, {800, 600}, 20, {20, 20}},  {14, {800, 600}, 20, {280, 280}},
      {15, {800, 600}, 20, {0, 0}}, {16, {800, 600}, 20, {20, 20}}, {3, {100, 60}, 20, {0, 0}},
      {1, {0, 0}, 20, {0, 0}},      {2, {800, 600}, 0, {2, 2}},
  };
  for (const TCase& C : kCases)
    EXPECT_EQ(CascadePlace(C.Open, C.Visible, C.Step), C.Expected)
        << C.Open << " open in " << C.Visible.width() << "x" << C.Visible.height() << " step " << C.Step;
}

TEST(WindowPlacement, AStoredPlaceIsMovedOntoTheScreenKeepingItsSize) {
  const QRect Screen(0, 0, 1280, 900);
  struct TCase {
    QRect Window, Expected;
  };
  const TCase kCases[] = {
      {{339, 256, 808, 654}, {339, 246, 808, 654}},   // the first start on 1280 x 900
      {{100, 100, 400, 300}, {100, 100, 400, 300}},   // fits: left alone
      {{-50, -20, 400, 300}, {0, 0, 400, 300}},       // off the top-left corner
      {{1200, 800, 400, 300}, {880, 600, 400, 300}},  // off the bottom-right corner
      {{10, 10, 2000, 1200}, {0, 0, 2000, 1200}},     // larger than the screen: its corner on it
  };
  for (const TCase& C : kCases)
    EXPECT_EQ(FitIntoArea(C.Window, Screen), C.Expected) << C.Window.x() << "," << C.Window.y();
}

// The first start grows the default place to what the tool bars, the tool
// panel and the status bar need, as far as the screen (less the frame) goes.
TEST(WindowPlacement, TheFirstStartShowsTheWholePanelWhereTheScreenAllows) {
  const QRect Default(339, 256, 808, 654);
  const QSize Needed(1120, 820);
  struct TCase {
    const char* Screen;
    QRect Available, Expected;
  };
  const TCase kCases[] = {
      {"1280 x 900", {4, 30, 1272, 866}, {156, 76, 1120, 820}},
      {"1024 x 768", {4, 30, 1016, 734}, {4, 30, 1016, 734}},       // as large as the screen lets it be
      {"1920 x 1080", {4, 30, 1912, 1046}, {339, 256, 1120, 820}},  // room enough: the default corner
      {"no screen", {}, {339, 256, 1120, 820}},
  };
  for (const TCase& C : kCases) EXPECT_EQ(FirstStartPlace(Default, Needed, C.Available), C.Expected) << C.Screen;
  // A panel smaller than the default keeps the default size, moved onto the screen.
  EXPECT_EQ(FirstStartPlace(Default, QSize(600, 500), QRect(4, 30, 1272, 866)), QRect(339, 242, 808, 654));
}

// Once the frame is known it goes inside the screen too, the window moved
// first and made smaller only where the screen is too small.
TEST(WindowPlacement, TheFrameGoesInsideTheScreen) {
  const QRect Screen(0, 0, 1280, 900);
  struct TCase {
    QRect Frame, Client, Expected;
  };
  const TCase kCases[] = {
      {{315, 28, 962, 873}, {316, 46, 960, 854}, {316, 45, 960, 854}},     // one pixel below: moved up
      {{0, 0, 962, 920}, {1, 18, 960, 901}, {1, 18, 960, 881}},            // too high for the screen
      {{100, 100, 400, 300}, {101, 118, 398, 281}, {101, 118, 398, 281}},  // inside: left alone
  };
  for (const TCase& C : kCases)
    EXPECT_EQ(FrameIntoArea(C.Frame, C.Client, Screen), C.Expected) << C.Frame.y() << "+" << C.Frame.height();
}

TEST(WindowPlacement, AToolWindowGoesBesideItsOwner) {
  const QRect Screen(0, 0, 1280, 900);
  struct TCase {
    QRect Owner;
    QPoint Expected;
  };
  const TCase kCases[] = {
      {{100, 50, 808, 654}, {912, 50}},    // room on the right
      {{400, 50, 808, 654}, {242, 50}},    // only on the left
      {{0, 0, 1280, 900}, {1118, 0}},      // no room either side: over the top-right corner
      {{100, 800, 808, 654}, {912, 746}},  // kept on the screen
  };
  for (const TCase& C : kCases)
    EXPECT_EQ(BesidePlace(C.Owner, QSize(154, 154), Screen), C.Expected) << C.Owner.x() << "," << C.Owner.y();
}

TEST(WindowPlacement, EveryNewWindowOpensInsideTheVisibleAreaTheLastActive) {
  std::vector<std::string> Files;
  for (const char* Name : {"eins.png", "zwei.png", "drei.png"}) Files.push_back(MakeImage(Name, 900, 700).string());
  const std::string Dropped = MakeImage("gezogen.png", 400, 300).string();
  auto Main = MakeMain(Files);
  Main->resize(1100, 800);
  Settle(100);
  struct TStep {
    const char* How;
    std::function<void()> Open;
  };
  const TStep kSteps[] = {
      {"drop", [&] { Main->DropFiles({QString::fromStdString(Dropped)}); }},
      {"first capture", [&] { Main->NewImageWindow(1280, 1024, px24RGB); }},
      {"second capture", [&] { Main->NewImageWindow(640, 480, px24RGB); }},
  };
  auto CheckAll = [&](const char* After) {
    const QRect Visible(QPoint(0, 0), Main->MdiArea()->viewport()->size());
    const QList<QMdiSubWindow*> Windows = Main->MdiArea()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_FALSE(Windows.isEmpty()) << After;
    for (QMdiSubWindow* W : Windows)
      EXPECT_TRUE(Visible.contains(W->geometry()))
          << After << ": " << W->windowTitle().toStdString() << " at " << W->x() << "," << W->y() << " " << W->width()
          << "x" << W->height() << " outside " << Visible.width() << "x" << Visible.height();
    EXPECT_EQ(Main->MdiArea()->activeSubWindow(), Windows.last()) << After;
  };
  Settle(100);
  EXPECT_EQ(Main->CountImageWindows(), 3);
  CheckAll("command line");
  for (const TStep& S : kSteps) {
    S.Open();
    Settle(100);
    CheckAll(S.How);
  }
  EXPECT_EQ(Main->CountImageWindows(), 6);
  for (TVindral_Child* D : Main->Documents()) D->SetModified(false);
}

}  // namespace
}  // namespace vindral
