// The layer list's in-place editors of every kind: where an editor goes in
// its cell, what End writes back for each kind, the keys that end or
// cancel, no end while a drop-down is open, the events, the stopped state
// and the one link at a time.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "ShellTestSupport.h"
#include "app/shell/VSTEdit.h"
#include "app/shell/VSTEditRules.h"
#include "app/shell/VSTEditorLink.h"
#include "foundation/controls/QHButtonEdit.h"
#include "foundation/controls/QHColorEdit.h"
#include "foundation/controls/QHComboEdit.h"
#include "foundation/controls/QHDateTimeEdit.h"
#include "foundation/controls/QHEdit.h"
#include "foundation/controls/QHFontEdit.h"
#include "foundation/controls/QHNumEdit.h"

namespace vindral {
namespace {

using namespace ::vindral::testing;

// Tests the tree's in-place editors, from two window-free checks of the geometry and key rules up
// to whole editing sessions. The fixture holds a tree, a Home widget where idle editors live, and
// a TVSTEditor that owns one editor for each kind. A session goes SetLink, Prepare, SetBounds,
// Begin, and then End or Cancel. Destroying the link moves the editor back to Home and clears the
// owner's link, which is why the tests keep links in inner blocks: the next session needs the
// place free.
TEST(VSTEditRules, AnEditorIsAtLeastFiftyPixelsWideWithinTheTree) {
  struct Case {
    const char* Name;
    // Left, top, width and height, as in Expected; the options speak of column edges instead.
    QRect Cell;
    TEditorBoundsOptions Options;
    // A right aligned cell from 100 to 130 keeps its right edge, so 50 pixels start at 80. A cell
    // at -20, 100 wide, ends at 80 and is cut to 0..80. One at 280 would reach 330 after widening
    // and is cut at the client width of 300, which leaves 20: the client limit wins over the
    // minimum.
    QRect Expected;
  } Cases[] = {
      {"wide enough", {10, 5, 80, 18}, {.ClientWidth = 300}, {10, 5, 80, 18}},
      {"narrow widens right", {10, 5, 30, 18}, {.ClientWidth = 300}, {10, 5, 50, 18}},
      {"right aligned widens left", {100, 5, 30, 18}, {.AlignRight = true, .ClientWidth = 300}, {80, 5, 50, 18}},
      {"negative left", {-20, 5, 100, 18}, {.ClientWidth = 300}, {0, 5, 80, 18}},
      {"limited by the client", {280, 5, 30, 18}, {.ClientWidth = 300}, {280, 5, 20, 18}},
      {"grid extensions take the column",
       {40, 5, 20, 18},
       {.GridExtensions = true, .ColumnLeft = 30, .ColumnRight = 130, .ClientWidth = 300},
       {30, 5, 100, 18}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(EditorBounds(C.Cell, C.Options), C.Expected);
  }
}

TEST(VSTEditRules, KeysThatEndOrCancelAndKindsWithEditors) {
  // With the second argument false the navigation keys end the editing; with true even Return is
  // left to the editor.
  EXPECT_EQ(EditorKeyAction(Qt::Key_Escape, false), TEditorKeyAction::Cancel);
  EXPECT_EQ(EditorKeyAction(Qt::Key_Return, false), TEditorKeyAction::EndAndNext);
  EXPECT_EQ(EditorKeyAction(Qt::Key_Down, false), TEditorKeyAction::EndAndNext);
  EXPECT_EQ(EditorKeyAction(Qt::Key_Up, false), TEditorKeyAction::EndAndPrevious);
  EXPECT_EQ(EditorKeyAction(Qt::Key_PageUp, false), TEditorKeyAction::EndAndPageUp);
  EXPECT_EQ(EditorKeyAction(Qt::Key_PageDown, false), TEditorKeyAction::EndAndPageDown);
  EXPECT_EQ(EditorKeyAction(Qt::Key_Return, true), TEditorKeyAction::None);
  EXPECT_EQ(EditorKeyAction(Qt::Key_A, false), TEditorKeyAction::None);
  for (int Kind : {1, 2, 3, 4, 6, 9, 10}) EXPECT_TRUE(IsEditorKind(Kind)) << Kind;
  // 0 and 11 lie just outside the range, 5, 7 and 8 are gaps within it.
  for (int Kind : {0, 5, 7, 8, 11}) EXPECT_FALSE(IsEditorKind(Kind)) << Kind;
}

class VSTEditorLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Window = std::make_unique<QWidget>();
    Window->resize(400, 300);
    Tree = new QTreeWidget(Window.get());
    Tree->setColumnCount(2);
    Tree->setGeometry(0, 0, 400, 300);
    for (int I = 0; I < 40; ++I) {
      auto* Row = new QTreeWidgetItem(Tree, QStringList{QStringLiteral("Ebene %1").arg(I), QStringLiteral("x")});
      // QTreeWidgetItem rows are not editable by default.
      Row->setFlags(Row->flags() | Qt::ItemIsEditable);
    }
    // Parent of the idle editors. The tests compare parentWidget() with it to see whether an
    // editor has been given back.
    Home = new QWidget(Window.get());
    Editor = new TVSTEditor(Window.get());
    Editor->SetEditor(new TQHEdit(Home));
    Editor->SetButtonEditor(new TQHButtonEdit(Home));
    auto* Combo = new TQHComboEdit(Home);
    Combo->addItems({QStringLiteral("eins"), QStringLiteral("zwei"), QStringLiteral("drei")});
    Editor->SetComboEditor(Combo);
    auto* Num = new TQHNumEdit(Home);
    Num->SetPrecision(0);
    Editor->SetNumEditor(Num);
    Editor->SetDateTimeEditor(new TQHDateTimeEdit(Home));
    Editor->SetColorEditor(new TQHColorEdit(Home));
    Editor->SetFontEditor(new TQHFontEdit(Home));
    Window->show();
    // The tests about keys and focus need a window that is really shown and active; a failed
    // assert here skips the test body.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
  }

