/*
 * Lets the user take a first and a second colour from a painted hue ramp or a colour dialog, and
 * previews the colour under the mouse. The panel is the event filter of its child parts, so their
 * mouse events arrive in eventFilter, which updates the preview and passes presses to RampPressed,
 * SwatchPressed or the swap. The colour setters and SwapColors store the colours, repaint the
 * swatches and end in Notify. A preview colour of -1 means that there is none.
 */
#include "foundation/controls/GammaPanel.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "foundation/controls/QHGlyphs.h"

namespace vindral {

namespace {

constexpr int RampWidth = 45;
constexpr int RampHeight = 96;

}  // namespace

TQHShape::TQHShape(QWidget* Parent) : QWidget(Parent) {
  // Qt then skips clearing the background, so paintEvent must cover the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TQHShape::SetBrushColor(TColor Value) {
  FBrushColor = Value;
  update();
}

void TQHShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(FBrushColor));
  p.setPen(Qt::black);
  // A one-pixel outline reaches one pixel past its rectangle; shrinking it keeps the right and
  // bottom edges visible.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// The widget has exactly the picture's size and draws it at 0, 0, so a mouse position is also a
// pixel position, which ColorUnder relies on.
TGammaRampImage::TGammaRampImage(QWidget* Parent) : QWidget(Parent), FPicture(TGammaPanel::GammaPicture()) {
  setFixedSize(FPicture.size());
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGammaRampImage::paintEvent(QPaintEvent*) {
  QPainter(this).drawImage(0, 0, FPicture);
}

// Rows run through the hues from top to bottom; columns run from black at the left through the
// full colour in the middle to white at the right.
QImage TGammaPanel::GammaPicture() {
  QImage image(RampWidth, RampHeight, QImage::Format_RGB32);
  const int middle = RampWidth / 2;
  for (int y = 0; y < RampHeight; ++y) {
    // Six segments of hue; the full colours have a value of 250.
    const double hue = 6.0 * y / RampHeight;
    // Row 24 has hue 1.5: segment 1 with f = 0.5, so red is 125, green 250 and blue 0. The last
    // row, 95, stays below 6.
    const int segment = static_cast<int>(hue);
    const double f = hue - segment;
    const double up = 250 * f, down = 250 * (1 - f);
    double r = 0, g = 0, b = 0;
    switch (segment % 6) {
      case 0:
        r = 250, g = up;
        break;
      case 1:
        r = down, g = 250;
        break;
      case 2:
        g = 250, b = up;
        break;
      case 3:
        g = down, b = 250;
        break;
      case 4:
        b = 250, r = up;
        break;
      default:
        b = down, r = 250;
        break;
    }
    for (int x = 0; x < RampWidth; ++x) {
      auto shade = [&](double c) {
        // The middle column is 22. A channel of 250 is 0 at column 0, 125 at 11, 250 at 22 and 255
        // at 44; a channel of 0 stays 0 up to the middle and reaches 128 at 33.
        if (x <= middle) return static_cast<int>(std::lround(c * x / middle));
        return static_cast<int>(std::lround(c + (255 - c) * (x - middle) / (RampWidth - 1 - middle)));
      };
      image.setPixel(x, y, qRgb(shade(r), shade(g), shade(b)));
    }
  }
  return image;
}

// The parts belong to their Qt parents and are deleted with the panel.
TGammaPanel::TGammaPanel(QWidget* Parent)
    : TQHPanel(Parent),
      FRampPanel(new TQHPanel(this)),
      FRampImage(new TGammaRampImage(FRampPanel)),
      FSwatchPanel(new TQHPanel(this)),
      FSecondSwatch(new TQHShape(FSwatchPanel)),
      FFirstSwatch(new TQHShape(FSwatchPanel)),
      FSwapLabel(new QLabel(QStringLiteral("X"), FSwatchPanel)),
      FPreviewPanel(new TQHPanel(this)),
      FRedLabel(new QLabel(FPreviewPanel)),
      FGreenLabel(new QLabel(FPreviewPanel)),
      FBlueLabel(new QLabel(FPreviewPanel)),
      FPreviewBox(new TQHPanel(FPreviewPanel)) {
  SetAlignment(taCenter);
  SetBevelInner(bvRaised);
  SetBevelOuter(bvLowered);
  SetBevelWidth(1);
  SetColor(clBtnFace);
  QFont small(QStringLiteral("MS Serif"));
  small.setStyleHint(QFont::Serif);
  small.setPointSize(7);
  setFont(small);

  const QCursor pipette = PipetteCursor();
  FRampPanel->setGeometry(5, 5, 50, 100);
  FRampPanel->SetBevelInner(bvLowered);
  FRampPanel->setCursor(pipette);
  FRampImage->move((50 - RampWidth) / 2, (100 - RampHeight) / 2);
  FRampImage->setCursor(pipette);

  FSwatchPanel->resize(50, 50);
  FSwatchPanel->SetBevelInner(bvLowered);
  FSwatchPanel->SetBevelOuter(bvRaised);
  FSwatchPanel->SetParentColor(true);
  // The swatches overlap: this one spans pixels 16 to 45 both ways, the first one 4 to 33.
  FSecondSwatch->setGeometry(16, 16, 30, 30);
  FSecondSwatch->SetBrushColor(FSecondColor);
  FFirstSwatch->setGeometry(4, 4, 30, 30);
  FFirstSwatch->SetBrushColor(FFirstColor);
  FSwapLabel->move(6, 35);
  FSwapLabel->adjustSize();

  FPreviewPanel->resize(50, 75);
  FPreviewPanel->SetBevelInner(bvLowered);
  FPreviewPanel->SetBevelOuter(bvRaised);
  FPreviewPanel->SetParentColor(true);
  FRedLabel->move(11, 2);
  FGreenLabel->move(11, 14);
  FBlueLabel->move(11, 26);
  FPreviewBox->setGeometry(6, 38, 38, 34);
  FPreviewBox->SetBevelOuter(bvLowered);
  FPreviewBox->SetBevelInner(bvNone);

  setMouseTracking(true);
  // Without tracking, Qt reports moves only while a button is held, and the preview would not
  // follow the pointer. A part added later needs the filter as well.
  for (QWidget* part :
       std::initializer_list<QWidget*>{FRampPanel, FRampImage, FSwatchPanel, FSecondSwatch, FFirstSwatch, FSwapLabel,
                                       FPreviewPanel, FRedLabel, FGreenLabel, FBlueLabel, FPreviewBox}) {
    part->setMouseTracking(true);
    part->installEventFilter(this);
  }
  ShowPreviewColor(-1);
  Layout();
}

TGammaPanel::~TGammaPanel() = default;

// Created on first use and then kept, with the panel as its parent.
QColorDialog* TGammaPanel::PickDialog() {
  if (!FPickDialog) {
    FPickDialog = new QColorDialog(this);
    FPickDialog->setOption(QColorDialog::DontUseNativeDialog);
  }
  return FPickDialog;
}

// The callback runs before the signal. Both also fire after presses that changed no colour.
void TGammaPanel::Notify() {
  if (OnChange) OnChange(this);
  emit Changed();
}

// Notifies even when Value equals the present colour.
void TGammaPanel::SetFirstColor(TColor Value) {
  FFirstColor = Value;
  FFirstSwatch->SetBrushColor(Value);
  Notify();
  update();
}

void TGammaPanel::SetSecondColor(TColor Value) {
  FSecondColor = Value;
  FSecondSwatch->SetBrushColor(Value);
  Notify();
  update();
}

// Without the second swatch the first grows from 30 to 42 pixels and fills the area the two
// shared. The second colour keeps its value, and no change is notified.
void TGammaPanel::SetUseSecondColor(bool Value) {
  FUseSecondColor = Value;
  FSecondSwatch->setVisible(Value);
  FSwapLabel->setVisible(Value);
  FFirstSwatch->resize(Value ? QSize(30, 30) : QSize(42, 42));
}

void TGammaPanel::SetOrientation(TGammaPanelOrientation Value) {
  FOrientation = Value;
  Layout();
}

// The fixed sizes add up with a margin of 5: vertically the ramp ends at 105, the swatches at 155
// and the preview at 230, giving 235.
void TGammaPanel::Layout() {
  FRampPanel->move(5, 5);
  if (FOrientation == gpoVertical) {
    setFixedSize(60, 235);
    FSwatchPanel->move(5, 105);
    FPreviewPanel->move(5, 155);
  } else {
    setFixedSize(110, 135);
    FSwatchPanel->move(55, 5);
    FPreviewPanel->move(55, 55);
  }
}

// Swaps the fields directly, as going through both setters would notify twice.
void TGammaPanel::SwapColors() {
  std::swap(FFirstColor, FSecondColor);
  FFirstSwatch->SetBrushColor(FFirstColor);
  FSecondSwatch->SetBrushColor(FSecondColor);
  Notify();
}

void TGammaPanel::ShowPreviewColor(TColor Color) {
  FPreviewColor = Color;
  if (Color == -1) {
    FPreviewBox->SetCaption(QStringLiteral("Kein"));
    FPreviewBox->SetColor(clGray);
    FRedLabel->setText(QStringLiteral("R - - -"));
    FGreenLabel->setText(QStringLiteral("G - - -"));
    FBlueLabel->setText(QStringLiteral("B - - -"));
  } else {
    const TColor rgb = ColorToRGB(Color);
    FPreviewBox->SetCaption(QString());
    FPreviewBox->SetColor(Color);
    FRedLabel->setText(QStringLiteral("R %1").arg(rgb & 0xFF));
    FGreenLabel->setText(QStringLiteral("G %1").arg((rgb >> 8) & 0xFF));
    FBlueLabel->setText(QStringLiteral("B %1").arg((rgb >> 16) & 0xFF));
  }
  // No layout manages these labels, so they must be resized to the new text or a longer number
  // would be cut off.
  for (QLabel* label : {FRedLabel, FGreenLabel, FBlueLabel}) label->adjustSize();
}

// At is relative to Part. Parts that carry no colour give -1.
TColor TGammaPanel::ColorUnder(QObject* Part, QPoint At) const {
  if (Part == FRampImage) {
    const QImage& picture = FRampImage->Picture();
    // While a button is held, moves keep arriving after the pointer has left the ramp.
    if (!picture.rect().contains(At)) return -1;
    return FromQColor(picture.pixelColor(At));
  }
  // The first swatch lies over the second and gets the pointer first.
  if (Part == FFirstSwatch) return FFirstColor;
  if (Part == FSecondSwatch) return FSecondColor;
  return -1;
}

// A press where there is no colour takes grey. The right button sets the second colour only while
// that is in use; otherwise a press just notifies.
void TGammaPanel::RampPressed(Qt::MouseButton Button, QPoint At) {
  ShowPreviewColor(ColorUnder(FRampImage, At));
  const TColor taken = FPreviewColor == -1 ? clGray : FPreviewColor;
  if (Button == Qt::LeftButton)
    SetFirstColor(taken);
  else if (Button == Qt::RightButton && FUseSecondColor)
    SetSecondColor(taken);
  else
    Notify();
}

// Blocks until the dialog closes; cancelling keeps the colour but still notifies.
void TGammaPanel::SwatchPressed(TQHShape* Swatch) {
  QColorDialog* dialog = PickDialog();
  dialog->setCurrentColor(ToQColor(Swatch->BrushColor()));
  if (dialog->exec() == QDialog::Accepted) {
    // The setter fires OnChange.
    if (Swatch == FFirstSwatch)
      SetFirstColor(FromQColor(dialog->currentColor()));
    else
      SetSecondColor(FromQColor(dialog->currentColor()));
  } else {
    Notify();
  }
}

// Returning true ends the event here; what is not handled goes on to the base class.
bool TGammaPanel::eventFilter(QObject* Watched, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(Event);
      ShowPreviewColor(ColorUnder(Watched, e->position().toPoint()));
      if (OnMouseMove) {
        // Converted from the part to the panel, so OnMouseMove gets the same coordinates as from
        // mouseMoveEvent.
        const QPoint at = mapFromGlobal(e->globalPosition().toPoint());
        OnMouseMove(this, e->modifiers(), at.x(), at.y());
      }
      // Taken here, so the parents under the part do not reset the preview.
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(Event);
      if (!isEnabled()) break;
      if (Watched == FRampImage) {
        RampPressed(e->button(), e->position().toPoint());
        return true;
      }
      if ((Watched == FFirstSwatch || Watched == FSecondSwatch) && e->button() == Qt::LeftButton) {
        SwatchPressed(static_cast<TQHShape*>(Watched));
        return true;
      }
      if (Watched == FSwapLabel && e->button() == Qt::LeftButton) {
        FSwapPressed = true;
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(Event);
      // The swap needs press and release on the label; dragging off before the release cancels it,
      // and the flag is cleared either way.
      if (Watched == FSwapLabel && e->button() == Qt::LeftButton && FSwapPressed) {
        FSwapPressed = false;
        if (FSwapLabel->rect().contains(e->position().toPoint())) SwapColors();
        return true;
      }
      break;
    }
    case QEvent::ContextMenu:
      // The right button picks the second colour on the ramp, so no menu may open there.
      if (Watched == FRampImage) return true;
      if (FPopupMenu && isEnabled()) {
        FPopupMenu->popup(static_cast<QContextMenuEvent*>(Event)->globalPos());
        return true;
      }
      break;
    default:
      break;
  }
  return TQHPanel::eventFilter(Watched, Event);
}

