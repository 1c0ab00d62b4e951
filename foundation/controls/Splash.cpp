#include "foundation/controls/Splash.h"

#include <QApplication>
#include <QBitmap>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <future>

#include "foundation/controls/CenterForm.h"

namespace vindral {

namespace {

TVindral_SplashDlg* gCurrent = nullptr;
std::string gVersionShort, gFileVersion, gCopyright;

QLabel* SplashLabel(QWidget* parent, const QString& text, int points, bool bold, int x, int y) {
  auto* label = new QLabel(text, parent);
  QFont font("Times New Roman", points, bold ? QFont::Bold : QFont::Normal);
  font.setStyleHint(QFont::Serif);
  label->setFont(font);
  // A palette, not a style sheet: a style sheet makes a style of its own
  // for the label before the splash can show.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
  label->setPalette(palette);
  label->move(x, y);
  label->resize(330, QFontMetrics(font).height() + 2);
  return label;
}

QImage DrawSplashImage() {
  const int w = TVindral_SplashDlg::kWidth, h = TVindral_SplashDlg::kHeight;
  QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  outline.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 30, 30);

  // The upper part: a night-blue field with a camera lens and its aperture.
  QLinearGradient sky(0, 0, 0, 300);
  sky.setColorAt(0, QColor(8, 24, 72));
  sky.setColorAt(1, QColor(20, 92, 150));
  p.fillRect(0, 0, w, 300, sky);
  const QPointF centre(w / 2.0, 150);
  QRadialGradient ring(centre, 118);
  ring.setColorAt(0.80, QColor(30, 30, 40));
  ring.setColorAt(0.93, QColor(120, 130, 150));
  ring.setColorAt(1.00, QColor(40, 44, 60));
  p.setPen(Qt::NoPen);
  p.setBrush(ring);
  p.drawEllipse(centre, 118, 118);
  const double r = 92;
  for (int blade = 0; blade < 6; ++blade) {
    double a = blade * M_PI / 3;
    QPolygonF shape;
    shape << centre << centre + QPointF(r * std::cos(a), r * std::sin(a))
          << centre + QPointF(r * std::cos(a + M_PI / 3), r * std::sin(a + M_PI / 3));
    p.setBrush(QColor::fromHsv(200 + blade * 8, 160, 120 + blade * 18));
    p.drawPolygon(shape);
  }
  QRadialGradient pupil(centre, 34);
  pupil.setColorAt(0, QColor(90, 200, 255));
  pupil.setColorAt(1, QColor(0, 40, 90));
  p.setBrush(pupil);
  p.drawEllipse(centre, 34, 34);
  p.setBrush(QColor(255, 255, 255, 150));
  p.drawEllipse(centre + QPointF(-14, -14), 9, 9);