  // A link of Kind on row Row, column Column, begun.
  std::unique_ptr<TVSTEditorLink> Begin(int Kind, int Row, int Column = 0) {
    auto Link = std::make_unique<TVSTEditorLink>(Editor, Kind);
    // The owner must know the link before the session starts, and it must have no other link at
    // this point.
    Editor->SetLink(Link.get());
    const QModelIndex Cell = Tree->model()->index(Row, Column);
    // The keys that move on count from the current row, so the edited cell is made current first.
    Tree->setCurrentIndex(Cell);
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(Link->Prepare(Tree, Cell, Column));
    // visualRect gives viewport coordinates, which fit because the editor becomes a child of the
    // viewport.
    Link->SetBounds(Tree->visualRect(Cell));
    EXPECT_TRUE(Link->Begin());
    // Lets the show and focus events through before a test sends keys.
    QApplication::processEvents();
    // The caller holds the session: when this pointer goes, the editor leaves the cell.
    return Link;
  }
  // Reads the tree's own data, so it shows what was written back and not what the editor displays.
  QString CellText(int Row, int Column = 0) { return Tree->topLevelItem(Row)->text(Column); }

  // Destroying Window also deletes its child widgets, so the fixture keeps plain pointers to them
  // and deletes none itself.
  std::unique_ptr<QWidget> Window;
  QTreeWidget* Tree = nullptr;
  QWidget* Home = nullptr;
  TVSTEditor* Editor = nullptr;
};

TEST_F(VSTEditorLinkTest, EveryKindWritesItsValueWhenItChanged) {
  struct Case {
    const char* Name;
    int Kind;
    std::function<void(QWidget*)> Edit;
    // Asked from the editor where its wording is not fixed here, as with number format, colour
    // names and the fonts of the machine.
    std::function<QString(QWidget*)> Expected;
  } Cases[] = {
      {"text", vekText, [](QWidget* E) { static_cast<TQHEdit*>(E)->SetText(QStringLiteral("Himmel")); },
       [](QWidget*) { return QStringLiteral("Himmel"); }},
      {"button", vekButton, [](QWidget* E) { static_cast<TQHButtonEdit*>(E)->SetText(QStringLiteral("Knopf")); },
       [](QWidget*) { return QStringLiteral("Knopf"); }},
      {"combo", vekCombo,
       [](QWidget* E) {
         // setCurrentIndex does not emit activated, which QComboBox keeps for choices by the user,
         // so the signal is sent by hand. The colour and font cases do the same.
         auto* C = static_cast<TQHComboEdit*>(E);
         C->setCurrentIndex(2);
         emit C->activated(2);
       },
       [](QWidget*) { return QStringLiteral("drei"); }},
      {"number", vekNum, [](QWidget* E) { static_cast<TQHNumEdit*>(E)->SetValueAndNotify(42); },
       [](QWidget* E) { return static_cast<TQHNumEdit*>(E)->ValueText(); }},
      {"date", vekDateTime, [](QWidget* E) { static_cast<TQHDateTimeEdit*>(E)->SetDate(QDate(2024, 3, 7)); },
       [](QWidget*) { return QStringLiteral("07.03.2024"); }},
      {"colour", vekColor,
       [](QWidget* E) {
         auto* C = static_cast<TQHColorEdit*>(E);
         C->setCurrentIndex(1);
         emit C->activated(1);
       },
       [](QWidget* E) { return static_cast<TQHColorEdit*>(E)->Text(); }},
      {"font", vekFont,
       [](QWidget* E) {
         auto* F = static_cast<TQHFontEdit*>(E);
         // The font list depends on the machine; with a single font the first one has to do.
         F->setCurrentIndex(F->count() > 1 ? 1 : 0);
         emit F->activated(F->currentIndex());
       },
       [](QWidget* E) { return static_cast<TQHFontEdit*>(E)->FontName(); }},
  };
  // Each kind gets a row of its own, so the cell still holds "x" when its turn comes.
  int Row = 0;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const QString Before = CellText(Row, 1);
    {
      // The inner block ends this link before the checks on the returned editor and before the
      // next kind starts.
      auto Link = Begin(C.Kind, Row, 1);
      QWidget* E = Link->EditorControl();
      // The link borrows the owner's editor of that kind and makes none of its own.
      ASSERT_EQ(E, Editor->EditorOfKind(C.Kind));
      EXPECT_EQ(E->parentWidget(), Tree->viewport());
      EXPECT_TRUE(E->isVisible());
      C.Edit(E);
      EXPECT_TRUE(Link->Changed());
      // Taken before End, while the editor still shows the value that is to be written.
      const QString Expected = C.Expected(E);
      EXPECT_FALSE(Expected.isEmpty());
      EXPECT_TRUE(Link->End());
      EXPECT_EQ(CellText(Row, 1), Expected);
      // Without this a kind whose new value happened to equal the old text would pass with nothing
      // written.
      EXPECT_NE(CellText(Row, 1), Before);
      EXPECT_FALSE(E->isVisible());
      // Stopped: nothing more.
      EXPECT_FALSE(Link->Begin());
      EXPECT_FALSE(Link->End());
      EXPECT_FALSE(Link->Cancel());
    }
    // Gone: the editor is back home and the owner has no link.
    EXPECT_EQ(Editor->EditorOfKind(C.Kind)->parentWidget(), Home);
    EXPECT_EQ(Editor->Link(), nullptr);
    ++Row;
  }
  // Unchanged, nothing is written.
  auto Link = Begin(vekText, 20);
  // The tree's text is changed behind the editor, which still holds "Ebene 20". Had End written in
  // spite of no change, that old text would be back.
  Tree->topLevelItem(20)->setText(0, QStringLiteral("bleibt"));
  EXPECT_TRUE(Link->End());
  EXPECT_EQ(CellText(20), QStringLiteral("bleibt"));
}

