/*
 * Edits a multi-line text in place, where FIndex gives each byte of FText the number of a shared,
 * use-counted format in FFormats. Key, mouse and clipboard handlers change text and index in step,
 * invalidate the layout and end in Render, which lays the text out into the offscreen picture that
 * paintEvent copies. Caret movement and hit tests read the character positions of the last layout,
 * so they depend on an earlier Render. The selection excludes FSelEnd, and FCurrent is the format
 * the next typed character gets. SetContent must be followed by Initialise.
 */
#include "app/shell/PxTextEdit.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "app/vector/PxCanvas.h"
#include "app/vector/PxTextMemoClip.h"
#include "foundation/text/CodePages.h"
#include "platform/rtl/Clipboard.h"

namespace vindral {

namespace {

const char* const kMemoFormat = "RASTER TEXTMEMO";

unsigned gMemoFormat = 0;
// The comma expression registers the format while the statics are initialised and leaves true in
// the flag.
[[maybe_unused]] const bool gRegistered = (gMemoFormat = RegisterClipboardFormat(kMemoFormat), true);

int Trunc(double V) {
  return static_cast<int>(V);
}

// The system font dialog over a character format.
bool FontDialog(TPxVCharFormat& F) {
  TLogFontA LF;
  SetFaceName(LF, F.FontName());
  LF.lfWeight = F.Style() & fsBold ? 700 : 400;
  LF.lfItalic = (F.Style() & fsItalic) != 0;
  LF.lfUnderline = (F.Style() & fsUnderline) != 0;
  LF.lfStrikeOut = (F.Style() & fsStrikeOut) != 0;
  bool Ok = false;
  const QFont Chosen = QFontDialog::getFont(&Ok, FontFromLogFont(LF, F.Height(), 0), nullptr);
  if (!Ok) return false;
  F.SetFontName(Utf8ToWindows1252(Chosen.family().toStdString()));
  // pixelSize() is -1 for a font set in points, which is then converted at 96 dpi: 12 points give
  // 16 pixels, 10 points give 13.33 and, rounded, 13.
  const int Pixels = Chosen.pixelSize() > 0 ? Chosen.pixelSize() : Trunc(Chosen.pointSizeF() * 96 / 72 + 0.5);
  // A negative height is the Windows convention for the height of the characters rather than of
  // the line cell. At least one pixel is kept because 0 would ask for a default size.
  F.SetHeight(-std::max(Pixels, 1));
  F.SetStyle(static_cast<uint8_t>((Chosen.bold() ? fsBold : 0) | (Chosen.italic() ? fsItalic : 0) |
                                  (Chosen.underline() ? fsUnderline : 0) | (Chosen.strikeOut() ? fsStrikeOut : 0)));
  return true;
}

bool ColourDialog(TColor& Color) {
  const QColor C = QColorDialog::getColor(ToQColor(Color));
  if (!C.isValid()) return false;
  Color = FromQColor(C);
  return true;
}

}  // namespace

TPxTextEdit::TPxTextEdit(QWidget* Parent) : QWidget(Parent) {
  // paintEvent covers the whole widget with the offscreen picture, so Qt need not erase the
  // background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::IBeamCursor);
  // Both dialogs are replaceable callbacks; an empty one switches its shortcut off.
  ChooseFont = FontDialog;
  ChooseBackColor = ColourDialog;
  // The layout works on the editor's own members through pointers, so edits reach it without
  // copying.
  FLayout.Text = &FText;
  FLayout.Formats = &FFormats;
  FLayout.FormatIndex = &FIndex;
  hide();
}

// ---- content -------------------------------------------------------------------------------

void TPxTextEdit::SetContent(const std::string& Text, const std::vector<TPxVCharFormat>& Formats,
                             const std::vector<int32_t>& Index) {
  // Only stores the three parts. Caret, selection, layout and picture still belong to the old
  // content until Initialise runs, which also checks the index against the formats.
  FText = Text;
  FFormats = Formats;
  FIndex = Index;
}

// Builds a character format from the font, colours and alignment set for the whole box. It serves
// as the one format of text that has no usable formats and as the first typing format.
TPxVCharFormat TPxTextEdit::FormatFromFont() const {
  TPxVCharFormat F;
  const TLogFontA& LF = FLayout.Font;
  F.SetFontName(FaceName(LF));
  F.SetHeight(LF.lfHeight);
  F.SetStyle(static_cast<uint8_t>((LF.lfWeight >= 700 ? fsBold : 0) | (LF.lfItalic ? fsItalic : 0) |
                                  (LF.lfUnderline ? fsUnderline : 0) | (LF.lfStrikeOut ? fsStrikeOut : 0)));
  F.SetFontColor(FLayout.FontColor);
  F.SetBackColor(FLayout.CharBrushColor);
  F.SetBackStyle(static_cast<uint8_t>(FLayout.CharBrushStyle));
  F.SetAlignment(static_cast<uint8_t>(FLayout.Alignment));
  return F;
}

void TPxTextEdit::Initialise() {
  FCaret = FSelStart = FSelEnd = 0;
  // An index that does not fit the text (a damaged object) starts again.
  const bool IndexFits = FIndex.size() == FText.size() && std::all_of(FIndex.begin(), FIndex.end(), [&](int32_t I) {
                           return I >= 0 && I < static_cast<int32_t>(FFormats.size());
                         });
  if (!IndexFits || FFormats.empty()) {
    // All characters share one record built from the box font, with the text length as its use
    // count. Empty text gets no record at all; the first typed character adds it.
    FIndex.assign(FText.size(), 0);
    FFormats.clear();
    if (!FText.empty()) {
      TPxVCharFormat F = FormatFromFont();
      F.SetUseCount(static_cast<int32_t>(FText.size()));
      FFormats.push_back(F);
    }
  }
  FCurrent = FormatFromFont();
  FLayout.Invalidate(0);
  Render();
}

void TPxTextEdit::CompactFormats() {
  // Removes records no character uses and closes the gaps in FIndex. With record 1 of three
  // unused, an index of 2 becomes 1. Going from the top down keeps the numbers of the records
  // still to be checked valid.
  for (int F = static_cast<int>(FFormats.size()) - 1; F >= 0; --F) {
    if (FFormats[static_cast<size_t>(F)].UseCount() > 0) continue;
    FFormats.erase(FFormats.begin() + F);
    for (int32_t& I : FIndex)
      if (I > F) --I;
  }
}

void TPxTextEdit::SetSingleFont(bool Value) {
  FLayout.SingleFont = Value;
  UpdateLayout();
}

// Returns the number of an equal record or of a new one, already counted for one more character.
// The caller must store the result for exactly one character, or the use counts drift from FIndex.
int TPxTextEdit::FindOrAdd(const TPxVCharFormat& Record) {
  for (size_t I = 0; I < FFormats.size(); ++I)
    if (FFormats[I].SameFormat(Record)) {
      FFormats[I].SetUseCount(FFormats[I].UseCount() + 1);
      return static_cast<int>(I);
    }
  TPxVCharFormat Copy = Record;
  Copy.SetUseCount(1);
  FFormats.push_back(Copy);
  return static_cast<int>(FFormats.size()) - 1;
}

TPxVCharFormat TPxTextEdit::FormatOfChar(int I) const {
  if (FText.empty()) return FCurrent;
  // Positions outside the text are pulled to the nearest character, so callers can pass FCaret - 1
  // even when the caret is at 0.
  const int K = std::max(0, std::min(I, Length() - 1));
  const int F = FIndex[static_cast<size_t>(K)];
  return F >= 0 && F < static_cast<int>(FFormats.size()) ? FFormats[static_cast<size_t>(F)] : FCurrent;
}

// Text and index grow at the same place, which keeps them equally long. The caret ends behind the
// new character; drawing is left to the caller so that a run of insertions is rendered once.
void TPxTextEdit::InsertChar(char Ch) {
  const int At = std::clamp(FCaret, 0, Length());
  FText.insert(FText.begin() + At, Ch);
  FIndex.insert(FIndex.begin() + At, FindOrAdd(FCurrent));
  FLayout.Invalidate(At);
  FCaret = At + 1;
}

void TPxTextEdit::DeleteChar(int Index) {
  // Delete at the end of the text, or in overwrite mode there, arrives with Index equal to
  // Length() and does nothing.
  if (Index < 0 || Index >= Length()) return;
  const int F = FIndex[static_cast<size_t>(Index)];
  // A record whose count falls to 0 stays in the list, since removing it here would shift the
  // numbers other characters hold. CompactFormats takes it out.
  if (F >= 0 && F < static_cast<int>(FFormats.size()))
    FFormats[static_cast<size_t>(F)].SetUseCount(std::max(0, FFormats[static_cast<size_t>(F)].UseCount() - 1));
  FText.erase(FText.begin() + Index);
  FIndex.erase(FIndex.begin() + Index);
  FLayout.Invalidate(Index);
}

void TPxTextEdit::DeleteSelection() {
  // Deleting from the back keeps the positions still to be deleted valid. Without a selection the
  // loop does not run and the caret stays.
  for (int I = FSelEnd - 1; I >= FSelStart; --I) DeleteChar(I);
  if (FSelEnd > FSelStart) FCaret = FSelStart;
  FSelStart = FSelEnd = 0;
}

void TPxTextEdit::SetCaret(int Value) {
  FCaret = std::clamp(Value, 0, Length());
  Render();
}

void TPxTextEdit::SetSelection(int Start, int End) {
  // The ends may come in either order and beyond the text; they are sorted and clamped.
  FSelStart = std::clamp(std::min(Start, End), 0, Length());
  FSelEnd = std::clamp(std::max(Start, End), 0, Length());
  Render();
}

// ---- formats ---------------------------------------------------------------------------------

template <typename Change>
void TPxTextEdit::ChangeSelected(Change Job) {
  for (int I = FSelStart; I < FSelEnd && I < Length(); ++I) {
    // The change is made on a copy because characters outside the selection may share the record.
    // The old record loses one use and FindOrAdd counts the character on the matching one.
    TPxVCharFormat R = FormatOfChar(I);
    Job(R);
    const int Old = FIndex[static_cast<size_t>(I)];
    if (Old >= 0 && Old < static_cast<int>(FFormats.size()))
      FFormats[static_cast<size_t>(Old)].SetUseCount(std::max(0, FFormats[static_cast<size_t>(Old)].UseCount() - 1));
    FIndex[static_cast<size_t>(I)] = FindOrAdd(R);
  }
  FLayout.Invalidate(FSelStart);
}

void TPxTextEdit::ChangeSize(bool Larger) {
  auto Step = [Larger](TPxVCharFormat& R) {
    // The sign of the height is kept while its amount changes: -12 becomes -13 when enlarged and
    // -11 when reduced. A result of 0 is replaced by 1.
    int H = R.Height();
    if (Larger)
      H = H < 0 ? H - 1 : H + 1;
    else
      H = H < 0 ? H + 1 : H - 1;
    R.SetHeight(H == 0 ? 1 : H);
  };
  ChangeSelected(Step);
  Step(FCurrent);
}

void TPxTextEdit::SetParagraphAlignment(int Value) {
  // The paragraph is the one holding the character before the caret; a
  // caret just after a line feed stands at the start of the next one.
  int S = std::min(FCaret, Length()) - 1;
  while (S >= 0 && Ch(S) != '\n') --S;
  // In "ab", line feed, "cd" with the caret at 3 the search stops on the line feed at 2, so the
  // paragraph runs from 3 to 5.
  ++S;
  const int OldStart = FSelStart, OldEnd = FSelEnd;
  int E = S;
  while (E < Length() && Ch(E) != '\n') ++E;
  // ChangeSelected works on the selection fields, so they are lent to the paragraph and put back
  // afterwards. The closing line feed is left out of the range.
  FSelStart = S, FSelEnd = E;
  ChangeSelected([Value](TPxVCharFormat& R) { R.SetAlignment(static_cast<uint8_t>(Value)); });
  FSelStart = OldStart, FSelEnd = OldEnd;
  FCurrent.SetAlignment(static_cast<uint8_t>(Value));
  FLayout.Invalidate(0);
}

void TPxTextEdit::ToggleStyle(int Member) {
  const uint8_t Bit = static_cast<uint8_t>(1 << Member);
  if (FSelEnd > FSelStart) {
    // The style is taken from the first selected character with one bit flipped and then given to
    // the whole selection, so mixed styles become uniform.
    const uint8_t Style = FormatOfChar(FSelStart).Style() ^ Bit;
    ChangeSelected([Style](TPxVCharFormat& R) { R.SetStyle(Style); });
  } else {
    FCurrent.SetStyle(FCurrent.Style() ^ Bit);
  }
}

// ---- clipboard ------------------------------------------------------------------------------

void TPxTextEdit::Copy() {
  if (FSelEnd <= FSelStart) return;
  TClipboardPort& C = Clipboard();
  if (!C.Open()) return;
  const std::string Part = FText.substr(static_cast<size_t>(FSelStart), static_cast<size_t>(FSelEnd - FSelStart));
  std::vector<TPxVCharFormat> Records;
  // The block carries one format record for each character, not the numbers in FIndex, which mean
  // nothing in another editor.
  for (int I = FSelStart; I < FSelEnd; ++I) Records.push_back(FormatOfChar(I));
  C.Empty();
  // Other programs read the plain text as UTF-8; the block keeps the code page's bytes.
  const std::string Plain = Windows1252ToUtf8(TextWithCrLf(Part));
  C.SetData("text/plain", Plain.data(), Plain.size());
  const std::vector<uint8_t> Block = WriteTextMemoBlock(Part, Records);
  C.SetData(kMemoFormat, Block.data(), Block.size());
  C.Close();
}

void TPxTextEdit::Paste() {
  TClipboardPort& C = Clipboard();
  if (!C.Open()) return;
  const std::vector<std::string> Have = C.Formats();
  auto Holds = [&](const char* F) { return std::find(Have.begin(), Have.end(), F) != Have.end(); };
  std::vector<uint8_t> Data;
  std::string Text;
  std::vector<TPxVCharFormat> Records;
  if (Holds(kMemoFormat) && C.GetData(kMemoFormat, Data) &&
      ReadTextMemoBlock(Data.data(), Data.size(), Text, Records)) {
    for (size_t I = 0; I < Text.size(); ++I) {
      // InsertChar takes its format from FCurrent, so each record is loaded there first. The use
      // count is cleared because FindOrAdd does the counting. After the paste, typing goes on in
      // the format of the last pasted character.
      FCurrent = Records[I];
      FCurrent.SetUseCount(0);
      InsertChar(Text[I]);
    }
  } else if (Holds("text/plain") && C.GetData("text/plain", Data)) {
    const std::string Plain(Data.begin(), Data.end());
    // Plain text ends at its first zero byte, loses its carriage returns and takes the current
    // typing format.
    for (char Ch : TextWithoutCr(Utf8ToWindows1252(Plain.substr(0, Plain.find('\0'))))) InsertChar(Ch);
  }
  C.Close();
}

// ---- caret movement -------------------------------------------------------------------------

int TPxTextEdit::CharX(int I) const {
  // A negative entry counts as no position, and the caret's own position stands in for it.
  if (I >= 0 && I < static_cast<int>(FLayout.CharX.size()) && FLayout.CharX[static_cast<size_t>(I)] >= 0)
    return FLayout.CharX[static_cast<size_t>(I)];
  return FLayout.CaretX;
}

int TPxTextEdit::CharY(int I) const {
  if (I >= 0 && I < static_cast<int>(FLayout.CharY.size()) && FLayout.CharY[static_cast<size_t>(I)] >= 0)
    return FLayout.CharY[static_cast<size_t>(I)];
  // The place behind the last character lies on the caret's row; a character inside the text
  // without a position gives -1.
  return I >= Length() ? FLayout.CaretY : -1;
}

int TPxTextEdit::WordLeft(int P) const {
  if (Length() == 0) return 0;
  // Skips blanks and then the word to the left, and steps forward again if it stopped on a blank.
  // In "one two" from 7 it stops at 3 and returns 4. Bytes up to 32, line feeds among them,
  // separate words.
  P = std::min(P, Length()) - 1;
  while (P > 0 && Ch(P) <= 32) --P;
  while (P > 0 && Ch(P) > 32) --P;
  if (P >= 0 && P < Length() && Ch(P) <= 32) ++P;
  return std::clamp(P, 0, Length() - 1);
}

int TPxTextEdit::WordRight(int P) const {
  if (Length() == 0) return 0;
  // Returns the blank behind the next word: in "one two" from 0 that is 3. The result does not
  // pass the last character, so from 3 it is 6.
  ++P;
  while (P < Length() && Ch(P) <= 32) ++P;
  while (P < Length() && Ch(P) > 32) ++P;
  return std::clamp(P, 0, Length() - 1);
}

int TPxTextEdit::LineStart() const {
  const int Y = FLayout.CaretY;
  int P = FCaret;
  while (P > 0 && CharY(P) >= Y) --P;
  // The scan stopped on a character of the row above, so the row starts one further on. At
  // position 0 the step is made only if that character lies higher.
  if (P > 0 || CharY(0) < Y) ++P;
  return std::min(P, FCaret);
}

int TPxTextEdit::LineEnd() const {
  const int Y = FLayout.CaretY;
  int P = FCaret;
  while (P < Length() && CharY(P) == Y) ++P;
  // P is now the first character of another row, so one step back puts the caret before the last
  // character of its own row. On the last row it goes right to the end of the text.
  if (P < Length()) --P;
  return std::max(P, FCaret);
}

int TPxTextEdit::LineUp() const {
  const int Y = FLayout.CaretY, X = FLayout.CaretX;
  int P = std::min(FCaret, Length()) - 1;
  while (P >= 0 && CharY(P) >= Y) --P;
  if (P < 0) return FCaret;
  // P is the last character of the row above. From there the search goes left to the caret's X and
  // then picks the nearer neighbour: with characters at 0, 10 and 20, X 14 gives 10 and X 16 gives
  // 20.
  const int LineY = CharY(P), Last = P;
  while (P > 0 && CharY(P - 1) == LineY && CharX(P) > X) --P;
  if (P + 1 <= Last && CharY(P + 1) == LineY && std::abs(CharX(P + 1) - X) < std::abs(CharX(P) - X)) ++P;
  if (CharY(P) != LineY) P = Last;
  return P;
}

int TPxTextEdit::LineDown() const {
  const int Y = FLayout.CaretY, X = FLayout.CaretX;
  int P = FCaret;
  while (P < Length() && CharY(P) <= Y) ++P;
  if (P >= Length()) return FCaret;
  // This mirrors LineUp from the first character of the row below: it goes right until X is
  // reached, then back one if the character before is nearer.
  const int LineY = CharY(P), First = P;
  while (P + 1 < Length() && CharY(P + 1) == LineY && CharX(P) < X) ++P;
  if (P - 1 >= First && std::abs(CharX(P - 1) - X) < std::abs(CharX(P) - X)) --P;
  if (CharY(P) != LineY) P = First;
  return P;
}

int TPxTextEdit::Hit(QPoint Point) const {
  int P = Length();
  for (int I = 0; I < Length(); ++I)
    if (CharY(I) > Point.y()) {
      // The first character that starts below the point ends the search, so the one before it
      // closes the row that was hit. A point above the first row gives -1, which is clamped to 0
      // at the end.
      P = I - 1;
      break;
    }
  while (P > 0 && Point.x() < CharX(P) - 1) --P;
  return std::clamp(P, 0, Length());
}

void TPxTextEdit::Extend(int Old, int New, bool Shift) {
  if (!Shift) {
    FSelStart = FSelEnd = 0;
    return;
  }
  // An end of 0 stands for no selection, as one that holds a character ends at 1 or later.
  if (FSelEnd == 0) {
    FSelStart = Old, FSelEnd = New;
  } else if (Old < New) {
    // A caret moving past the end extends it; one moving right inside the selection shrinks it
    // from the left. With 2 to 5 selected, a move from 5 to 6 gives 2 to 6 and a move from 2 to 3
    // gives 3 to 5.
    if (FSelEnd < New)
      FSelEnd = New;
    else
      FSelStart = New;
  } else {
    if (New < FSelStart)
      FSelStart = New;
    else
      FSelEnd = New;
  }
  if (FSelStart > FSelEnd) std::swap(FSelStart, FSelEnd);
}

// ---- keys ---------------------------------------------------------------------------------

bool TPxTextEdit::event(QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    auto* K = static_cast<QKeyEvent*>(Event);
    // QWidget::event would use Tab to move the focus to another widget, so it goes straight to the
    // key handler. Its text is below 32, so nothing is inserted.
    if (K->key() == Qt::Key_Tab || K->key() == Qt::Key_Backtab) {
      keyPressEvent(K);
      return true;
    }
  }
  if (Event->type() == QEvent::ShortcutOverride) {
    // The editor's own shortcuts win over the window's.
    Event->accept();
    return true;
  }
  return QWidget::event(Event);
}

