// The script editor: the modified state and "&Speichern", the save question
// before New, Open and a run, the file commands, and the mark of a compiler
// message.

#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "ScriptUiTestSupport.h"
#include "TestSupport.h"
#include "app/script_ui/ScriptEdit.h"
#include "app/script_ui/ScriptEditRules.h"
#include "app/script_ui/ScriptRun.h"
#include "app/script_ui/ScriptServices.h"
#include "script/engine/vsErrors.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using testing::OnNextDialog;
using testing::ReadFileBytes;
using testing::TBoxAnswers;
using testing::TestFolder;
using testing::WriteFileBytes;

// Picks Name in the next file dialog (empty: cancels it).
void AnswerFileDialog(const std::string& Name, QString* Title = nullptr) {
  OnNextDialog([Name, Title](QDialog* D) {
    auto* F = qobject_cast<QFileDialog*>(D);
    if (!F) return false;
    if (Title) *Title = F->windowTitle();
    if (Name.empty()) return false;
    F->selectFile(QString::fromStdString(Name));
    D->accept();
    return true;
  });
}

void Type(QPlainTextEdit* Source, const QString& Text) {
  Source->setFocus();
  QTest::keyClicks(Source, Text);
}

TEST(ScriptEditRules, ScriptFilesKeepTheirEncodingAndLineEnds) {
  const struct {
    std::string Bytes;
    const char* Text;
    bool Windows1252, CrLf;
  } Cases[] = {
      {"a\r\nb\r\n", "a\nb\n", false, true},
      {"a\nb", "a\nb", false, false},
      {"a\rb\r\n", "a\nb\n", false, false},
      {"Gr\xc3\xb6\xc3\x9f"
       "e\n",
       "Größe\n", false, false},
      {"Gr\xf6\xdf"
       "e\r\n",
       "Größe\n", true, true},
      {"\xef\xbb\xbfx\n", "x\n", false, false},
      // Only the first mark is the file's; a second one is text.
      {"\xef\xbb\xbf\xef\xbb\xbfx\n", "\xef\xbb\xbfx\n", false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    const TScriptFileText F = DecodeScriptFile(C.Bytes);
    EXPECT_EQ(F.Text.toStdString(), C.Text);
    EXPECT_EQ(F.Windows1252, C.Windows1252);
    EXPECT_EQ(F.CrLf, C.CrLf);
  }
  EXPECT_EQ(EncodeScriptFile(QStringLiteral("Größe\nx"), true, true),
            "Gr\xf6\xdf"
            "e\r\nx\r\n");
  EXPECT_EQ(EncodeScriptFile(QStringLiteral("Größe\nx\n"), false, false),
            "Gr\xc3\xb6\xc3\x9f"
            "e\nx\n");
  // Texts that begin with U+FEFF read back whole.
  for (const char* Bytes : {"\xef\xbb\xbf\xef\xbb\xbf\xef\xbb\xbf", "\xef\xbb\xbf\xef\xbb\xbfs=': G'e cr\r",
                            "\xef\xbb\xbf\xef\xbb\xbf\xef\xbb\xbf\x1a"}) {
    const TScriptFileText F = DecodeScriptFile(Bytes);
    QString Expected = F.Text;
    if (!Expected.endsWith('\n')) Expected += '\n';
    EXPECT_EQ(DecodeScriptFile(EncodeScriptFile(F.Text, F.Windows1252, F.CrLf)).Text, Expected) << Bytes;
  }
}

TEST(ScriptEdit, TypingEnablesSaveAndSavingDisablesIt) {
  TScriptEdit E;
  E.SetFileType("vis", "Vindral Image Script");
  E.show();
  EXPECT_EQ(E.windowTitle(), QStringLiteral("Script Editor"));
  EXPECT_EQ(E.size(), QSize(640, 480));
  EXPECT_TRUE(E.actFileSave->isEnabled());  // enabled at creation
  for (QAction* A : {E.actFilePrint, E.actEditCut, E.actEditCopy, E.actEditPaste}) EXPECT_FALSE(A->isEnabled());
  const std::string File = (TestFolder() / "s.vis").string();
  WriteFileBytes(File, "procedure Main;\r\nbegin\r\nend;\r\n");
  AnswerFileDialog(File);
  E.FileOpen();
  EXPECT_EQ(E.FileName(), File);
  EXPECT_FALSE(E.Modified());
  // Still enabled: "&Speichern" follows the modified state from its first change on.
  EXPECT_TRUE(E.actFileSave->isEnabled());
  E.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&E));
  E.Source->moveCursor(QTextCursor::End);
  E.Source->setFocus();
  QTest::keyClick(E.Source, Qt::Key_Return);
  Type(E.Source, QStringLiteral("// x"));
  EXPECT_TRUE(E.Modified());
  EXPECT_TRUE(E.actFileSave->isEnabled());
  QTest::keyClick(E.Source, Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(E.Modified());
  EXPECT_FALSE(E.actFileSave->isEnabled());
  // The file keeps its CR LF line ends.
  EXPECT_EQ(ReadFileBytes(File), "procedure Main;\r\nbegin\r\nend;\r\n// x\r\n");
  Type(E.Source, QStringLiteral("y"));
  EXPECT_TRUE(E.actFileSave->isEnabled());
}

