// The in-place editors: the memo editor's keys (typing, selection, word
// and line moves, formats, sizes, alignment), its clipboard block beside
// CR LF text, and the text box over a text object (Enter writes back,
// Escape undoes the last change, characters outside Windows-1252 are refused).

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "TestSupport.h"
#include "app/shell/PxEdit.h"
#include "app/shell/PxTextEdit.h"
#include "app/shell/RasterVect.h"
#include "app/vector/PxTextMemoClip.h"
#include "platform/rtl/Clipboard.h"

namespace vindral {
namespace {

// Typed characters as the keyboard sends them (any character, not only ASCII).
void TypeInto(QWidget* W, const QString& Text) {
  // The key code carries the upper-case letter or digit for ASCII and Key_unknown for the rest,
  // while the character itself travels in the event's text. QString is walked by UTF-16 units, so
  // a character beyond the first 65536 would arrive as two.
  for (QChar C : Text) {
    QKeyEvent Down(QEvent::KeyPress,
                   C.isLetterOrNumber() && C.unicode() < 128 ? C.toUpper().unicode() : Qt::Key_unknown, Qt::NoModifier,
                   QString(C));
    QApplication::sendEvent(W, &Down);
    QKeyEvent Up(QEvent::KeyRelease, Down.key(), Qt::NoModifier, QString(C));
    QApplication::sendEvent(W, &Up);
  }
}

// Gives each test a shown, empty memo editor and a clipboard in memory, so that copying does not
// touch the clipboard of the desktop.
class MemoEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    E = std::make_unique<TPxTextEdit>();
    E->resize(300, 200);
    TPxTextControl& L = E->Layout();
    SetFaceName(L.Font, "Arial");
    // A negative height is the Windows way to give the height of the characters rather than that
    // of the line cell.
    L.Font.lfHeight = -13;
    L.BoxBrushStyle = bsSolid;
    E->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(E.get()));
    Load("");
    SetClipboardPort(&Clip);
  }
  // Clip dies with the fixture, so the global port must let go of it first.
  void TearDown() override { SetClipboardPort(nullptr); }
  // Initialise has to follow SetContent so that the editor starts from the new text. The empty
  // lists leave the formats to the editor.
  void Load(const std::string& Text) {
    E->SetContent(Text, {}, {});
    E->Initialise();
  }
  void Key(Qt::Key K, Qt::KeyboardModifiers M = {}) { QTest::keyClick(E.get(), K, M); }
  void Type(const char* Text) { TypeInto(E.get(), QString::fromUtf8(Text)); }
  // The text has one format index per byte, and the index points into a table of shared formats.
  // The style of a character is found by going through both.
  int StyleAt(int I) { return E->Formats()[static_cast<size_t>(E->FormatIndex()[static_cast<size_t>(I)])].Style(); }

  std::unique_ptr<TPxTextEdit> E;
  TMemoryClipboard Clip;
};

TEST_F(MemoEditor, TypingReplacesTheSelectionButEnterDoesNot) {
  Type("Hallo Welt");
  EXPECT_EQ(E->Text(), "Hallo Welt");
  EXPECT_EQ(E->Caret(), 10);
  E->SetSelection(0, 5);
  E->SetCaret(5);
  Type("Tag");
  EXPECT_EQ(E->Text(), "Tag Welt");
  E->SetSelection(0, 3);
  // The selection covers "Tag" and the caret stands at 3. Enter puts the line break at the caret
  // and keeps the selected letters, unlike the letters typed above.
  Key(Qt::Key_Return);
  EXPECT_EQ(E->Text(), "Tag\n Welt");
  // Overwrite mode replaces the character at the caret.
  Key(Qt::Key_Insert);
  // An empty selection keeps the next letter from replacing selected text, so what is seen is the
  // overwrite mode alone.
  E->SetSelection(0, 0);
  E->SetCaret(0);
  Type("X");
  EXPECT_EQ(E->Text(), "Xag\n Welt");
  // A character Windows-1252 cannot hold is refused; one it holds is taken.
  Type("\xCE\xA9\xE2\x82\xAC");
  // The refused Omega leaves the caret at 1, so the euro sign overwrites the "a" there. It is the
  // single byte 0x80 in Windows-1252.
  EXPECT_EQ(E->Text(), "X\x80g\n Welt");
}

