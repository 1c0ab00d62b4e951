/*
 * Builds the about dialog from widgets at fixed coordinates and fills it from the program's
 * version record, the kernel's /proc files and sysconf. The constructor places the widgets but
 * leaves the variable labels empty or with a bare prefix; Fill loads Info and writes the run-time
 * texts, so it has to come before the box is shown. ShowAbout keeps that order and puts its own
 * caption and title in last, as Fill would overwrite them.
 */
#include "foundation/controls/TW_About.h"

#include <unistd.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include <fstream>
#include <memory>

#include "foundation/crash/KRX_System.h"
#include "foundation/files/Paths.h"

namespace vindral {

namespace {

// The title in large bold navy letters that look pressed into the face.
class TRecessedLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  // Draws the same text three times: white one pixel down and right, grey one pixel up and left,
  // then navy in place. Navy must come last, so that only a thin rim of the other two shows round
  // the letters.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font());
    QRect r = contentsRect();
    p.setPen(Qt::white);
    p.drawText(r.translated(1, 1), alignment(), text());
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawText(r.translated(-1, -1), alignment(), text());
    p.setPen(QColor(0, 0, 0x80));
    p.drawText(r, alignment(), text());
  }
};

// Word wrap depends on the height: the 14 and 16 pixel rows stay on one line, while the boxes of
// 30 and 42 pixels wrap. The parent owns the label.
QLabel* Text(QWidget* parent, const QString& text, int x, int y, int w, int h, bool bold = false) {
  auto* label = new QLabel(text, parent);
  QFont font("Arial", 8, bold ? QFont::Bold : QFont::Normal);
  label->setFont(font);
  label->setGeometry(x, y, w, h);
  label->setWordWrap(h > 20);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// Adds a scheme only where one is lacking: a mail address that already starts with "mailto:", in
// upper or lower case, is kept, and a web address counts as complete once it contains "://". Empty
// input stays empty, so no bare scheme comes out.
QString LinkTarget(const std::string& address, bool mail) {
  QString text = QString::fromStdString(address);
  if (text.isEmpty()) return text;
  if (mail) return text.startsWith("mailto:", Qt::CaseInsensitive) ? text : "mailto:" + text;
  return text.contains("://") ? text : "http://" + text;
}

void SetLink(QLabel* label, const std::string& address, bool mail) {
  // Both the shown text and the target are escaped because the label reads them as rich text; an
  // "&" or "<" in the address would otherwise be taken as markup.
  QString shown = QString::fromStdString(address).toHtmlEscaped();
  label->setText(address.empty() ? QString()
                                 : "<a href=\"" + LinkTarget(address, mail).toHtmlEscaped() + "\">" + shown + "</a>");
  label->setTextFormat(Qt::RichText);
  label->setOpenExternalLinks(true);
}

}  // namespace

QPixmap AboutLogo() {
  QPixmap logo(64, 64);
  logo.fill(Qt::white);
  QPainter p(&logo);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 64, 64);
  g.setColorAt(0, QColor(0, 0, 0x80));
  g.setColorAt(1, QColor(0x30, 0x80, 0xE0));
  p.setBrush(g);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(4, 4, 56, 56, 10, 10);
  p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // A "T" for the maker over a small aperture ring.
  p.drawLine(16, 18, 48, 18);
  p.drawLine(32, 18, 32, 48);
  p.setPen(QPen(QColor(255, 255, 255, 170), 2));
  p.setBrush(Qt::NoBrush);
  // Radius 20 round (32, 36) spans y 16 to 56, inside the tile that ends at 60. Alpha 170 lets the
  // letter show through the ring.
  p.drawEllipse(QPointF(32, 36), 20, 20);
  return logo;
}

std::string ProcessorText() {
  std::ifstream info("/proc/cpuinfo");
  std::string line, model;
  while (std::getline(info, line)) {
    // "model name" wins and ends the search; a "Hardware" line is only a fallback, so reading goes
    // on after it in case a model name follows.
    if (line.rfind("model name", 0) == 0 || (model.empty() && line.rfind("Hardware", 0) == 0)) {
      // Without a colon, find gives npos and npos + 1 wraps to 0, so the whole line is taken.
      model = line.substr(line.find(':') + 1);
      while (!model.empty() && model.front() == ' ') model.erase(0, 1);
      if (line.rfind("model name", 0) == 0) break;
    }
  }
  if (model.empty()) model = "Prozessor";
  long count = sysconf(_SC_NPROCESSORS_ONLN);
  return std::to_string(count > 0 ? count : 1) + " x " + model + " oder kompatibel";
}

std::string InstalledMemoryText() {
  std::ifstream info("/proc/meminfo");
  std::string name;
  unsigned long long kb = 0;
  while (info >> name >> kb) {
    if (name == "MemTotal:") return FormatThousands(kb) + " KB";
    // Drops the rest of the line. With "kB" left in the stream it would be read as the next name,
    // and the number after it would fail and end the loop.
    info.ignore(1 << 10, '\n');
  }
  return "0 KB";
}

