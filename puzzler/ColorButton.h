/*
 * Declares the widget and the enums, flags and colour pair it is set up with. Setters and Qt's
 * input handlers change the private fields, and painting reads them. What the user sees as pressed
 * is derived from one state field, so there is no second flag to keep in step. Render is const and
 * returns an image, which lets the look be checked without showing the widget.
 */
#pragma once
// A button painted in its own colour with a bevel, an optional picture and an
// optional caption; the puzzle designer uses it as the colour swatch that
// opens the colour dialog.

#include <QImage>
#include <QWidget>
#include <functional>

#include "platform/graphics/Colors.h"

namespace vindral::puzzler {

enum TButtonBevel { bbLowered, bbNone, bbRaised };
// One bit per option, combined with | into a TButtonStyle and tested with &. A new option needs
// the next free bit, 1u << 7.
enum TButtonStyles : unsigned {
  bsAutoSize = 1u << 0,
  bsCenter = 1u << 1,
  bsStretch = 1u << 2,
  bsShowFocus = 1u << 3,
  bsSpeedKey = 1u << 4,
  bsMultiState = 1u << 5,
  bsMultiLine = 1u << 6
};
using TButtonStyle = unsigned;
enum TFontStyle { fnNormal, fnRaised, fnLowered };
enum TButtonState { bsUpState, bsDownState, bsDisabledState };

// A pair derived from one face colour. A face channel of 0xF0 gives 0xFF in Highlight, since 240 +
// 64 is held at 255, and 0xB0 in Shadow.
struct TBevelColors {
  TColor Highlight = 0;
  TColor Shadow = 0;
};

// Highlight and shadow of a face colour: 64 added to and taken from each
// channel of its RGB value, within 0..255.
TBevelColors BevelColorsOf(TColor Color);

class TColorButton : public QWidget {
  Q_OBJECT

 public:
  // Ordered row by row, so value / 3 is the row and value % 3 the column: alMiddleRight is 5, row
  // 1, column 2.
  enum TAlignment {
    alTopLeft,
    alTopCenter,
    alTopRight,
    alMiddleLeft,
    alMiddleCenter,
    alMiddleRight,
    alBottomLeft,
    alBottomCenter,
    alBottomRight
  };

  explicit TColorButton(QWidget* Parent = nullptr);

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TButtonBevel BevelStyle() const { return FBevelStyle; }
  void SetBevelStyle(TButtonBevel Value);
  int BevelSize() const { return FBevelSize; }
  void SetBevelSize(int Value);
  int Spacing() const { return FSpacing; }
  void SetSpacing(int Value);
  TButtonStyle Style() const { return FStyle; }
  void SetStyle(TButtonStyle Value);
  TFontStyle FontStyle() const { return FFontStyle; }
  void SetFontStyle(TFontStyle Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TColor Highlight() const { return FColors.Highlight; }
  TColor Shadow() const { return FColors.Shadow; }
  const QImage& Picture() const { return FPicture; }
  void SetPicture(const QImage& Value);
  // Reads false for a disabled button as well, since bsDisabledState replaces the pressed state
  // instead of adding to it.
  bool Value() const { return FState == bsDownState; }
  void SetValue(bool Value);
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& Value);
  TButtonState State() const { return FState; }

  // The four callbacks start empty. Calling an empty std::function throws, so each needs a test
  // before the call.
  std::function<void(QObject* Sender)> OnClick;
  std::function<void(QObject* Sender)> OnDblClick;
  std::function<void(QObject* Sender)> OnEnter;
  std::function<void(QObject* Sender)> OnExit;

  // The button's picture as it paints it, without a window.
  QImage Render() const;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  // QWidget::event hands events on to the handlers above, so whatever the override doesn't consume
  // has to reach the base class.
  bool event(QEvent* Event) override;

 private:
  void Press();
  void Click();
  void UpdateShortcut();

  TAlignment FAlignment = alMiddleCenter;
  TButtonBevel FBevelStyle = bbRaised;
  int FBevelSize = 2;
  int FSpacing = 2;
  // These defaults add up to 2 + 8 + 16 + 64 = 90; automatic sizing, stretching and multi-state
  // are off.
  TButtonStyle FStyle = bsCenter | bsShowFocus | bsSpeedKey | bsMultiLine;
  TFontStyle FFontStyle = fnNormal;
  TColor FColor = clBtnFace;
  TBevelColors FColors;
  QImage FPicture;
  QString FCaption;
  TButtonState FState = bsUpState;
  bool FFocused = false;
  int FShortcutId = 0;
  int FKeyPressed = 0;
};

}  // namespace vindral::puzzler