// Reached over the panel's bare surface, where no part offers a colour.
void TGammaPanel::mouseMoveEvent(QMouseEvent* Event) {
  ShowPreviewColor(-1);
  if (OnMouseMove)
    OnMouseMove(this, Event->modifiers(), Event->position().toPoint().x(), Event->position().toPoint().y());
}

void TGammaPanel::mousePressEvent(QMouseEvent* Event) {
  if (OnMouseDown)
    OnMouseDown(this, Event->button(), Event->modifiers(), Event->position().toPoint().x(),
                Event->position().toPoint().y());
}

void TGammaPanel::mouseReleaseEvent(QMouseEvent* Event) {
  const QPoint at = Event->position().toPoint();
  if (OnMouseUp) OnMouseUp(this, Event->button(), Event->modifiers(), at.x(), at.y());
  // A click is a left release inside the panel; letting go outside fires only OnMouseUp.
  if (Event->button() == Qt::LeftButton && rect().contains(at) && OnClick) OnClick(this);
}

void TGammaPanel::contextMenuEvent(QContextMenuEvent* Event) {
  // An ignored event travels on to the parent widget, which may show a menu of its own.
  if (FPopupMenu && isEnabled())
    FPopupMenu->popup(Event->globalPos());
  else
    Event->ignore();
}

void TGammaPanel::changeEvent(QEvent* Event) {
  TQHPanel::changeEvent(Event);
  if (Event->type() == QEvent::FontChange || Event->type() == QEvent::PaletteChange) update();
}

}  // namespace vindral
