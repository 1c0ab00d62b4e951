#pragma once
// TPxTextEdit: the memo editor the object layer lays over a memo object
// while it is edited in place. A small rich-text editor over the memo
// layout (TPxTextControl): caret and selection, insert and overwrite, word
// and line movement, per-character fonts, sizes, styles, background
// colours and paragraph alignment, and the clipboard block
// "RASTER TEXTMEMO" that keeps the character formats beside the plain text.
// The text is Windows-1252; a character it cannot hold is refused with a beep.

#include <QImage>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/vector/PxTextControl.h"

namespace vindral {

class TPxTextEdit : public QWidget {
  Q_OBJECT

 public:
  explicit TPxTextEdit(QWidget* Parent = nullptr);

  // The memo layout's settings (font, brushes, margins, zoom, ...).
  TPxTextControl& Layout() { return FLayout; }
  // The object's text and formats, copied in; Initialise builds the
  // missing index and format list and the current format.
  void SetContent(const std::string& Text, const std::vector<TPxVCharFormat>& Formats,
                  const std::vector<int32_t>& Index);
  void Initialise();
  const std::string& Text() const { return FText; }
  const std::vector<TPxVCharFormat>& Formats() const { return FFormats; }
  const std::vector<int32_t>& FormatIndex() const { return FIndex; }
  // Drops format records no character uses.
  void CompactFormats();

  int Caret() const { return FCaret; }
  void SetCaret(int Value);
  int SelStart() const { return FSelStart; }
  int SelEnd() const { return FSelEnd; }
  void SetSelection(int Start, int End);
  bool InsertMode() const { return FInsert; }
  const TPxVCharFormat& CurrentFormat() const { return FCurrent; }
  bool SingleFont() const { return FLayout.SingleFont; }
  void SetSingleFont(bool Value);
  bool AutoSize = false;

  // Under a memo whose box brush is not solid the image shows through.
  void SetViewBackBuffer(const QImage* Image) { FBack = Image; }
  // Clears the measurement caches and repaints.
  void UpdateLayout();

  void InsertChar(char Ch);
  void DeleteChar(int Index);
  void DeleteSelection();
  void Copy();
  void Paste();
  // Formats of the selection (and of the current format).
  void ChangeSize(bool Larger);
  void SetParagraphAlignment(int Value);
  void ToggleStyle(int Member);

  std::function<void()> OnCursorMoved;
  // The layer's key handler, after the editor's own.
  std::function<void(int& Key, Qt::KeyboardModifiers Shift)> OnKeyDown;
  // Dialogs can be replaced (tests): they return false when cancelled.
  std::function<bool(TPxVCharFormat& Format)> ChooseFont;
  std::function<bool(TColor& Color)> ChooseBackColor;

 protected:
  bool event(QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;

 private:
  int Length() const { return static_cast<int>(FText.size()); }
  unsigned char Ch(int I) const { return static_cast<unsigned char>(FText[static_cast<size_t>(I)]); }
  int FindOrAdd(const TPxVCharFormat& Record);
  TPxVCharFormat FormatOfChar(int I) const;
  TPxVCharFormat FormatFromFont() const;
  void Render();
  void Extend(int Old, int New, bool Shift);
  int WordLeft(int P) const;
  int WordRight(int P) const;
  int LineStart() const;
  int LineEnd() const;
  int LineUp() const;
  int LineDown() const;
  int Hit(QPoint P) const;
  int CharX(int I) const;
  int CharY(int I) const;
  // Applies Change to every selected character's record.
  template <typename Change>
  void ChangeSelected(Change Job);

  TPxTextControl FLayout;
  std::string FText;
  std::vector<TPxVCharFormat> FFormats;
  std::vector<int32_t> FIndex;
  TPxVCharFormat FCurrent;
  int FCaret = 0, FSelStart = 0, FSelEnd = 0;
  bool FInsert = true;
  QPoint FLastPress;
  QImage FOffscreen;
  const QImage* FBack = nullptr;
};

}  // namespace vindral