  // The lower part, where the texts stand.
  QLinearGradient paper(0, 300, 0, h);
  paper.setColorAt(0, QColor(255, 255, 255));
  paper.setColorAt(1, QColor(205, 225, 245));
  p.fillRect(0, 300, w, h - 300, paper);
  p.setPen(QPen(QColor(8, 24, 72), 3));
  p.drawLine(0, 300, w, 300);
  // The rounded outline cut out in one pass: an antialiased clip path
  // would cost a mask on every fill above.
  QPainterPath outside;
  outside.addRect(0, 0, w, h);
  p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
  p.fillPath(outside.subtracted(outline), Qt::black);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setPen(QPen(QColor(8, 24, 72), 2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(outline);
  p.end();
  return picture;
}

// The picture and its outline as the form needs them; pixmaps are made in
// the GUI thread only.
struct TSplashImages {
  QImage Picture, Outline;
};

TSplashImages DrawSplashImages() {
  TSplashImages I;
  I.Picture = DrawSplashImage();
  I.Outline = I.Picture.createAlphaMask();
  return I;
}

std::future<TSplashImages>& PreparedImages() {
  static std::future<TSplashImages> F;
  return F;
}

TSplashImages TakeSplashImages() {
  if (PreparedImages().valid()) return PreparedImages().get();
  return DrawSplashImages();
}

}  // namespace

QPixmap SplashPicture() {
  return QPixmap::fromImage(DrawSplashImage());
}

void PrepareSplashPicture() {
  if (PreparedImages().valid()) return;
  try {
    PreparedImages() = std::async(std::launch::async, DrawSplashImages);
  } catch (...) {
    // Without a thread the splash draws it itself.
  }
}

TVindral_SplashDlg::TVindral_SplashDlg(QWidget* parent) : QWidget(parent) {
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(kWidth, kHeight);
  TheLabel = SplashLabel(this, "Der", 10, true, 40, 318);
  NameLabel = SplashLabel(this, "VINDRAL", 18, true, 40, 336);
  VersionLabel = SplashLabel(this, "Version: ", 10, false, 40, 384);
  CopyrightLabel = SplashLabel(this, "Copyright", 10, false, 40, 404);
  BuildLabel = SplashLabel(this, "Build ", 10, false, 40, 424);
  const TSplashImages Images = TakeSplashImages();
  FPicture = QPixmap::fromImage(Images.Picture);
  setMask(QBitmap::fromImage(Images.Outline));
  Timer = new QTimer(this);
  Timer->setInterval(kShowMilliseconds);
  Timer->setSingleShot(true);
  connect(Timer, &QTimer::timeout, this, &TVindral_SplashDlg::TimerElapsed);
  // The main window taking the focus is what the splash sees as its
  // deactivation, whether or not the splash itself ever had the focus.
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
    if (focused && focused != windowHandle()) Deactivate();
  });
}

TVindral_SplashDlg::~TVindral_SplashDlg() {
  if (gCurrent == this) gCurrent = nullptr;
}

void TVindral_SplashDlg::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  CloseCounter = 2;
  FClosing = false;
  FDeactivated = false;
  Info.FileName.clear();
  Info.Load();
  gVersionShort = Info.FileVersionShort;
  gFileVersion = Info.FileVersion;
  gCopyright = Info.LegalCopyright;
  VersionLabel->setText("Version: " + QString::fromStdString(gVersionShort));
  BuildLabel->setText("Build " + QString::fromStdString(gFileVersion));
  CopyrightLabel->setText(QString::fromStdString(gCopyright));
  Timer->start();
}

void TVindral_SplashDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, FPicture);
}

bool TVindral_SplashDlg::event(QEvent* event) {
  if (event->type() == QEvent::WindowDeactivate) Deactivate();
  return QWidget::event(event);
}

void TVindral_SplashDlg::TimerElapsed() {
  Timer->stop();
  Lower();
}

void TVindral_SplashDlg::Deactivate() {
  // One change of focus can arrive twice (as the window's deactivation and
  // as the application's new focus window); it counts once. A host that set
  // the counter to 0 closes the splash whatever came before.
  if (CloseCounter > 0 && FDeactivated) return;
  FDeactivated = true;
  Lower();
}

void TVindral_SplashDlg::Lower() {
  if (FClosing) return;
  --CloseCounter;  // a counter already at 0 or below closes at once
  if (CloseCounter > 0) return;
  FClosing = true;
  if (gCurrent == this) gCurrent = nullptr;
  hide();
  deleteLater();
}

TSplashScreen::TSplashScreen() {
  ShowSplash();
}

void TSplashScreen::ShowSplash() {
  auto* form = new TVindral_SplashDlg();
  if (form->Designing) {
    delete form;
    return;
  }
  gCurrent = form;
  CenterFormOnMonitor(form);
  form->show();
  form->repaint();
}

bool TSplashScreen::IsShown() {
  return gCurrent != nullptr;
}

TVindral_SplashDlg* CurrentSplash() {
  return gCurrent;
}

void ShowStartupSplash() {
  TSplashScreen splash;
}

void SplashStartupFinished() {
  if (TVindral_SplashDlg* splash = CurrentSplash()) splash->Deactivate();
}

const std::string& SplashVersionShort() {
  return gVersionShort;
}
const std::string& SplashFileVersion() {
  return gFileVersion;
}
const std::string& SplashCopyright() {
  return gCopyright;
}

}  // namespace vindral
