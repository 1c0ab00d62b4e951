// The main window made in two steps, as the program makes it: what the
// first frame shows before the window is shown, the rest right after the
// first paint or when a menu opens first. A user must see the same window
// either way: the same menus, keys and tool bars, the same first-start
// place, the picture of the command line in it.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <map>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "app/shell/Main.h"
#include "app/shell/ShellRules.h"
#include "app/shell/ShellServices.h"
#include "app/shell/ToolPanel.h"

namespace vindral {
namespace {

using namespace ::vindral::testing;

// The window is returned without being shown, so a test can look at it before the first paint.
// With TwoSteps false it is whole at once and serves as the model for the other.
std::unique_ptr<TVindral_Main> MakeWindow(bool TwoSteps, const std::vector<std::string>& Arguments = {}) {
  TMainOptions O;
  O.Arguments = Arguments;
  O.ProgramPath = (TestFolder() / "vindral").string();
  O.CompleteAfterFirstFrame = TwoSteps;
  return std::make_unique<TVindral_Main>(O);
}

QStringList MenuTitles(TVindral_Main& M) {
  QStringList Out;
  for (QAction* A : M.menuBar()->actions()) Out << A->text();
  return Out;
}

// Every action with a key: its text and the key.
std::map<std::string, std::string> Keys(TVindral_Main& M) {
  std::map<std::string, std::string> Out;
  // Actions with the same text share one entry and the last one found stays. PortableText keeps
  // the key names independent of platform and language.
  for (QAction* A : M.findChildren<QAction*>())
    if (!A->shortcut().isEmpty())
      Out[A->text().toStdString()] = A->shortcut().toString(QKeySequence::PortableText).toStdString();
  return Out;
}

// The entries of a menu and its submenus, one line each.
void Dump(QMenu* Menu, const std::string& Indent, std::string& Out) {
  // Each level of submenu is indented by two more blanks, so an entry that moved to another menu
  // changes the text as well.
  for (QAction* A : Menu->actions()) {
    Out += Indent + (A->isSeparator() ? std::string("-") : A->text().toStdString()) + "\n";
    if (A->menu()) Dump(A->menu(), Indent + "  ", Out);
  }
}

std::string Menus(TVindral_Main& M) {
  std::string Out;
  for (QAction* A : M.menuBar()->actions()) {
    Out += A->text().toStdString() + "\n";
    if (A->menu()) Dump(A->menu(), "  ", Out);
  }
  return Out;
}

QStringList ToolBars(TVindral_Main& M) {
  QStringList Out;
  // Each bar is noted with its number of actions, so a bar that exists but lacks a button is told
  // apart from a full one.
  for (QToolBar* B : M.findChildren<QToolBar*>())
    Out << B->objectName() + QStringLiteral(":%1").arg(B->actions().size());
  return Out;
}

// The windows other than Main that show while it is watched.
class TWindowWatch : public QObject {
 public:
  // As a filter on the application it sees the events of widgets that do not exist yet, which a
  // filter on single widgets could not.
  explicit TWindowWatch(QWidget* Main) : FMain(Main) { qApp->installEventFilter(this); }
  ~TWindowWatch() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* O, QEvent* E) override {
    // isWindow tells top-level widgets from those shown inside a parent. The cast is allowed
    // because isWidgetType was asked first.
    if (E->type() == QEvent::Show && O != FMain && O->isWidgetType() && static_cast<QWidget*>(O)->isWindow())
      Shown << QString::fromLatin1(O->metaObject()->className());
    // The watch just notes what it sees; false lets the event go on to its receiver.
    return false;
  }
  QStringList Shown;