// The blanks stand at 4 and 9 and the text ends at 14. Ctrl+Right stops at the blank behind a
// word, Ctrl+Left at the first letter of one: from 14 to 10, from 10 to 5, and from the middle of
// "zwei" at 6 also to 5.
TEST_F(MemoEditor, MovementKeysFollowTheirTable) {
  Load("eins zwei drei");
  const struct {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    int From, To;
  } Cases[] = {
      {Qt::Key_Right, Qt::ControlModifier, 0, 4},
      {Qt::Key_Right, Qt::ControlModifier, 4, 9},
      {Qt::Key_Right, Qt::ControlModifier, 9, 13},  // never the very end
      {Qt::Key_End, Qt::ControlModifier, 3, 14},
      {Qt::Key_Home, Qt::ControlModifier, 8, 0},
      {Qt::Key_Left, Qt::ControlModifier, 14, 10},
      {Qt::Key_Left, Qt::ControlModifier, 10, 5},
      {Qt::Key_Left, Qt::ControlModifier, 6, 5},
      {Qt::Key_Left, {}, 3, 2},
      {Qt::Key_Right, {}, 14, 14},
      {Qt::Key_End, {}, 2, 14},
      {Qt::Key_Home, {}, 7, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Key) + " from " + std::to_string(C.From));
    E->SetCaret(C.From);
    Key(C.Key, C.Mods);
    EXPECT_EQ(E->Caret(), C.To);
  }
  // Shift extends the selection from where the caret was.
  E->SetCaret(5);
  // The caret goes from 5 to the blank at 9 and the selection with it. Shift+Left takes back one
  // character, and a move without Shift drops the selection, which sets SelEnd to 0.
  Key(Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(E->SelStart(), 5);
  EXPECT_EQ(E->SelEnd(), 9);
  Key(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(E->SelEnd(), 8);
  Key(Qt::Key_Right);
  EXPECT_EQ(E->SelEnd(), 0);
}

// The lines begin at 0, 4 and 10. From 6 in the second line Up goes to 2 in the first, and Down
// from there returns to 6.
TEST_F(MemoEditor, LinesMoveUpDownAndToTheirEnds) {
  Load("abc\ndefgh\nij");
  E->SetCaret(6);  // "de|fgh"
  Key(Qt::Key_Up);
  EXPECT_EQ(E->Caret(), 2);
  Key(Qt::Key_Down);
  EXPECT_EQ(E->Caret(), 6);
  Key(Qt::Key_Down);
  // In the short last line Down stops at 11, before the "j". End is what reaches 12, behind the
  // last character.
  EXPECT_EQ(E->Caret(), 11);
  Key(Qt::Key_End);
  EXPECT_EQ(E->Caret(), 12);
  E->SetCaret(6);
  Key(Qt::Key_End);
  // End stops on the line feed at 9 and does not pass into the next line.
  EXPECT_EQ(E->Caret(), 9);
  Key(Qt::Key_Home);
  EXPECT_EQ(E->Caret(), 4);
}

TEST_F(MemoEditor, StylesSizesAndAlignmentChangeTheFormats) {
  Load("abcdef");
  E->SetSingleFont(false);
  // The first selected character decides: all become bold, shared in one record.
  E->SetSelection(1, 4);
  Key(Qt::Key_B, Qt::ControlModifier);
  for (int I : {1, 2, 3}) EXPECT_EQ(StyleAt(I), fsBold) << I;
  // The end of a selection is not part of it: 1 to 4 covers the characters 1, 2 and 3.
  EXPECT_EQ(StyleAt(0), 0);
  EXPECT_EQ(E->FormatIndex()[1], E->FormatIndex()[3]);
  // Character 0 is plain while 1 and 2 are bold already. As the first one decides, all three end
  // up bold; switching each by itself would have made 1 and 2 plain.
  E->SetSelection(0, 3);
  Key(Qt::Key_B, Qt::ControlModifier);
  for (int I : {0, 1, 2}) EXPECT_EQ(StyleAt(I), fsBold) << I;
  E->SetSelection(0, 0);
  Key(Qt::Key_I, Qt::ControlModifier);
  // With nothing selected there is no character to change, so the style goes into the current
  // format.
  EXPECT_EQ(E->CurrentFormat().Style() & fsItalic, fsItalic);
  // Sizes step towards 1 and never reach 0.
  const struct {
    int From;
    bool Larger;
    int To;
  } Sizes[] = {{-1, false, 1}, {1, false, 1}, {-13, false, -12}, {-13, true, -14}, {12, true, 13}, {12, false, 11}};
  // Smaller moves a height towards zero and larger moves it away, on either side: -13 becomes -12
  // or -14, and 12 becomes 11 or 13. From -1 the step would land on 0, so it goes on to 1, where
  // it stays.
  for (const auto& S : Sizes) {
    Load("x");
    E->SetSingleFont(false);
    TPxVCharFormat F = E->Formats()[0];
    F.SetHeight(S.From);
    E->SetContent("x", {F}, {0});
    E->Initialise();
    E->SetSelection(0, 1);
    Key(S.Larger ? Qt::Key_F2 : Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(E->Formats()[static_cast<size_t>(E->FormatIndex()[0])].Height(), S.To) << S.From;
  }
  Load("ab\ncd\nef");
  E->SetCaret(4);
  // Nothing is selected, so the alignment applies to the whole line of the caret. Characters 3 and
  // 4 change, while 0 in the line before and 6 in the line after keep theirs.
  Key(Qt::Key_E, Qt::ControlModifier);
  auto AlignAt = [&](int I) {
    return E->Formats()[static_cast<size_t>(E->FormatIndex()[static_cast<size_t>(I)])].Alignment();
  };
  EXPECT_EQ(AlignAt(0), 0);
  EXPECT_EQ(AlignAt(3), 2);
  EXPECT_EQ(AlignAt(4), 2);
  EXPECT_EQ(AlignAt(6), 0);
  Key(Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(AlignAt(3), 1);
}

TEST_F(MemoEditor, SingleFontModeKeepsTheDialogsClosed) {
  int Asked = 0;
  // The comma counts the call and then returns false, which stands for a dialog that was
  // cancelled.
  E->ChooseFont = [&](TPxVCharFormat&) { return ++Asked, false; };
  E->ChooseBackColor = [&](TColor&) { return ++Asked, false; };
  Load("abc");
  E->SetSingleFont(true);
  Key(Qt::Key_F, Qt::ControlModifier);
  Key(Qt::Key_G, Qt::ControlModifier);
  EXPECT_EQ(Asked, 0);
  E->SetSingleFont(false);
  E->ChooseBackColor = [&](TColor& C) { return C = 0x00FF00, ++Asked, true; };
  E->SetSelection(0, 2);
  Key(Qt::Key_F, Qt::ControlModifier);
  Key(Qt::Key_G, Qt::ControlModifier);
  // One call came from the font dialog, which is still the cancelling one, and one from the colour
  // dialog, which now accepts.
  EXPECT_EQ(Asked, 2);
  // The selection 0 to 2 covers characters 0 and 1, so the colour reaches 1 and leaves 2 alone.
  EXPECT_EQ(E->Formats()[static_cast<size_t>(E->FormatIndex()[1])].BackColor(), 0x00FF00u);
  EXPECT_NE(E->Formats()[static_cast<size_t>(E->FormatIndex()[2])].BackColor(), 0x00FF00u);
}

TEST_F(MemoEditor, CopyPutsCrLfTextAndTheFormatBlock) {
  Load("ab\ncd");
  E->SetSingleFont(false);
  E->SetSelection(1, 4);
  Key(Qt::Key_B, Qt::ControlModifier);
  Key(Qt::Key_C, Qt::ControlModifier);
  std::vector<uint8_t> Plain, Block;
  ASSERT_TRUE(Clip.GetData("text/plain", Plain));
  // The memo holds a bare line feed between its lines. The plain text for other programs gets CR
  // LF instead.
  EXPECT_EQ(std::string(Plain.begin(), Plain.end()), "b\r\nc");
  ASSERT_TRUE(Clip.GetData("RASTER TEXTMEMO", Block));
  // Each of the three characters takes 281 bytes, one for the character and 280 for its format
  // record, and one zero ends the text: 281 * 3 + 1 = 844.
  ASSERT_EQ(Block.size(), 281u * 3 + 1);
  // The length 4 is given because the string has a zero inside it, at which the constructor would
  // otherwise stop.
  EXPECT_EQ(std::string(Block.begin(), Block.begin() + 4), std::string("b\nc\0", 4));
  // The records start behind the three characters and the zero, at 4. The style lies 264 bytes
  // into a record, so that of the first character is at 268.
  EXPECT_EQ(Block[3 + 1 + 264], fsBold);
  // Pasting the block brings the formats back.
  E->SetSelection(0, 0);
  E->SetCaret(5);
  Key(Qt::Key_V, Qt::ControlModifier);
  // The block is preferred to the plain text beside it: "b", line feed and "c" arrive at the end,
  // and the "b" at 5 is bold again.
  EXPECT_EQ(E->Text(), "ab\ncdb\nc");
  EXPECT_EQ(StyleAt(5), fsBold);
  // Cut removes what it copied.
  E->SetSelection(0, 2);
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(E->Text(), "\ncdb\nc");
}

TEST_F(MemoEditor, OtherProgramsTextIsPastedWithoutCarriageReturns) {
  Load("");
  // Plain text on the clipboard is UTF-8, while the memo holds Windows-1252. The two bytes of the
  // umlaut therefore arrive as the single byte E4.
  const std::string Text = "eins\r\nzwei \xC3\xA4";
  Clip.Offer("text/plain", std::vector<uint8_t>(Text.begin(), Text.end()));
  // A block of another program that is not 281 x n + 1 bytes is not taken.
  Clip.Offer("RASTER TEXTMEMO", std::vector<uint8_t>(300, 'x'));
  // 300 bytes lie between 282 for one character and 563 for two, so the block is refused and the
  // plain text is pasted in its place.
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(E->Text(), "eins\nzwei \xE4");
  // A locked clipboard makes pasting do nothing.
  Clip.Locked = true;
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(E->Text(), "eins\nzwei \xE4");
}

TEST(MemoClipboardBlock, OnlyExactBlocksAreTaken) {
  std::vector<TPxVCharFormat> F(2);
  F[1].SetHeight(-20);
  // One format belongs to each character, the line feed included, so two formats go with this text
  // of two characters.
  const std::vector<uint8_t> Good = WriteTextMemoBlock("a\n", F);
  std::string Text;
  std::vector<TPxVCharFormat> Back;
  ASSERT_TRUE(ReadTextMemoBlock(Good.data(), Good.size(), Text, Back));
  EXPECT_EQ(Text, "a\n");
  EXPECT_EQ(Back[1].Height(), -20);
  std::vector<uint8_t> NoZero = Good;
  // Index 2 is the zero behind the two characters. With another byte there the size is still
  // right, but the block is refused.
  NoZero[2] = 'x';
  std::vector<uint8_t> Longer = Good;
  Longer.push_back(0);
  const struct {
    std::vector<uint8_t> Data;
    bool Taken;
  } Cases[] = {{Good, true}, {NoZero, false}, {Longer, false},
               {{0}, true},  {{}, false},     {std::vector<uint8_t>(Good.begin(), Good.end() - 1), false}};
  // The good block has 281 * 2 + 1 = 563 bytes, and one more or one less is refused. A single zero
  // is the block of an empty text and is taken, whereas no bytes at all are not.
  for (const auto& C : Cases) EXPECT_EQ(ReadTextMemoBlock(C.Data.data(), C.Data.size(), Text, Back), C.Taken);
}

// ---- the editors on the view ----------------------------------------------------------------

class InPlaceEditing : public ::testing::Test {
 protected:
  // The bitmap is allocated after the view is shown and is larger than the view, so the points
  // clicked in the tests lie on the picture.
  void SetUp() override {
    V = std::make_unique<TRasterVect>();
    V->resize(420, 320);
    V->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(V.get()));
    V->IEBitmap()->Allocate(600, 400, px24RGB);
    V->Update();
  }
  int Add(TPxVKind Kind, const std::string& Text) {
    TPxVectModel& M = V->Objects();
    const int H = M.AddNewObject();
    M.SetObjKind(H, Kind);
    // The rectangle is given by its corners, not by width and height: 50 to 250 and 50 to 90 make
    // an object of 200 x 40.
    M.SetObjRect(H, 50, 50, 250, 90);
    M.SetObjText(H, Text);
    return H;
  }
  std::unique_ptr<TRasterVect> V;
};

TEST_F(InPlaceEditing, EnterWritesTheTextBackAndEscapeUndoesTheLastChange) {
  const int H = Add(ievkTEXT, "alt");
  int Activated = 0, Deactivated = 0;
  V->OnActivateTextEdit = [&] { ++Activated; };
  V->OnDeactivateTextEdit = [&] { ++Deactivated; };
  V->Objects().SelectObject(H);
  QTest::keyClick(V.get(), Qt::Key_F2);
  ASSERT_EQ(V->ObjEditing(), H);
  TPxEdit* Box = V->TextEditor();
  ASSERT_TRUE(Box->isVisible());
  EXPECT_EQ(Box->text(), "alt");
  // The box covers its object exactly; QRect takes the place first and then width and height.
  EXPECT_EQ(Box->geometry(), QRect(50, 50, 200, 40));
  Box->selectAll();
  TypeInto(Box, QString::fromUtf8("Grüße Ω"));
  // The Omega is refused while the blank before it stays. The box holds Unicode, but takes what
  // Windows-1252 can hold.
  EXPECT_EQ(Box->text(), QString::fromUtf8("Grüße "));
  QTest::keyClick(Box, Qt::Key_Return);
  EXPECT_FALSE(Box->isVisible());
  EXPECT_EQ(V->ObjEditing(), -1);
  // The object keeps its text in Windows-1252, so the umlaut and the sharp s are one byte each
  // here.
  EXPECT_EQ(V->Objects().ObjText(H),
            "Gr\xFC\xDF"
            "e ");
  EXPECT_EQ(Activated, 1);
  EXPECT_EQ(Deactivated, 1);

  // The second edit changes the text by one "x" and leaves with Escape. The object must end up
  // with the text of the first edit.
  QTest::keyClick(V.get(), Qt::Key_F2);
  TypeInto(Box, QStringLiteral("x"));
  QTest::keyClick(Box, Qt::Key_Escape);
  EXPECT_FALSE(Box->isVisible());
  EXPECT_EQ(V->Objects().ObjText(H),
            "Gr\xFC\xDF"
            "e ");
}

TEST_F(InPlaceEditing, ADoubleClickOpensTheMemoEditorWhichGivesTheTextBack) {
  const int H = Add(ievkMEMO, "Zeile");
  V->SetVectorInteract(mviEditObjects);
  // The point lies inside the rectangle of the object, 50 to 250 across and 50 to 90 down.
  QTest::mouseDClick(V->viewport(), Qt::LeftButton, {}, QPoint(100, 70));
  ASSERT_EQ(V->ObjEditing(), H);
  TPxTextEdit* Memo = V->MemoEditor();
  ASSERT_TRUE(Memo->isVisible());
  EXPECT_EQ(Memo->Text(), "Zeile");
  QTest::keyClick(Memo, Qt::Key_End, Qt::ControlModifier);
  // In the memo editor Enter is a line break and Escape ends the edit with the text kept, the
  // reverse of the one-line text box.
  QTest::keyClick(Memo, Qt::Key_Return);
  TypeInto(Memo, QStringLiteral("zwei"));
  QTest::keyClick(Memo, Qt::Key_Escape);
  EXPECT_FALSE(Memo->isVisible());
  const TPxVObject* O = V->Objects().GetObj(H);
  EXPECT_EQ(O->Text, "Zeile\nzwei");
  EXPECT_EQ(O->CharFormatIndex.size(), O->Text.size());
  ASSERT_EQ(O->CharFormats.size(), 1u);
  // All characters share one format, and its use count is the length of the text: 5 letters, the
  // line feed and 4 letters make 10.
  EXPECT_EQ(O->CharFormats[0].UseCount(), 10);
}

TEST_F(InPlaceEditing, ATextMadeByDraggingIsEditedAtOnce) {
  V->SetVectorInteract(mviPutText);
  QTest::mousePress(V->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
  // The drag is made in steps, so the view gets moves between the press and the release as from a
  // real mouse.
  QTest::mouseMove(V->viewport(), QPoint(80, 50));
  QTest::mouseMove(V->viewport(), QPoint(130, 60));
  QTest::mouseRelease(V->viewport(), Qt::LeftButton, {}, QPoint(130, 60));
  ASSERT_EQ(V->ObjectsCount(), 1);
  EXPECT_EQ(V->ObjEditing(), V->Objects().ObjectAt(0));
  EXPECT_TRUE(V->TextEditor()->isVisible());
  TypeInto(V->TextEditor(), QStringLiteral("abc"));
  // A press on the view ends the edit; the click puts the next text there.
  QTest::mouseClick(V->viewport(), Qt::LeftButton, {}, QPoint(300, 250));
  EXPECT_EQ(V->Objects().ObjText(0), "abc");
  ASSERT_EQ(V->ObjectsCount(), 2);
  // The click did two things: it stored "abc" in object 0 and opened the editor on a new object,
  // 1, at the point clicked.
  EXPECT_EQ(V->ObjEditing(), 1);
  EXPECT_EQ(V->TextEditor()->geometry().topLeft(), QPoint(300, 250));
  // Leaving the text mode closes the editor that is still open.
  V->SetVectorInteract(0);
  EXPECT_FALSE(V->TextEditor()->isVisible());
}

// ---- the real clipboard on the X display -----------------------------------------------------

TEST(MemoClipboardOnTheXDisplay, OtherProgramsReadCrLfTextAndTheBlock) {
  // Other platforms have no X selection to read from, and xclip plays the other program here.
  if (QGuiApplication::platformName() != "xcb" ||
      vindral::testing::RunProcess({"/bin/sh", "-c", "command -v xclip"}).ExitCode != 0)
    GTEST_SKIP() << "needs an X display (QT_QPA_PLATFORM=xcb) and xclip";
  TPxTextEdit E;
  E.resize(200, 100);
  E.show();
  E.SetContent("eins\nzwei", {}, {});
  E.Initialise();
  E.SetSelection(0, 9);
  QTest::keyClick(&E, Qt::Key_C, Qt::ControlModifier);
  QCoreApplication::processEvents();
  auto Read = [](const QStringList& Args) {
    QProcess P;
    P.start("xclip", Args);
    P.waitForStarted();
    // On X the owner of a selection hands out the data when asked, and the owner is this process.
    // A plain wait for xclip would leave its request unanswered, so events are handled between
    // short waits until it has ended.
    while (P.state() != QProcess::NotRunning) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      P.waitForFinished(20);
    }
    return P.readAllStandardOutput();
  };
  EXPECT_EQ(Read({"-o", "-selection", "clipboard"}), QByteArray("eins\r\nzwei"));
  const QByteArray Block = Read({"-o", "-selection", "clipboard", "-t", "RASTER TEXTMEMO"});
  // "eins", the line feed and "zwei" are 9 characters, which makes 281 * 9 + 1 = 2530 bytes.
  ASSERT_EQ(Block.size(), 281 * 9 + 1);
  EXPECT_EQ(Block.left(10), QByteArray("eins\nzwei\0", 10));
}

}  // namespace
}  // namespace vindral