TAbout::TAbout(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setAutoFillBackground(true);
  QPalette face = palette();
  face.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  setPalette(face);

  auto* band = new QWidget(this);
  band->setGeometry(0, 0, kWidth, 84);
  band->setAutoFillBackground(true);
  QPalette white = band->palette();
  white.setColor(QPalette::Window, Qt::white);
  band->setPalette(white);
  Logo = AboutLogo();
  LogoBox = new QLabel(band);
  LogoBox->setGeometry(0, 0, 72, 72);
  LogoBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LogoBox->setPixmap(Logo);
  MakerLabel = Text(band, "", 88, 10, 300, 16, true);
  MailCaption = Text(band, "E-Mail:", 88, 34, 60, 14);
  MailLabel = Text(band, "", 150, 34, 240, 14);
  WebCaption = Text(band, "Internet:", 88, 52, 60, 14);
  WebLabel = Text(band, "", 150, 52, 240, 14);

  auto* strip = new QLabel(this);
  strip->setGeometry(0, 84, kWidth, 8);
  QPixmap gradient(kWidth, 8);
  {
    QPainter p(&gradient);
    QLinearGradient g(0, 0, kWidth, 0);
    g.setColorAt(0, QColor(0, 0, 0x80));
    g.setColorAt(1, QColor(0, 0x60, 0xFF));
    p.fillRect(gradient.rect(), g);
  }
  strip->setPixmap(gradient);

  IconBox = new QLabel(this);
  IconBox->setGeometry(16, 108, 40, 40);
  IconBox->setAlignment(Qt::AlignCenter);

  TitleLabel = new TRecessedLabel(this);
  QFont titleFont("Times New Roman", 20, QFont::Bold);
  titleFont.setStyleHint(QFont::Serif);
  TitleLabel->setFont(titleFont);
  TitleLabel->setGeometry(70, 104, 320, 40);
  TitleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  VersionLabel = Text(this, "Version ", 70, 150, 320, 14);
  CopyrightLabel = Text(this, "Copyright ", 70, 168, 320, 14);
  DescriptionLabel = Text(this, "", 70, 188, 320, 42);
  LicenceCaption = Text(this, "Lizenz:", 16, 240, 50, 14, true);
  LicenceLabel = Text(this, "", 70, 240, 320, 42);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(16, 292, kWidth - 32, 2);

  MemoryCaption = Text(this, "Verfügbarer Arbeitsspeicher:", 16, 304, 170, 14);
  MemoryLabel = Text(this, "", 190, 304, 200, 14);
  PlatformCaption = Text(this, "Plattform, CPU:", 16, 322, 170, 14);
  PlatformLabel = Text(this, "", 190, 322, 200, 30);

  OkButton = new QPushButton("OK", this);
  OkButton->setDefault(true);
  // 401 / 2 - 40 gives 160, so the 80 pixel button spans 160 to 240, the middle of the box.
  OkButton->setGeometry(kWidth / 2 - 40, 366, 80, 25);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

  setFixedSize(kWidth, kHeight);
}

void TAbout::Fill() {
  Info.FileName = ModuleFileName();
  Info.Load();
  QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_DesktopIcon);
  ApplicationIcon = icon.pixmap(32, 32);
  IconBox->setPixmap(ApplicationIcon);

  const QString title = QGuiApplication::applicationDisplayName();
  setWindowTitle("Info über " + title);
  MakerLabel->setText(QString::fromStdString(Info.CompanyName));
  SetLink(MailLabel, Info.Mail, true);
  SetLink(WebLabel, Info.Internet, false);
  TitleLabel->setText(title);
  VersionLabel->setText("Version " + QString::fromStdString(Info.FileVersionShort) +
                        (Info.IsPreRelease ? "   (Beta-Build " : "   (Build ") +
                        QString::fromStdString(Info.FileVersion) + ")");
  CopyrightLabel->setText(QString::fromStdString(Info.LegalCopyright));
  DescriptionLabel->setText(QString::fromStdString(Info.FileDescription));
  LicenceLabel->setText(QString::fromStdString(Info.Licence));
  MemoryLabel->setText(QString::fromStdString(InstalledMemoryText()));
  PlatformLabel->setText(QString::fromStdString(ProcessorText()));
  // Centres the box on the window active at this moment, frame included; with no active window the
  // position is left as it is. The box itself is ruled out, as it could be the active one if Fill
  // runs while it is shown.
  if (QWidget* main = QApplication::activeWindow(); main && main != this)
    move(main->frameGeometry().center() - QPoint(width() / 2, height() / 2));
}

// Title replaces only the large label; the window caption that Fill made from the display name
// stays unless Caption is given. exec blocks until the box is closed.
void ShowAbout(const std::string& Caption, const std::string& Title) {
  auto form = std::make_unique<TAbout>(nullptr);
  form->Fill();
  if (!Caption.empty()) form->setWindowTitle(QString::fromStdString(Caption));
  if (!Title.empty()) form->TitleLabel->setText(QString::fromStdString(Title));
  form->exec();
}

}  // namespace vindral