 private:
  QWidget* FMain;
};

class StartupWindow : public ::testing::Test {
 protected:
  // The services outlive a test, so they are set back to fresh ones. A RunScript left behind would
  // hold references to locals of a finished test.
  void TearDown() override { ShellServices() = TShellServices(); }
};

// The model window is whole from the start and is not shown. The other is compared with it twice:
// caption and menu titles before the first paint, then tool bars, menu entries and keys after it.
TEST_F(StartupWindow, TheFirstFrameHasTheFrameTheMenusAndTheStatusBarTheRestFollowsThePaint) {
  auto Whole = MakeWindow(false);
  auto M = MakeWindow(true);
  EXPECT_FALSE(M->WindowComplete());
  EXPECT_EQ(MenuTitles(*M), MenuTitles(*Whole));
  EXPECT_EQ(M->windowTitle(), Whole->windowTitle());
  EXPECT_NE(M->findChild<QLabel*>(QStringLiteral("StatusPanel1")), nullptr);
  // Nothing the first frame does without is there yet.
  EXPECT_EQ(M->ToolPanel(), nullptr);
  EXPECT_EQ(M->LayerBand(), nullptr);
  EXPECT_EQ(M->findChild<QDockWidget*>(QStringLiteral("ToolPanel")), nullptr);
  EXPECT_TRUE(M->findChildren<QToolBar*>().isEmpty());

  // The watch has to be in place before show, since the bands are made during the first moments
  // after it.
  TWindowWatch Watch(M.get());
  M->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(M.get()));
  QTRY_VERIFY_WITH_TIMEOUT(M->WindowComplete(), 2000);
  // The bands of the panel go into it without a moment as windows of their own.
  EXPECT_TRUE(Watch.Shown.isEmpty()) << Watch.Shown.join(' ').toStdString();
  // No active window at all is accepted too, because some platforms do not activate a test's
  // window. What must not happen is that another window is active.
  EXPECT_TRUE(QApplication::activeWindow() == M.get() || !QApplication::activeWindow());
  EXPECT_NE(M->ToolPanel(), nullptr);
  EXPECT_NE(M->LayerBand(), nullptr);
  EXPECT_NE(M->findChild<QDockWidget*>(QStringLiteral("ToolPanel")), nullptr);
  EXPECT_EQ(ToolBars(*M), ToolBars(*Whole));
  EXPECT_EQ(Menus(*M), Menus(*Whole));
  EXPECT_EQ(Keys(*M), Keys(*Whole));
  // The icons of the whole window came with the rest.
  EXPECT_EQ(M->actFileOpen->icon().isNull(), Whole->actFileOpen->icon().isNull());
}

TEST_F(StartupWindow, EveryKeyIsThereBeforeTheRestIsMade) {
  auto Whole = MakeWindow(false);
  auto M = MakeWindow(true);
  ASSERT_FALSE(M->WindowComplete());
  const std::map<std::string, std::string> Expected = Keys(*Whole);
  EXPECT_EQ(Keys(*M), Expected);
  // Two empty maps would be equal as well, so the number of keys is checked on its own.
  EXPECT_GT(Expected.size(), 15u);
  // A key works where its action sits in a widget of the window.
  for (QAction* A : M->findChildren<QAction*>()) {
    if (A->shortcut().isEmpty()) continue;
    SCOPED_TRACE(A->text().toStdString());
    bool InWindow = false;
    // Qt looks for a shortcut through the widgets its action was added to. Walking up the parents
    // from each of them must reach the main window, or the key would exist but do nothing there.
    for (QObject* O : A->associatedObjects())
      for (QObject* P = O; P; P = P->parent())
        if (P == M.get()) InWindow = true;
    EXPECT_TRUE(InWindow);
  }
}

