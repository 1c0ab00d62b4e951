/*
 * Counts the levels of an attached image and paints them as bars or a line in a dialog with two
 * choices. Update() fills the stored histogram through the processing object; painting reads only
 * those stored counts, so switching channel or style repaints without counting again. The caller
 * attaches the dialog's processing object to an image and then calls Update(), since nothing here
 * recounts by itself.
 */
#include "app/shell/HistogramDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "imaging/processing/RasterProc.h"

namespace vindral {

int HistogramCount(const TPxHistogramItem& Item, THistogramKind Kind) {
  switch (Kind) {
    case hkRed:
      return Item.R;
    case hkGreen:
      return Item.G;
    case hkBlue:
      return Item.B;
    case hkGray:
      break;
  }
  return Item.Gray;
}

THistogramBox::THistogramBox(QWidget* Parent) : QWidget(Parent) {
  setMinimumSize(258, 130);
  setAutoFillBackground(true);
  QPalette P = palette();
  P.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));  // silver
  setPalette(P);
}

void THistogramBox::SetHistogramKind(THistogramKind Kind) {
  FKind = Kind;
  update();
}

void THistogramBox::SetHistogramStyle(THistogramStyle Style) {
  FStyle = Style;
  update();
}

// Clears the counts first, so without a processing object or bitmap the box shows an empty
// histogram rather than the previous image's.
void THistogramBox::Update() {
  std::fill(std::begin(FHist), std::end(FHist), TPxHistogramItem{});
  if (FProc && FProc->IEBitmap()) FProc->GetHistogram(FHist);
  update();
}

void THistogramBox::paintEvent(QPaintEvent*) {
  QPainter P(this);
  const QRect R = rect().adjusted(1, 1, -1, -1);
  // Starts at 1 so that an empty histogram does not divide by zero below.
  int Max = 1;
  for (const TPxHistogramItem& I : FHist) Max = std::max(Max, HistogramCount(I, FKind));
  // Indexed by THistogramKind, so the order must stay gray, red, green, blue.
  static const QColor Colors[] = {Qt::black, Qt::red, QColor(0, 128, 0), Qt::blue};
  P.setPen(Colors[FKind]);
  QPoint Last;
  for (int L = 0; L < 256; ++L) {
    const int X = R.left() + L * (R.width() - 1) / 255;
    // The product is formed in 64 bits: a count of 20 million times a height of 128 would overflow
    // a 32-bit int.
    const int H = static_cast<int>(int64_t(HistogramCount(FHist[L], FKind)) * (R.height() - 1) / Max);
    const QPoint Top(X, R.bottom() - H);
    if (FStyle == hsBars)
      P.drawLine(QPoint(X, R.bottom()), Top);
    else if (L > 0)
      P.drawLine(Last, Top);
    Last = Top;
  }
}

TVindral_HistogramDlg::TVindral_HistogramDlg(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Histogramm"));
  auto* Box = new QVBoxLayout(this);
  RasterProc = new TRasterProc();
  HistogramBox = new THistogramBox(this);
  HistogramBox->SetAttachedProc(RasterProc);
  Box->addWidget(HistogramBox, 1);
  auto* Form = new QFormLayout;
  cmbChannel = new QComboBox(this);
  cmbChannel->addItems(
      {QStringLiteral("RGB (Grau)"), QStringLiteral("Rot"), QStringLiteral("Grün"), QStringLiteral("Blau")});
  cmbStyle = new QComboBox(this);
  cmbStyle->addItems({QStringLiteral("Balken"), QStringLiteral("Linien")});
  Form->addRow(QStringLiteral("Kanal:"), cmbChannel);
  Form->addRow(QStringLiteral("Darstellung:"), cmbStyle);
  Box->addLayout(Form);
  auto* Buttons = new QDialogButtonBox(this);
  QPushButton* Close = Buttons->addButton(QStringLiteral("S&chließen"), QDialogButtonBox::RejectRole);
  connect(Close, &QPushButton::clicked, this, &QDialog::reject);
  Box->addWidget(Buttons);
  // The list index is used as the enum value, so both orders must match; clamping turns -1, no
  // selection, into hkGray.
  connect(cmbChannel, &QComboBox::currentIndexChanged, this,
          [this](int I) { HistogramBox->SetHistogramKind(static_cast<THistogramKind>(std::clamp(I, 0, 3))); });
  connect(cmbStyle, &QComboBox::currentIndexChanged, this,
          [this](int I) { HistogramBox->SetHistogramStyle(I == 1 ? hsLines : hsBars); });
}

TVindral_HistogramDlg::~TVindral_HistogramDlg() {
  // RasterProc has no Qt parent, so it is deleted here, after letting go of the image it was
  // attached to.
  RasterProc->SetAttachedRaster(nullptr);
  delete RasterProc;
}

}  // namespace vindral
