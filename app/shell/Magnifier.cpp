/*
 * Shows an enlarged piece of the screen around the pointer in a small window. A timer drives it:
 * each tick reads the pointer and either turns to the settings page or computes the source
 * rectangle, grabs it and stretches it into the picture. The geometry lies in free functions
 * without state, so ShowScreen can take the same path with a given image. The settings are read in
 * the constructor and written in closeEvent.
 */
#include "app/shell/Magnifier.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/shell/ScreenGrab.h"
#include "app/shell/WindowPlacement.h"
#include "foundation/settings/SettingsStore.h"
#include "foundation/settings/SettingsTable.h"

namespace vindral {

namespace {

const char* const kMagnifierArea = "Vindral\\Magnifier";
// The open window or null. It does not own the window, which deletes itself on close.
TVindral_Magnifier* GMagnifier = nullptr;

// Halves go to the even neighbour in the default rounding mode: 12.5 gives 12, 37.5 gives 38.
int RoundHalfEven(double V) {
  return static_cast<int>(std::nearbyint(V));
}

}  // namespace

namespace {
// Reading and writing share this table, so names and limits agree. The entries point into S and
// are valid only while it lives.
std::vector<TSetting> MagnifierTable(TMagnifierSettings& S) {
  return {{"Left", &S.Left},
          {"Top", &S.Top},
          {"Width", &S.Width, Clamped(40, 4000)},
          {"Height", &S.Height, Clamped(40, 4000)},
          {"Zoom", &S.Zoom, Clamped(1, 6)},
          {"CrossHair", &S.CrossHair}};
}
}  // namespace

void ReadMagnifierSettings(TMagnifierSettings& S) {
  ReadSettingsRecord(kMagnifierArea, S, MagnifierTable);
}

void WriteMagnifierSettings(const TMagnifierSettings& S) {
  WriteSettingsRecord(kMagnifierArea, S, MagnifierTable);
}

// Width / (4 x Zoom) is half the source width. A picture 150 wide at position 1 gives 37.5,
// rounded to 38, so 76 screen pixels fill it; at position 6 it is 6 and 12 pixels.
TRect MagnifierSourceRect(TPoint Pointer, int Width, int Height, int Zoom, int DesktopWidth, int DesktopHeight) {
  Zoom = std::clamp(Zoom, 1, 6);
  const int DX = RoundHalfEven(Width / (4.0 * Zoom)), DY = RoundHalfEven(Height / (4.0 * Zoom));
  TRect R{Pointer.X - DX, Pointer.Y - DY, Pointer.X + DX, Pointer.Y + DY};
  // Moves the span instead of cutting it, so the scale stays the same at the edges. With the limit
  // 1920, 1872 to 1948 becomes 1844 to 1920. Lo is corrected before Hi is overwritten.
  auto Shift = [](int32_t& Lo, int32_t& Hi, int Limit) {
    if (Hi > Limit) Lo -= Hi - Limit, Hi = Limit;
    // The left and top edges win on a desktop smaller than the rectangle.
    if (Lo < 0) Hi -= Lo, Lo = 0;
  };
  Shift(R.Left, R.Right, DesktopWidth);
  Shift(R.Top, R.Bottom, DesktopHeight);
  return R;
}

// Counts in half pixels to meet the middle of one: with 12 source pixels on 150, offset 6 gives 13
// * 150 / 24 = 81. The span is at least 1, so an empty rectangle does not divide by zero.
TPoint MagnifierCrossHair(TPoint Pointer, const TRect& Source, int Width, int Height) {
  auto At = [](int P, int Lo, int Hi, int Size) {
    const int64_t Span = std::max(Hi - Lo, 1);
    return static_cast<int>((int64_t(P - Lo) * 2 + 1) * Size / (2 * Span));
  };
  return {At(Pointer.X, Source.Left, Source.Right, Width), At(Pointer.Y, Source.Top, Source.Bottom, Height)};
}

// The picture control: shows the last drawn picture.
class TMagnifierPicture : public QWidget {
 public:
  using QWidget::QWidget;
  QImage Picture;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    P.drawImage(0, 0, Picture);
  }
};

TVindral_Magnifier* TVindral_Magnifier::Instance() {
  return GMagnifier;
}