TEST_F(VSTEditorLinkTest, PrepareRefusesOtherViewsAndKindsWithoutEditor) {
  // A list is not a tree, and Prepare accepts a tree only.
  QListWidget List(Window.get());
  List.addItem(QStringLiteral("a"));
  TVSTEditorLink OnList(Editor, vekText);
  EXPECT_FALSE(OnList.Prepare(&List, List.model()->index(0, 0), 0));
  // 5 is one of the kinds for which IsEditorKind is false.
  TVSTEditorLink NoEditor(Editor, 5);
  EXPECT_FALSE(NoEditor.Prepare(Tree, Tree->model()->index(0, 0), 0));
  // vekCombo is a valid kind, but this owner was never given a combo editor.
  TVSTEditor Empty;
  TVSTEditorLink Unassigned(&Empty, vekCombo);
  EXPECT_FALSE(Unassigned.Prepare(Tree, Tree->model()->index(0, 0), 0));
}

TEST_F(VSTEditorLinkTest, EnterStoresAndMovesOnEscKeepsTheOldText) {
  {
    auto Link = Begin(vekText, 3);
    QWidget* E = Link->EditorControl();
    static_cast<TQHEdit*>(E)->SetText(QStringLiteral("Neu"));
    QTest::keyClick(E, Qt::Key_Return);
    EXPECT_TRUE(Link->Stopped());
    EXPECT_EQ(CellText(3), QStringLiteral("Neu"));
    // Return moves from row 3 to row 4 after storing.
    EXPECT_EQ(Tree->currentIndex().row(), 4);
    // The focus goes back to the tree, so the user can go on with the keyboard.
    EXPECT_TRUE(Tree->hasFocus());
  }
  {
    auto Link = Begin(vekText, 6);
    QWidget* E = Link->EditorControl();
    static_cast<TQHEdit*>(E)->SetText(QStringLiteral("Weg"));
    QTest::keyClick(E, Qt::Key_Escape);
    EXPECT_TRUE(Link->Stopped());
    // Cancel drops the typed text, and the current row stays at 6.
    EXPECT_EQ(CellText(6), QStringLiteral("Ebene 6"));
    EXPECT_EQ(Tree->currentIndex().row(), 6);
  }
  {
    // Up leaves the cell even in the number editor, where it might be expected to step the value.
    auto Link = Begin(vekNum, 6, 1);
    QTest::keyClick(Link->EditorControl(), Qt::Key_Up);
    EXPECT_EQ(Tree->currentIndex().row(), 5);
  }
  {
    // Page Down walks rows until they fill the tree's height.
    auto Link = Begin(vekText, 0);
    QTest::keyClick(Link->EditorControl(), Qt::Key_PageDown);
    const int RowHeight = Tree->visualRect(Tree->model()->index(1, 0)).height();
    ASSERT_GT(RowHeight, 0);
    // Division rounded up. With a viewport of 300 and rows of 18 it gives (300 + 17) / 18 = 17,
    // since 16 rows fill only 288. As the walk starts at row 0, the number of rows is also the row
    // reached.
    const int Expected = (Tree->viewport()->height() + RowHeight - 1) / RowHeight;
    EXPECT_EQ(Tree->currentIndex().row(), Expected);
  }
  {
    // With Shift the keys are the editor's.
    auto Link = Begin(vekText, 8);
    QTest::keyClick(Link->EditorControl(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_FALSE(Link->Stopped());
  }
}

TEST_F(VSTEditorLinkTest, LeavingEndsExceptWhileADropDownIsOpen) {
  // Another widget that can take the focus. It is a local and goes before Window, so the parent
  // never deletes it.
  QLineEdit Elsewhere(Window.get());
  Elsewhere.setGeometry(0, 280, 100, 20);
  Elsewhere.show();
  std::vector<std::string> Trace;
  Editor->OnChange = [&](QWidget* E) { Trace.push_back(E == Editor->ComboEditor() ? "Change combo" : "Change"); };
  Editor->OnEnter = [&](QWidget*) { Trace.push_back("Enter"); };
  Editor->OnExit = [&](QWidget*) { Trace.push_back("Exit"); };
  // Declared after Trace, so it is destroyed first and events sent on its way out still find the
  // vector.
  auto Link = Begin(vekCombo, 2, 1);
  auto* Combo = static_cast<TQHComboEdit*>(Link->EditorControl());
  EXPECT_TRUE(Combo->hasFocus());
  Combo->SetDroppedDown(true);
  QApplication::processEvents();
  // The next checks mean nothing unless the list is really open.
  ASSERT_TRUE(Combo->DroppedDown());
  EXPECT_TRUE(Link->ShowsOwnPopup());
  // The keys belong to the open list.
  QKeyEvent Enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(Combo, &Enter);
  EXPECT_FALSE(Link->Stopped());
  Combo->setCurrentIndex(1);
  emit Combo->activated(1);
  Combo->SetDroppedDown(false);
  QApplication::processEvents();
  // Closing the list leaves the focus in the editor, so the session goes on.
  EXPECT_FALSE(Link->Stopped());
  // Moving the focus away with the list closed is what ends the session and stores the choice.
  Elsewhere.setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(Link->Stopped());
  EXPECT_EQ(CellText(2, 1), QStringLiteral("zwei"));
  ASSERT_FALSE(Trace.empty());
  EXPECT_EQ(Trace.front(), "Enter");
  // Only the first and last events have a fixed place; the change just has to come somewhere
  // between.
  EXPECT_NE(std::find(Trace.begin(), Trace.end(), "Change combo"), Trace.end());
  EXPECT_EQ(Trace.back(), "Exit");
}

TEST_F(VSTEditorLinkTest, OneLinkAtATime) {
  // CreateTextLink fills this pointer and registers the link with the owner as well.
  std::shared_ptr<TVSTEditorLink> First;
  Editor->CreateTextLink(First, QStringLiteral("Ebene 1"));
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(First->Kind(), vekText);
  EXPECT_EQ(Editor->Link(), First.get());
  EXPECT_EQ(Editor->Editor()->Text(), QStringLiteral("Ebene 1"));
  TVSTEditorLink Second(Editor, vekCombo);
  {
    // The answer has to be ready before SetLink, which reports the refusal in a message box.
    TBoxAnswers Answers({QMessageBox::Ok});
    Editor->SetLink(&Second);
    Settle();
    EXPECT_EQ(Answers.Texts(), QStringList{QStringLiteral("TVSTEditor: Failure in SetLink (must be nil)!")});
  }
  EXPECT_EQ(Editor->Link(), First.get());
  {
    // A refused link that goes leaves the current one and its editor alone.
    ASSERT_TRUE(First->Prepare(Tree, Tree->model()->index(1, 0), 0));
    // Same kind as First, so both stand for the same editor; a destructor that did not check which
    // link is current would carry it off.
    auto Refused = std::make_unique<TVSTEditorLink>(Editor, vekText);
    TBoxAnswers Answers({QMessageBox::Ok});
    Editor->SetLink(Refused.get());
    Settle();
    Refused.reset();
    EXPECT_EQ(Editor->Link(), First.get());
    EXPECT_EQ(Editor->Editor()->parentWidget(), Tree->viewport());
  }
  First.reset();
  // First was the current link, so its end does send the editor home.
  EXPECT_EQ(Editor->Editor()->parentWidget(), Home);
  EXPECT_EQ(Editor->Link(), nullptr);
  // With the place free again, the link that was refused before is accepted.
  Editor->SetLink(&Second);
  EXPECT_EQ(Editor->Link(), &Second);
  // Null is accepted while a link is set; this clears the owner before Second goes out of scope.
  Editor->SetLink(nullptr);
}

}  // namespace
}  // namespace vindral