void TPxTextEdit::keyPressEvent(QKeyEvent* Event) {
  const int Key = Event->key();
  const Qt::KeyboardModifiers M = Event->modifiers();
  const bool Ctrl = M & Qt::ControlModifier, Shift = M & Qt::ShiftModifier;
  const int Old = FCaret;
  bool Movement = false;
  int New = FCaret;
  switch (Key) {
    case Qt::Key_Backspace:
      if (FSelEnd > FSelStart) {
        DeleteSelection();
      } else if (FCaret > 0) {
        --FCaret;
        DeleteChar(FCaret);
      }
      UpdateLayout();
      break;
    case Qt::Key_Delete:
      if (FSelEnd > FSelStart)
        DeleteSelection();
      else
        DeleteChar(FCaret);
      UpdateLayout();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      InsertChar('\n');
      UpdateLayout();
      break;
    case Qt::Key_Insert:
      FInsert = !FInsert;
      break;
    case Qt::Key_Left:
      Movement = true, New = Ctrl ? WordLeft(FCaret) : std::max(FCaret - 1, 0);
      break;
    case Qt::Key_Right:
      Movement = true, New = Ctrl ? WordRight(FCaret) : std::min(FCaret + 1, Length());
      break;
    case Qt::Key_Up:
      Movement = true, New = LineUp();
      break;
    case Qt::Key_Down:
      Movement = true, New = LineDown();
      break;
    case Qt::Key_Home:
      Movement = true, New = Ctrl ? 0 : LineStart();
      break;
    case Qt::Key_End:
      Movement = true, New = Ctrl ? Length() : LineEnd();
      break;
    case Qt::Key_F1:
    case Qt::Key_F2:
      if (Shift) {
        ChangeSize(Key == Qt::Key_F2);
        UpdateLayout();
      }
      break;
    default: {
      const QString T = Event->text();
      if (!Ctrl && !T.isEmpty() && T.at(0).unicode() >= 32 && T.at(0).unicode() != 127) {
        for (char32_t C : T.toUcs4()) {
          const int B = Windows1252Byte(C);
          // The test comes before the selection is deleted, so a refused character leaves text and
          // selection as they were.
          if (B < 0) {
            QApplication::beep();
            continue;
          }
          DeleteSelection();
          // In overwrite mode the character at the caret makes room for the new one.
          if (!FInsert) DeleteChar(FCaret);
          InsertChar(static_cast<char>(B));
        }
        // Render is enough here because the insertions and deletions have already invalidated the
        // layout from where they changed it.
        Render();
      }
      break;
    }
  }
  if (Movement && New != Old) {
    FCaret = New;
    // Typing continues in the format of the character to the left of the caret.
    FCurrent = FormatOfChar(FCaret - 1);
    Extend(Old, New, Shift);
    UpdateLayout();
  }
  // The twelve shortcuts are Ctrl and the letter alone: Ctrl+Shift+B is not Ctrl+B.
  if ((M & ~Qt::KeypadModifier) == Qt::ControlModifier) {
    switch (Key) {
      case Qt::Key_L:
        SetParagraphAlignment(0), UpdateLayout();
        break;
      case Qt::Key_E:
        SetParagraphAlignment(2), UpdateLayout();
        break;
      case Qt::Key_R:
        SetParagraphAlignment(1), UpdateLayout();
        break;
      case Qt::Key_J:
        SetParagraphAlignment(3), UpdateLayout();
        break;
      case Qt::Key_C:
        Copy();
        break;
      case Qt::Key_X:
        Copy();
        DeleteSelection();
        UpdateLayout();
        break;
      case Qt::Key_V:
        DeleteSelection();
        Paste();
        UpdateLayout();
        break;
      case Qt::Key_F:
        if (!SingleFont() && ChooseFont) {
          // The dialog edits a copy, so cancelling changes nothing. Only name, height, style and
          // text colour are carried over, which leaves each character its alignment and background
          // colour.
          TPxVCharFormat F = FCurrent;
          if (ChooseFont(F)) {
            auto Apply = [&F](TPxVCharFormat& R) {
              R.SetFontName(F.FontName());
              R.SetHeight(F.Height());
              R.SetStyle(F.Style());
              R.SetFontColor(F.FontColor());
            };
            ChangeSelected(Apply);
            Apply(FCurrent);
          }
          UpdateLayout();
        }
        break;
      case Qt::Key_B:
        ToggleStyle(0), UpdateLayout();
        break;
      case Qt::Key_I:
        ToggleStyle(1), UpdateLayout();
        break;
      case Qt::Key_U:
        ToggleStyle(2), UpdateLayout();
        break;
      case Qt::Key_G:
        if (!SingleFont() && ChooseBackColor) {
          TColor C = FCurrent.BackColor();
          if (ChooseBackColor(C)) {
            ChangeSelected([C](TPxVCharFormat& R) { R.SetBackColor(C); });
            FCurrent.SetBackColor(C);
          }
          UpdateLayout();
        }
        break;
      default:
        break;
    }
  }
  // Here the handler is told after the editor has acted, and changes it makes to the key have no
  // effect.
  int K = Key;
  if (OnKeyDown) OnKeyDown(K, M);
  Event->accept();
}