// An edit that is taken back by hand leaves the file as it was, blank
// lines at its end included.
TEST(ScriptEdit, OpeningAndSavingAgainWritesTheSameBytes) {
  const char* Files[] = {"a\n", "a\n\n", "a\r\n\r\n\r\n", "\n\nbegin end.\n",
                         "Gr\xf6\xdf"
                         "e\r\n\r\n"};
  for (const char* Bytes : Files) {
    SCOPED_TRACE(::testing::PrintToString(std::string(Bytes)));
    TScriptEdit E;
    E.show();
    const std::string File = (TestFolder() / "same.vis").string();
    WriteFileBytes(File, Bytes);
    ASSERT_TRUE(E.LoadFromFile(File));
    E.SetFileName(File);
    Type(E.Source, QStringLiteral("x"));
    QTest::keyClick(E.Source, Qt::Key_Backspace);
    ASSERT_TRUE(E.Modified());
    E.FileSave();
    EXPECT_FALSE(E.Modified());
    EXPECT_EQ(ReadFileBytes(File), Bytes);
  }
}

// What is typed is what is saved: a character that Windows-1252 cannot
// hold is not saved as "?" (the file is written as UTF-8 from then on), and
// a no-break space is not turned into a blank.
TEST(ScriptEdit, EveryCharacterIsSavedAsTyped) {
  TScriptEdit E;
  E.show();
  const std::string File = (TestFolder() / "ansi.vis").string();
  WriteFileBytes(File,
                 "// Gr\xf6\xdf"
                 "e\r\n");
  ASSERT_TRUE(E.LoadFromFile(File));
  E.SetFileName(File);
  E.Source->moveCursor(QTextCursor::End);
  E.Source->insertPlainText(QString::fromUtf8(" \xe2\x82\xac"));  // the euro sign is in the code page
  E.FileSave();
  EXPECT_EQ(ReadFileBytes(File),
            "// Gr\xf6\xdf"
            "e \x80\r\n");
  E.Source->insertPlainText(QString::fromUtf8(" \xc5\x82"));  // l with stroke is not
  E.FileSave();
  EXPECT_FALSE(E.Modified());
  EXPECT_EQ(ReadFileBytes(File),
            "// Gr\xc3\xb6\xc3\x9f"
            "e \xe2\x82\xac \xc5\x82\r\n");
  // A no-break space inside a string stays one, in the file and in what runs.
  E.Source->insertPlainText(
      QString::fromUtf8("\n'a\xc2\xa0"
                        "b'"));
  EXPECT_TRUE(
      E.Text().endsWith(QString::fromUtf8("'a\xc2\xa0"
                                          "b'")));
  E.FileSave();
  EXPECT_EQ(ReadFileBytes(File),
            "// Gr\xc3\xb6\xc3\x9f"
            "e \xe2\x82\xac \xc5\x82\r\n'a\xc2\xa0"
            "b'\r\n");
}