// Types Key into the window at its first paint, before the rest is made.
class TKeyAtFirstPaint : public QObject {
 public:
  TKeyAtFirstPaint(TVindral_Main& Main, QKeySequence Key) : FMain(Main), FKey(std::move(Key)) {}
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint && !Typed) {
      // Set before the key is sent, because handling the key may paint again and come back into
      // this filter.
      Typed = true;
      Active = QApplication::activeWindow() == &FMain;
      // Noted before the key is sent, since the command may itself lead to the rest being made.
      CompleteWhenTyped = FMain.WindowComplete();
      QTest::keySequence(&FMain, FKey);
    }
    return false;
  }
  // CompleteWhenTyped starts as true, so a key that was not typed cannot pass for one typed in
  // time.
  bool Typed = false, Active = false, CompleteWhenTyped = true;

 private:
  TVindral_Main& FMain;
  QKeySequence FKey;
};

TEST_F(StartupWindow, AKeyTypedAtTheFirstFrameReachesItsCommand) {
  auto M = MakeWindow(true);
  int Triggered = 0;
  // Only the counter answers "Speichern unter...".
  QObject::disconnect(M->actFileSaveAs, &QAction::triggered, nullptr, nullptr);
  QObject::connect(M->actFileSaveAs, &QAction::triggered, [&] { ++Triggered; });
  // Qt does not trigger a disabled action by its shortcut, and no picture is open that could be
  // saved.
  M->actFileSaveAs->setEnabled(true);
  TKeyAtFirstPaint Typist(*M, QKeySequence(Qt::Key_F12));
  // A scroll area is painted through its viewport, so that is where the paint event arrives.
  M->MdiArea()->viewport()->installEventFilter(&Typist);
  M->show();
  M->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(M.get()));
  QTRY_VERIFY_WITH_TIMEOUT(Typist.Typed, 2000);
  M->MdiArea()->viewport()->removeEventFilter(&Typist);
  EXPECT_FALSE(Typist.CompleteWhenTyped);
  // Shortcuts need an active window. Without one the missing trigger says nothing about the
  // window, so the test is skipped and not failed.
  if (!Typist.Active) GTEST_SKIP() << "the platform activates the window after its first paint";
  EXPECT_EQ(Triggered, 1);
}

TEST_F(StartupWindow, AMenuOpenedBeforeTheRestIsMadeShowsAllItsEntries) {
  // The file must be there before either window is made, as both take their script entries from
  // it.
  WriteFileBytes(TestFolder() / "Scripts.ini", "[Install]\r\nErster=@/eins.vis\r\nZweiter=@/zwei.vis\r\n");
  auto Whole = MakeWindow(false);
  std::string Expected;
  Dump(Whole->ScriptMenu(), "", Expected);
  auto M = MakeWindow(true);
  ASSERT_FALSE(M->WindowComplete());
  // Opened as the user opens it: its aboutToShow comes before it is laid out.
  M->ScriptMenu()->popup(QPoint(0, 0));
  // popup returns at once, unlike exec, so the entries can be read while the menu is open.
  std::string Shown;
  Dump(M->ScriptMenu(), "", Shown);
  M->ScriptMenu()->hide();
  // The window itself was not shown, so no paint can have completed it: opening the menu did.
  EXPECT_TRUE(M->WindowComplete());
  EXPECT_EQ(Shown, Expected);
  // Makes sure that the entries of Scripts.ini are in the text, since two menus without them would
  // be equal too.
  EXPECT_NE(Shown.find("Zweiter"), std::string::npos);
}

TEST_F(StartupWindow, TheFirstStartGrowsToTheSameSizeAsAWindowMadeAtOnce) {
  auto Whole = MakeWindow(false);
  const QRect Expected = Whole->geometry();
  Whole.reset();
  auto M = MakeWindow(true);
  M->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(M.get()));
  QTRY_VERIFY_WITH_TIMEOUT(M->WindowComplete(), 2000);
  Settle();
  // Just the size is compared, because the window system may choose the place of a shown window.
  EXPECT_EQ(M->geometry().size(), Expected.size());
}