// ---- mouse --------------------------------------------------------------------------------

void TPxTextEdit::mousePressEvent(QMouseEvent* Event) {
  if (!hasFocus()) setFocus();
  const QPoint P = Event->position().toPoint();
  if (Event->modifiers() & Qt::ShiftModifier) {
    // A Shift press selects from the place of the previous press to the new one. The anchor is
    // found again from the stored point, not taken from the caret.
    const int Anchor = Hit(FLastPress);
    const int New = Hit(P);
    if (New != Anchor) {
      FCaret = Anchor;
      Extend(Anchor, New, true);
    }
    FCaret = New;
    FLastPress = P;
  } else {
    FLastPress = P;
    FSelStart = FSelEnd = 0;
    FCaret = Hit(P);
    FCurrent = FormatOfChar(FCaret - 1);
  }
  UpdateLayout();
  if (OnCursorMoved) OnCursorMoved();
}

void TPxTextEdit::mouseMoveEvent(QMouseEvent* Event) {
  if (!(Event->buttons() & Qt::LeftButton)) return;
  const bool HadSelection = FSelEnd > FSelStart;
  // The selection is rebuilt from the press point on each move, so dragging back shrinks it and
  // dragging past the press point turns it round.
  FSelStart = FSelEnd = 0;
  const int A = Hit(FLastPress), B = Hit(Event->position().toPoint());
  FCaret = B;
  if (A != B) FSelStart = std::min(A, B), FSelEnd = std::max(A, B);
  // Back at the press point the cleared selection must disappear too.
  if (A != B || HadSelection) UpdateLayout();
  if (OnCursorMoved) OnCursorMoved();
}