TEST(ScriptEdit, NewAndOpenAskFirstAndCancelKeepsTextAndName) {
  TScriptEdit E;
  E.SetFileType("vis", "Vindral Image Script");
  E.show();
  const std::string File = (TestFolder() / "a.vis").string();
  WriteFileBytes(File, "begin end.\n");
  ASSERT_TRUE(E.LoadFromFile(File));
  E.SetFileName(File);
  Type(E.Source, QStringLiteral("x"));
  const QString Text = E.Text();
  {
    TBoxAnswers Boxes({QMessageBox::Cancel});
    E.actFileNew->trigger();
    EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("Script wurde geändert. Speichern?")});
  }
  EXPECT_EQ(E.Text(), Text);
  EXPECT_EQ(E.FileName(), File);
  EXPECT_TRUE(E.Modified());
  {
    TBoxAnswers Boxes({QMessageBox::Cancel});
    E.actFileOpen->trigger();  // no dialog follows the Cancel
    EXPECT_EQ(Boxes.Texts().size(), 1);
  }
  EXPECT_EQ(E.Text(), Text);
  {
    TBoxAnswers Boxes({QMessageBox::No});
    E.actFileNew->trigger();
  }
  EXPECT_EQ(E.Text(), QString());
  EXPECT_EQ(E.FileName(), "");
  EXPECT_EQ(E.windowTitle(), QStringLiteral("Script Editor - []"));
  EXPECT_FALSE(E.Modified());
  EXPECT_EQ(ReadFileBytes(File), "begin end.\n");
}

TEST(ScriptEdit, SaveOfANewScriptAsksForANameAndYesSavesBeforeNew) {
  TScriptEdit E;
  E.SetFileType("vis", "Vindral Image Script");
  E.show();
  Type(E.Source, QStringLiteral("begin end."));
  QString Title;
  AnswerFileDialog({}, &Title);
  E.FileSave();
  EXPECT_EQ(Title, QStringLiteral("Script speichern"));
  EXPECT_TRUE(E.Modified());
  EXPECT_EQ(E.FileName(), "");
  // Yes on the question, then a cancelled save dialog: nothing is lost.
  {
    AnswerFileDialog({});
    TBoxAnswers Boxes({QMessageBox::Yes});
    EXPECT_FALSE(E.QuerySave());
  }
  EXPECT_EQ(E.Text(), QStringLiteral("begin end."));
  const std::string File = (TestFolder() / "new.vis").string();
  {
    AnswerFileDialog(File);
    TBoxAnswers Boxes({QMessageBox::Yes});
    E.actFileNew->trigger();
  }
  EXPECT_EQ(ReadFileBytes(File), "begin end.\n");
  EXPECT_EQ(E.Text(), QString());
  // A file that cannot be written keeps the text modified, with a box.
  Type(E.Source, QStringLiteral("x"));
  fs::create_directory(TestFolder() / "dir.vis");
  E.SetFileName((TestFolder() / "dir.vis").string());
  {
    TBoxAnswers Boxes;
    E.FileSave();
    ASSERT_EQ(Boxes.Texts().size(), 1);
    EXPECT_TRUE(Boxes.Texts()[0].endsWith(QStringLiteral(" kann nicht erstellt werden.")));
  }
  EXPECT_TRUE(E.Modified());
}

TEST(ScriptEdit, ClosingOnlyHidesUntilTheMainWindowCloses) {
  TScriptEdit E;
  E.show();
  Type(E.Source, QStringLiteral("abc"));
  E.close();
  EXPECT_FALSE(E.isVisible());
  E.show();
  EXPECT_EQ(E.Text(), QStringLiteral("abc"));
  E.SetClosing(true);
  EXPECT_TRUE(E.close());
}

