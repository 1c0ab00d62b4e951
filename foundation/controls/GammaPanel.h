#pragma once
// The drawing-colour panel of the main window, the document windows and the
// editing dialogs: a colour ramp to pick from with the pipette, two
// overlapping swatches for the first and the second colour with a swap
// button, and a preview of the colour under the pointer with its red, green
// and blue values.

#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>

#include "foundation/controls/QHPanel.h"

class QColorDialog;

namespace vindral {

enum TGammaPanelOrientation { gpoVertical, gpoHorizontal };

// A square swatch: filled with its colour, framed in black.
class TQHShape : public QWidget {
  Q_OBJECT

 public:
  explicit TQHShape(QWidget* Parent);
  TColor BrushColor() const { return FBrushColor; }
  void SetBrushColor(TColor Value);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  TColor FBrushColor = clWhite;
};

// The ramp picture, drawn at its own size.
class TGammaRampImage : public QWidget {
  Q_OBJECT

 public:
  explicit TGammaRampImage(QWidget* Parent);
  const QImage& Picture() const { return FPicture; }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  QImage FPicture;
};

using TMouseEvent =
    std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;

class TGammaPanel : public TQHPanel {
  Q_OBJECT

 public:
  explicit TGammaPanel(QWidget* Parent = nullptr);
  ~TGammaPanel() override;

  // Setting a colour always fires OnChange, also when it is the same.
  TColor FirstColor() const { return FFirstColor; }
  void SetFirstColor(TColor Value);
  TColor SecondColor() const { return FSecondColor; }
  void SetSecondColor(TColor Value);
  // Whether the second swatch and the swap button are shown.
  bool UseSecondColor() const { return FUseSecondColor; }
  void SetUseSecondColor(bool Value);
  TGammaPanelOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TGammaPanelOrientation Value);
  // Exchanges the two colours, as the swap button does.
  void SwapColors();
  // The context menu of the panel, its three inner panels and the preview
  // box (not owned). The ramp keeps its right button for the second colour.
  QMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(QMenu* Value) { FPopupMenu = Value; }

  TNotifyEvent OnChange;
  TNotifyEvent OnClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;

  TQHPanel* RampPanel() const { return FRampPanel; }
  TGammaRampImage* RampImage() const { return FRampImage; }
  TQHPanel* SwatchPanel() const { return FSwatchPanel; }
  TQHShape* FirstSwatch() const { return FFirstSwatch; }
  TQHShape* SecondSwatch() const { return FSecondSwatch; }
  QLabel* SwapLabel() const { return FSwapLabel; }
  TQHPanel* PreviewPanel() const { return FPreviewPanel; }
  TQHPanel* PreviewBox() const { return FPreviewBox; }
  QLabel* RedLabel() const { return FRedLabel; }
  QLabel* GreenLabel() const { return FGreenLabel; }
  QLabel* BlueLabel() const { return FBlueLabel; }
  // The colour dialog of the swatches, made on first use.
  QColorDialog* PickDialog();
  // Shows a colour in the preview box with its red, green and blue values;
  // -1 shows "Kein" (the document windows show the pixel under the pointer).
  void ShowPreviewColor(TColor Color);
  // The colour the preview shows; -1 for none ("Kein").
  TColor PreviewColor() const { return FPreviewColor; }

  // The ramp: hue from top to bottom through red, yellow, green, cyan, blue
  // and magenta back to red; each row from black through the colour to white.
  static QImage GammaPicture();

 signals:
  void Changed();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;

 private:
  TColor ColorUnder(QObject* Part, QPoint At) const;
  void RampPressed(Qt::MouseButton Button, QPoint At);
  void SwatchPressed(TQHShape* Swatch);
  void Notify();
  void Layout();

  TColor FFirstColor = clBlack;
  TColor FSecondColor = clWhite;
  bool FUseSecondColor = true;
  TGammaPanelOrientation FOrientation = gpoVertical;
  TColor FPreviewColor = -1;

  TQHPanel* FRampPanel;
  TGammaRampImage* FRampImage;
  TQHPanel* FSwatchPanel;
  TQHShape* FSecondSwatch;
  TQHShape* FFirstSwatch;
  QLabel* FSwapLabel;
  TQHPanel* FPreviewPanel;
  QLabel* FRedLabel;
  QLabel* FGreenLabel;
  QLabel* FBlueLabel;
  TQHPanel* FPreviewBox;
  QColorDialog* FPickDialog = nullptr;
  QPointer<QMenu> FPopupMenu;
  bool FSwapPressed = false;
};

}  // namespace vindral