void TPxTextEdit::mouseDoubleClickEvent(QMouseEvent* Event) {
  (void)Event;
  if (FText.empty()) return;
  FSelStart = FSelEnd = 0;
  const int Start = WordLeft(FCaret);
  int End = WordRight(Start);
  while (End > Start && Ch(End) <= 32) --End;
  ++End;
  FCurrent = FormatOfChar(Start);
  FCaret = std::min(End, Length());
  FSelStart = Start, FSelEnd = std::min(End, Length());
  UpdateLayout();
}

// ---- painting -----------------------------------------------------------------------------

void TPxTextEdit::UpdateLayout() {
  // Invalidates from the first character, for changes whose effect may reach any row or the
  // selection marking.
  FLayout.Invalidate(0);
  Render();
}

void TPxTextEdit::Render() {
  // A size of at least 1 by 1 keeps the image valid; a null image could not be painted on.
  const int W = std::max(width(), 1), H = std::max(height(), 1);
  if (FOffscreen.size() != QSize(W, H)) FOffscreen = QImage(W, H, QImage::Format_RGB32);
  FOffscreen.fill(Qt::white);
  // A box without a solid background shows what lies behind it. The section is cut out at pos(),
  // so FBack must use the coordinates of the parent widget.
  if (FLayout.BoxBrushStyle != bsSolid && FBack && !FBack->isNull()) {
    QPainter P(&FOffscreen);
    P.drawImage(QPoint(0, 0), *FBack, QRect(pos(), QSize(W, H)));
  }
  FLayout.Text = &FText;
  FLayout.Formats = &FFormats;
  FLayout.FormatIndex = &FIndex;
  FLayout.SelStart = FSelStart;
  FLayout.SelEnd = FSelEnd;
  FLayout.CaretIndex = FCaret;
  {
    // The canvas lives only inside this block, so it is gone before the repaint is requested.
    TPxCanvas Canvas(FOffscreen, /*Smooth=*/true, /*Antialias=*/false);
    TPxCanvasTextDevice Device(Canvas);
    const double Z = FLayout.Zoom > 0 ? FLayout.Zoom : 1.0;
    // The layout area is given in unzoomed units: 200 pixels at zoom 2 are 100 units wide. A zoom
    // of 0 or less counts as 1.
    FLayout.Layout(Device, 0, 0, Trunc(W / Z), Trunc(H / Z));
  }
  update();
}

void TPxTextEdit::paintEvent(QPaintEvent* Event) {
  (void)Event;
  if (FOffscreen.isNull()) Render();
  QPainter P(this);
  P.drawImage(0, 0, FOffscreen);
  // The caret is painted on the widget and not into the offscreen picture, so it can vanish
  // without a new layout.
  if (hasFocus())
    P.fillRect(FLayout.CaretX, FLayout.CaretY, 1, std::max(FLayout.CaretHeight, 1), ToQColor(FLayout.FontColor));
}

void TPxTextEdit::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  UpdateLayout();
}

void TPxTextEdit::focusOutEvent(QFocusEvent* Event) {
  QWidget::focusOutEvent(Event);
  // Repaints without the caret, which is shown only while the editor has the focus.
  update();
}

}  // namespace vindral