// Owner counts only when a window is made; an open one keeps the owner it has.
TVindral_Magnifier* TVindral_Magnifier::ShowMagnifier(QWidget* Owner) {
  if (!GMagnifier) GMagnifier = new TVindral_Magnifier(Owner);
  GMagnifier->show();
  GMagnifier->raise();
  return GMagnifier;
}

TVindral_Magnifier::TVindral_Magnifier(QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint), FGrabber(new TScreenGrab) {
  setWindowTitle(QStringLiteral("Lupe"));
  // Closing also deletes the object, a little later from the event loop.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* Box = new QVBoxLayout(this);
  Box->setContentsMargins(0, 0, 0, 0);
  FPages = new QStackedWidget(this);
  Box->addWidget(FPages);
  auto* panImage = new QFrame(FPages);
  panImage->setFrameStyle(QFrame::Box | QFrame::Plain);
  panImage->setLineWidth(1);
  auto* IL = new QVBoxLayout(panImage);
  IL->setContentsMargins(1, 1, 1, 1);
  FImage = new TMagnifierPicture(panImage);
  IL->addWidget(FImage);
  FPages->addWidget(panImage);
  FConfig = new QFrame(FPages);
  static_cast<QFrame*>(FConfig)->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* CL = new QVBoxLayout(FConfig);
  auto* grpZoomFactor = new QGroupBox(QStringLiteral(" Zoomfaktor "), FConfig);
  auto* ZL = new QGridLayout(grpZoomFactor);
  sldZoomFactor = new QSlider(Qt::Horizontal, grpZoomFactor);
  sldZoomFactor->setRange(1, 6);
  sldZoomFactor->setPageStep(1);
  sldZoomFactor->setTickInterval(1);
  sldZoomFactor->setTickPosition(QSlider::TicksBelow);
  ZL->addWidget(sldZoomFactor, 0, 0, 1, 6);
  const char* Labels[] = {"2x", "4x", "6x", "8x", "10x", "12x"};
  for (int I = 0; I < 6; ++I) {
    auto* L = new QLabel(QString::fromLatin1(Labels[I]), grpZoomFactor);
    QFont F = L->font();
    F.setPointSizeF(F.pointSizeF() * 0.75);
    L->setFont(F);
    ZL->addWidget(L, 1, I, Qt::AlignHCenter);
  }
  CL->addWidget(grpZoomFactor);
  chkCrossHair = new QCheckBox(QStringLiteral("Fadenkreuz zeigen"), FConfig);
  chkCrossHair->setChecked(true);
  CL->addWidget(chkCrossHair);
  FPages->addWidget(FConfig);
  // The settings panel must not widen the window beyond its stored size.
  for (QWidget* W : {static_cast<QWidget*>(panImage), FConfig, static_cast<QWidget*>(FImage)}) {
    W->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    W->setMinimumSize(0, 0);
  }
  // The group box covers most of the panel and needs the filter too. The slider and the check box
  // are left out and keep their own mouse handling.
  FConfig->installEventFilter(this);
  grpZoomFactor->installEventFilter(this);

  // The frame line and the margin take 2 pixels on each side, so the picture is 150 x 150.
  resize(154, 154);
  TMagnifierSettings S;
  // At first beside the main window, not over its menu bar.
  const QPoint Beside =
      Owner && QGuiApplication::primaryScreen()
          ? BesidePlace(Owner->window()->frameGeometry(), size(), QGuiApplication::primaryScreen()->availableGeometry())
          : pos();
  S.Left = Beside.x();
  S.Top = Beside.y();
  S.Width = width();
  S.Height = height();
  // S already holds the place beside the main window, which stays where nothing is stored.
  ReadMagnifierSettings(S);
  setGeometry(S.Left, S.Top, S.Width, S.Height);
  sldZoomFactor->setValue(S.Zoom);
  chkCrossHair->setChecked(S.CrossHair);
  FTimer = new QTimer(this);
  FTimer->setInterval(25);
  connect(FTimer, &QTimer::timeout, this, [this] { TimerTimer(); });
  FTimer->start();
}

// The comparison matters: after a close a newer magnifier may be registered while this one still
// waits for its deletion.
TVindral_Magnifier::~TVindral_Magnifier() {
  if (GMagnifier == this) GMagnifier = nullptr;
  delete FGrabber;
}

int TVindral_Magnifier::Zoom() const {
  return sldZoomFactor->value();
}