// The marked stretch: line, first and last column of the text laid out
// bold and red (Line -1: none).
struct TShown {
  int Line = -1, From = -1, To = -1;
  bool BoldRed = false;
};
TShown ShownMark(const QPlainTextEdit& Source) {
  TShown S;
  for (QTextBlock B = Source.document()->begin(); B.isValid(); B = B.next())
    for (const QTextLayout::FormatRange& R : B.layout()->formats())
      if (R.format.foreground().color() == Qt::red && R.length > 0) {
        S.Line = B.blockNumber() + 1;
        S.From = R.start + 1;
        S.To = R.start + R.length;
        S.BoldRed = R.format.fontWeight() == QFont::Bold;
        return S;
      }
  return S;
}

// A compile with an error in line 12 and another in line 15, through the
// real run routine.
class ScriptEditMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    Main.resize(300, 200);
    Main.show();
    Session = std::make_unique<TScriptSession>(&Main);
    Host.MainWindow = &Main;
    Host.Port = Session.get();
    std::string Text = "procedure Main;\nvar\n  i: Integer;\nbegin\n";
    for (int L = 5; L <= 11; ++L) Text += "  i := " + std::to_string(L) + ";\n";
    Text += "  i := i + {$NOSUCH} 1;\n";  // line 12: an unknown switch, and the compile goes on
    Text += "  i := 13;\n  i := 14;\n";
    Text += "  i := i +;\n";  // line 15: the compile stops here
    Text += "end;\n";
    File = (TestFolder() / "errors.vis").string();
    WriteFileBytes(File, Text);
    Host.Params = {"vindral", File};
    MakeScriptServices().RunScript(Host, File, "Main");
  }
  TScriptEdit& E() { return Session->Edit(); }
  // Read from the formats the view lays its lines out with, so that a mark
  // drawn only over the text (which cannot make it bold) is not taken for one.
  TShown Mark() { return ShownMark(*E().Source); }
  const TScriptMsg* Message(int Row) {
    auto* Item = E().Msgs->item(Row);
    return Item ? dynamic_cast<const TScriptMsg*>(
                      reinterpret_cast<const TvsMsg*>(Item->data(Qt::UserRole).value<quintptr>()))
                : nullptr;
  }

  QWidget Main;
  std::unique_ptr<TScriptSession> Session;
  testing::TFakeHost Host;
  std::string File;
};

TEST_F(ScriptEditMessages, TheFirstMessageMarksItsLineAndAClickMovesTheMark) {
  ASSERT_EQ(E().Msgs->count(), 2);
  ASSERT_TRUE(E().isVisible());
  const TScriptMsg* First = Message(0);
  const TScriptMsg* Second = Message(1);
  ASSERT_TRUE(First && Second);
  EXPECT_EQ(First->ScriptPos.Line, 12);
  EXPECT_EQ(Second->ScriptPos.Line, 15);
  TShown M = Mark();
  EXPECT_EQ(M.Line, 12);
  EXPECT_EQ(M.From, 1);
  EXPECT_EQ(M.To, static_cast<int>(std::string("  i := i + {$NOSUCH} 1;").size()));
  EXPECT_TRUE(M.BoldRed);
  QTextCursor Caret = E().Source->textCursor();
  EXPECT_EQ(Caret.blockNumber() + 1, 12);
  EXPECT_EQ(Caret.selectionStart() - Caret.block().position() + 1, First->ScriptPos.Col);
  EXPECT_EQ(Caret.selectedText().size(), 1);
  // Marking is no edit.
  EXPECT_FALSE(E().Modified());
  EXPECT_FALSE(E().Source->document()->isUndoAvailable());

  const QRect Row = E().Msgs->visualItemRect(E().Msgs->item(1));
  QTest::mouseClick(E().Msgs->viewport(), Qt::LeftButton, {}, Row.center());
  M = Mark();
  EXPECT_EQ(M.Line, 15);
  EXPECT_TRUE(M.BoldRed);
  EXPECT_EQ(E().HighlightedMessage(), Second);
  Caret = E().Source->textCursor();
  EXPECT_EQ(Caret.blockNumber() + 1, 15);
  EXPECT_EQ(Caret.selectionStart() - Caret.block().position() + 1, Second->ScriptPos.Col);
  EXPECT_FALSE(E().Modified());
}