TEST_F(StartupWindow, APictureOnTheCommandLineOpensInTheWholeWindow) {
  VINDRAL_REQUIRE_TOOL("convert");
  const auto Picture = MakeImage("bild.png", 320, 200);
  struct TSeen {
    QString Status[3];
    bool Navigator = false;
    QString Layers;
  };
  // Each window is gone when the lambda returns, so the two runs do not see each other's window.
  auto Open = [&](bool TwoSteps) -> TSeen {
    auto M = MakeWindow(TwoSteps, {Picture.string()});
    M->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(M.get()));
    // The picture may open after the window is shown, so the loop gives it up to about 3 seconds
    // before the count is checked.
    for (int I = 0; I < 300 && M->CountImageWindows() < 1; ++I) QTest::qWait(10);
    EXPECT_EQ(M->CountImageWindows(), 1);
    Settle();
    EXPECT_TRUE(M->WindowComplete());
    TSeen S;
    for (int I = 0; I < 3; ++I) S.Status[I] = M->StatusText(I);
    if (auto* N = M->findChild<QWidget*>(QStringLiteral("Navigator"))) S.Navigator = N->isVisible();
    EXPECT_EQ(M->ScriptArguments().size(), 1u);
    return S;
  };
  const TSeen Whole = Open(false), Two = Open(true);
  for (int I = 0; I < 3; ++I) EXPECT_EQ(Two.Status[I], Whole.Status[I]) << I;
  EXPECT_EQ(Two.Navigator, Whole.Navigator);
  // The comparison above would also hold if the Navigator were hidden in both windows.
  EXPECT_TRUE(Two.Navigator);
}

TEST_F(StartupWindow, AScriptOnTheCommandLineGetsItsArgumentsAsBefore) {
  VINDRAL_REQUIRE_TOOL("convert");
  std::vector<std::vector<std::string>> Runs;
  // The replacement records the parameters and runs nothing. It writes to Runs by reference, which
  // is why TearDown has to take it out again.
  ShellServices().RunScript = [&](TScriptRunHost& H, const std::string&, const std::string&) {
    Runs.push_back(H.ScriptParams());
  };
  const std::string Script = (TestFolder() / "lauf.vis").string();
  WriteFileBytes(Script, "procedure Main; begin end;");
  const std::string Picture = MakeImage("arg.png", 20, 20).string();
  auto M = MakeWindow(true, {Script, Picture});
  M->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(M.get()));
  QTRY_COMPARE_WITH_TIMEOUT(Runs.size(), size_t{1}, 3000);
  EXPECT_TRUE(M->WindowComplete());
  // After a script the picture is an argument for that script, so no image window may open for it.
  EXPECT_EQ(M->CountImageWindows(), 0);
  // The parameters are the program, the script and then the rest of the command line.
  EXPECT_EQ(Runs[0], (std::vector<std::string>{(TestFolder() / "vindral").string(), Script, Picture}));
}

// The window is closed while its tool panel does not exist yet. Closing must then leave the stored
// settings as they are and not write values that no panel ever supplied.
TEST_F(StartupWindow, AWindowClosedBeforeTheRestIsMadeKeepsTheSettings) {
  TDebuggerSettings Debugger;
  Debugger.Active = true;
  WriteDebuggerSettings(Debugger);
  TToolSettings Tools;
  // Read first, so that writing back changes BrushWidth and leaves the other tool settings alone.
  ReadToolSettings(Tools);
  Tools.BrushWidth = 33;
  WriteToolSettings(Tools);
  {
    // The window lives in a block of its own, so the settings are read after both its close and
    // its destruction.
    auto M = MakeWindow(true);
    ASSERT_FALSE(M->WindowComplete());
    EXPECT_TRUE(M->close());
  }
  TDebuggerSettings Read;
  ReadDebuggerSettings(Read);
  EXPECT_TRUE(Read.Active);
  TToolSettings ReadTools;
  ReadToolSettings(ReadTools);
  EXPECT_EQ(ReadTools.BrushWidth, 33);
}

}  // namespace
}  // namespace vindral