void TVindral_Magnifier::SetZoom(int Position) {
  sldZoomFactor->setValue(Position);
}

bool TVindral_Magnifier::CrossHair() const {
  return chkCrossHair->isChecked();
}

void TVindral_Magnifier::SetCrossHair(bool Value) {
  chkCrossHair->setChecked(Value);
}

QImage TVindral_Magnifier::Picture() const {
  return FImage->Picture;
}

bool TVindral_Magnifier::SettingsShown() const {
  return FPages->currentWidget() == FConfig;
}

// The timer stops first, so no tick falls between the close and the deletion. GMagnifier is
// cleared before OnClosed, so the callback already finds no open magnifier.
void TVindral_Magnifier::closeEvent(QCloseEvent* Event) {
  FTimer->stop();
  WriteMagnifierSettings(
      {.Left = x(), .Top = y(), .Width = width(), .Height = height(), .Zoom = Zoom(), .CrossHair = CrossHair()});
  if (GMagnifier == this) GMagnifier = nullptr;
  if (OnClosed) OnClosed();
  Event->accept();
}

bool TVindral_Magnifier::eventFilter(QObject* Watched, QEvent* Event) {
  // The settings panel drags the whole window; the screen edges do not snap.
  switch (Event->type()) {
    case QEvent::MouseButtonPress: {
      auto* M = static_cast<QMouseEvent*>(Event);
      if (M->button() != Qt::LeftButton) break;
      FDragging = true;
      // The offset is kept for the whole drag: a press at 310, 205 on a window at 300, 200 gives
      // 10, 5, and the pointer at 400, 300 then puts the window at 390, 295.
      FDragOffset = M->globalPosition().toPoint() - frameGeometry().topLeft();
      return true;
    }
    case QEvent::MouseMove:
      if (!FDragging) break;
      move(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint() - FDragOffset);
      return true;
    case QEvent::MouseButtonRelease:
      if (!FDragging) break;
      FDragging = false;
      return true;
    default:
      break;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TVindral_Magnifier::TimerTimer() {
  if (parentWidget() && parentWidget()->window()->isMinimized()) return;
  TPoint Pointer;
  int DW = 0, DH = 0;
  if (!FGrabber->Pointer(Pointer)) return;
  // During a drag the settings page stays even when the pointer runs ahead of the window.
  if (FDragging || frameGeometry().contains(QPoint(Pointer.X, Pointer.Y))) {
    FPages->setCurrentWidget(FConfig);
    return;
  }
  FPages->setCurrentIndex(0);
  FGrabber->DesktopSize(DW, DH);
  const TRect Source = MagnifierSourceRect(Pointer, FImage->width(), FImage->height(), Zoom(), DW, DH);
  Draw(FGrabber->Grab(Source), Source, Pointer);
}

// Takes the image's size as the desktop and does not check whether the pointer is over the window.
void TVindral_Magnifier::ShowScreen(const QImage& Screen, TPoint Pointer) {
  FPages->setCurrentIndex(0);
  const TRect Source =
      MagnifierSourceRect(Pointer, FImage->width(), FImage->height(), Zoom(), Screen.width(), Screen.height());
  Draw(Screen.copy(Source.Left, Source.Top, Source.Right - Source.Left, Source.Bottom - Source.Top), Source, Pointer);
}

// Part is stretched over the whole picture, whatever its size; a null Part leaves it black. The
// arms of the cross-hair reach a quarter of the width or height from the centre.
void TVindral_Magnifier::Draw(const QImage& Part, const TRect& Source, TPoint Pointer) {
  const int W = FImage->width(), H = FImage->height();
  QImage Pic(W, H, QImage::Format_RGB32);
  Pic.fill(Qt::black);
  QPainter P(&Pic);
  if (!Part.isNull()) P.drawImage(QRect(0, 0, W, H), Part);
  if (CrossHair()) {
    const TPoint C = MagnifierCrossHair(Pointer, Source, W, H);
    P.setPen(Qt::black);
    P.drawLine(C.X - W / 4, C.Y, C.X + W / 4, C.Y);
    P.drawLine(C.X, C.Y - H / 4, C.X, C.Y + H / 4);
  }
  // The painter ends before Pic is handed on, since copying a QImage that is being painted copies
  // all its pixels.
  P.end();
  FImage->Picture = Pic;
  FImage->update();
}

}  // namespace vindral
