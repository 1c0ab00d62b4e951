// Every command a menu or tool bar shows, and every tool, has a picture of
// the standard icon theme; the selection store buttons show their numbers.

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <functional>
#include <set>

#include "ShellTestSupport.h"
#include "app/shell/ActionIcons.h"
#include "app/shell/Main.h"
#include "app/shell/ToolRules.h"
#include "foundation/controls/DesktopLook.h"

namespace vindral {
namespace {

using namespace ::vindral::testing;

class ActionIcons : public ::testing::Test {
 protected:
  void SetUp() override { UseStandardIcons(); }
};

TEST_F(ActionIcons, EveryTableNameIsInTheTheme) {
  for (const TActionIconEntry& E : ActionIconTable()) EXPECT_FALSE(StandardIcon(E.IconName).isNull()) << E.IconName;
  std::set<int> Tools;
  for (const TToolIconEntry& E : ToolIconTable()) {
    EXPECT_FALSE(StandardIcon(E.IconName).isNull()) << E.IconName;
    Tools.insert(E.Tool);
  }
  for (int Tool = tlZoomPan; Tool <= tlBlackPoint; ++Tool) EXPECT_TRUE(Tools.count(Tool)) << "tool " << Tool;
}

// The lists the program fills as it runs (recent files, open windows, the
// script entries) are not commands of their own.
bool IsListEntry(const QAction* A) {
  const QString T = A->text();
  return T.size() > 2 && T[0] == QLatin1Char('&') && T[1].isDigit();
}

TEST_F(ActionIcons, NoCommandOrToolIsLeftWithoutAPicture) {
  auto Main = MakeMain();
  std::vector<QAction*> Missing;
  std::function<void(QMenu*)> Walk = [&](QMenu* Menu) {
    for (QAction* A : Menu->actions()) {
      if (A->isSeparator() || IsListEntry(A)) continue;
      if (A->menu()) {
        Walk(A->menu());
        continue;
      }
      if (A->icon().isNull()) Missing.push_back(A);
    }
  };
  for (QAction* A : Main->menuBar()->actions())
    if (A->menu()) Walk(A->menu());
  int ToolBarActions = 0;
  for (QToolBar* Bar : Main->findChildren<QToolBar*>())
    for (QAction* A : Bar->actions()) {
      if (A->isSeparator() || A->text().isEmpty()) continue;
      ++ToolBarActions;
      if (A->icon().isNull()) Missing.push_back(A);
    }
  EXPECT_GT(ToolBarActions, 20);
  for (const QAction* A : Missing) ADD_FAILURE() << "no picture: " << A->text().toStdString();
  for (int Tool = tlZoomPan; Tool <= tlBlackPoint; ++Tool)
    if (QAction* A = Main->ToolAction(Tool)) {
      EXPECT_FALSE(A->icon().isNull()) << "tool " << Tool;
    }
}

TEST_F(ActionIcons, StoreButtonsShowTheirNumberAndWhetherTheyHoldAMask) {
  // Each number gives another picture, and a filled slot differs from an
  // empty one.
  std::set<QByteArray> Pictures;
  for (int N = 1; N <= 10; ++N)
    for (bool Filled : {false, true}) {
      const QImage I = StoreButtonIcon(N, Filled).pixmap(16, 16).toImage();
      ASSERT_FALSE(I.isNull());
      Pictures.insert(QByteArray(reinterpret_cast<const char*>(I.constBits()), static_cast<int>(I.sizeInBytes())));
    }
  EXPECT_EQ(Pictures.size(), 20u);
}

TEST(ApplicationIcon, IsOurOwnPicture) {
  const QIcon Icon = ApplicationIcon();
  ASSERT_FALSE(Icon.isNull());
  EXPECT_FALSE(Icon.pixmap(48, 48).isNull());
}

}  // namespace
}  // namespace vindral