TEST_F(ScriptEditMessages, HidingAndShowingKeepsTextNameAndMessages) {
  const QString Text = E().Text();
  E().close();
  EXPECT_FALSE(E().isVisible());
  Session->Show();
  EXPECT_EQ(E().Text(), Text);
  EXPECT_EQ(E().FileName(), File);
  EXPECT_EQ(E().Msgs->count(), 2);
  EXPECT_TRUE(E().Msgs->isVisible());
  // Typing drops the mark as recolouring would, and the next run clears the list.
  E().Source->setFocus();
  QTest::keyClick(E().Source, Qt::Key_End);
  QTest::keyClicks(E().Source, QStringLiteral(" "));
  EXPECT_EQ(Mark().Line, -1);
  WriteFileBytes(File, "procedure Main; begin end;\n");
  TBoxAnswers Boxes({QMessageBox::No});
  E().SetFileName("");
  MakeScriptServices().RunScript(Host, File, "Main");
  EXPECT_EQ(E().Msgs->count(), 0);
  EXPECT_EQ(E().HighlightedMessage(), nullptr);
}

}  // namespace
}  // namespace vindral

namespace vindral {
namespace {

// The engine counts the characters of its 8-bit text; the editor's text is
// Unicode: an umlaut before the error must not shift the caret.
TEST(ScriptEditMark, UmlautsBeforeTheErrorKeepTheCaretOnItsCharacter) {
  QWidget Main;
  Main.show();
  TScriptSession Session(&Main);
  testing::TFakeHost Host;
  Host.MainWindow = &Main;
  Host.Port = &Session;
  const std::string File = (TestFolder() / "umlaut.vis").string();
  WriteFileBytes(File, "procedure Main; var s: String;\nbegin\n  s := 'Größe' + 'äöü' +;\nend;\n");
  Host.Params = {"vindral", File};
  MakeScriptServices().RunScript(Host, File, "Main");
  TScriptEdit& E = Session.Edit();
  ASSERT_EQ(E.Msgs->count(), 1);
  const QTextCursor Caret = E.Source->textCursor();
  EXPECT_EQ(Caret.blockNumber(), 2);
  EXPECT_EQ(Caret.selectedText(), QStringLiteral(";"));
  const TShown M = ShownMark(*E.Source);
  EXPECT_EQ(M.Line, 3);
  EXPECT_EQ(M.From, 1);
  EXPECT_EQ(M.To, QStringLiteral("  s := 'Größe' + 'äöü' +;").size());
  EXPECT_TRUE(M.BoldRed);
}

// The message list is emptied at each run: a mark whose message went must
// not stay on a line that now compiles (the fault was in an included file
// that has been mended meanwhile).
TEST(ScriptEditMark, ARunThatCompilesLeavesNoMark) {
  QWidget Main;
  Main.show();
  TScriptSession Session(&Main);
  testing::TFakeHost Host;
  Host.MainWindow = &Main;
  Host.Port = &Session;
  const std::string Inc = (TestFolder() / "parts.inc").string();
  const std::string File = (TestFolder() / "uses.vis").string();
  WriteFileBytes(Inc, "procedure Other; begin end;\n");
  WriteFileBytes(File, "{$I 'parts.inc'}\nprocedure Main;\nbegin\n  Missing;\nend;\n");
  Host.Params = {"vindral", File};
  MakeScriptServices().RunScript(Host, File, "Main");
  TScriptEdit& E = Session.Edit();
  ASSERT_EQ(E.Msgs->count(), 1) << E.Msgs->item(0)->text().toStdString();
  ASSERT_EQ(ShownMark(*E.Source).Line, 4);
  WriteFileBytes(Inc, "procedure Missing; begin end;\n");
  MakeScriptServices().RunScript(Host, File, "Main");
  EXPECT_EQ(E.Msgs->count(), 0);
  EXPECT_EQ(ShownMark(*E.Source).Line, -1);
  EXPECT_FALSE(E.Modified());
}

}  // namespace
}  // namespace vindral
