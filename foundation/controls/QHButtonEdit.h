#pragma once
// The edit with one or two glyph buttons at its right edge (a file, folder or
// date chooser, an erase button ...). Ctrl+Return clicks the first button,
// Ctrl+Shift+Return the second.

#include <QCursor>
#include <QToolButton>

#include "foundation/controls/QHEdit.h"

namespace vindral {

// A flat button inside an edit that never takes the focus; it answers the
// mouse only once its edit has a handler for it.
class TQHEditButton : public QToolButton {
  Q_OBJECT

 public:
  explicit TQHEditButton(QWidget* Parent);
  std::function<bool()> Reacts;

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
};

class TQHCustomButtonEdit : public TQHCustomEdit {
  Q_OBJECT

 public:
  explicit TQHCustomButtonEdit(QWidget* Parent = nullptr);

  TQHEditButton* Button1() const { return FButton1; }
  TQHEditButton* Button2() const { return FButton2; }
  TGlyphStyle GlyphStyle1() const { return FGlyphStyle1; }
  void SetGlyphStyle1(TGlyphStyle Value);
  TGlyphStyle GlyphStyle2() const { return FGlyphStyle2; }
  void SetGlyphStyle2(TGlyphStyle Value);
  // A picture of one's own; the style becomes gsCustom.
  void SetGlyph1(const QPixmap& Glyph);
  void SetGlyph2(const QPixmap& Glyph);
  // Button2 is shown, right of Button1, only while this is on.
  bool SecondButton() const { return FSecondButton; }
  void SetSecondButton(bool Value);
  // The pointer over the buttons: the control's own Cursor, or DefaultCursor
  // while Cursor is the default one. The text area always shows the I-beam.
  Qt::CursorShape Cursor() const { return FCursor; }
  void SetCursor(Qt::CursorShape Value);
  QCursor DefaultCursor() const { return FDefaultCursor; }

  // True only while a button's click handler runs (an editor that ends on
  // losing the focus keeps going while the handler shows a dialog).
  bool ButtonActive() const { return FButtonActive; }

  // Sender is the button.
  TNotifyEvent OnButton1Click;
  TNotifyEvent OnButton2Click;

 signals:
  void Button1Clicked();
  void Button2Clicked();

 protected:
  bool KeyDown(QKeyEvent* Event) override;
  void EditStyleChanged() override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void LayoutButtons();
  void ButtonClicked(TQHEditButton* Button, TNotifyEvent Handler);

  TQHEditButton* FButton1;
  TQHEditButton* FButton2;
  TGlyphStyle FGlyphStyle1 = gsDefault;
  TGlyphStyle FGlyphStyle2 = gsDefault;
  bool FSecondButton = false;
  bool FButtonActive = false;
  Qt::CursorShape FCursor = Qt::ArrowCursor;
  QCursor FDefaultCursor;
};

class TQHButtonEdit : public TQHCustomButtonEdit {
  Q_OBJECT

 public:
  using TQHCustomButtonEdit::TQHCustomButtonEdit;
};

}  // namespace vindral
