#include "app/acquire/CompressionDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

namespace vindral {

TVindral_CompressionDlg::TVindral_CompressionDlg(QWidget* Owner) : QDialog(Owner), FCodecs(AVIVideoCodecs()) {
  setObjectName(QStringLiteral("Vindral_CompressionDlg"));
  setWindowTitle(QStringLiteral("Videokompression"));
  auto* L = new QFormLayout(this);
  cmbCodec = new QComboBox(this);
  cmbCodec->setObjectName(QStringLiteral("cmbCodec"));
  // The codec name is stored as item data because SetCompression and Compression work with it, not
  // with the visible caption.
  for (const TAVICodec& C : FCodecs)
    cmbCodec->addItem(C.Name == "rawvideo" ? QString::fromStdString(C.Caption)
                                           : QStringLiteral("%1 (%2)").arg(QString::fromStdString(C.Caption),
                                                                           QString::fromStdString(C.Name)),
                      QString::fromStdString(C.Name));
  L->addRow(QStringLiteral("Kompressor:"), cmbCodec);
  auto* Q = new QHBoxLayout;
  trkQuality = new QSlider(Qt::Horizontal, this);
  trkQuality->setObjectName(QStringLiteral("trkQuality"));
  trkQuality->setRange(0, 100);
  txtQuality = new QLabel(this);
  txtQuality->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("100")));
  Q->addWidget(trkQuality);
  Q->addWidget(txtQuality);
  L->addRow(QString::fromUtf8("Qualität:"), Q);
  edtKeyFrames = new QSpinBox(this);
  edtKeyFrames->setObjectName(QStringLiteral("edtKeyFrames"));
  edtKeyFrames->setRange(0, 1000);
  // Qt shows the special text at the range's minimum, so 0 reads "automatisch" and is still
  // returned as 0.
  edtKeyFrames->setSpecialValueText(QStringLiteral("automatisch"));
  L->addRow(QStringLiteral("Keyframe alle (Frames):"), edtKeyFrames);
  auto* Box = new QDialogButtonBox(this);
  Box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("cmdOK"));
  Box->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("cmdCancel"));
  L->addRow(Box);
  connect(Box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(trkQuality, &QSlider::valueChanged, this, [this](int V) { txtQuality->setText(QString::number(V)); });
  connect(cmbCodec, &QComboBox::currentIndexChanged, this, [this] { CodecChange(); });
  SetCompression(TAVICompression());
}

void TVindral_CompressionDlg::CodecChange() {
  const int I = cmbCodec->currentIndex();
  // Row -1, as with an empty list, counts as a codec without quality, which also keeps the lookup
  // in range.
  const bool Q = I >= 0 && FCodecs[static_cast<size_t>(I)].HasQuality;
  trkQuality->setEnabled(Q);
  edtKeyFrames->setEnabled(Q);
}

void TVindral_CompressionDlg::SetCompression(const TAVICompression& C) {
  const int I = cmbCodec->findData(QString::fromStdString(C.Codec));
  // A codec that is not offered here falls back to the first row.
  cmbCodec->setCurrentIndex(I >= 0 ? I : 0);
  trkQuality->setValue(C.Quality);
  // The label is set by hand because valueChanged stays silent when the new value equals the old
  // one; CodecChange is called below for the same reason, as the row may not change.
  txtQuality->setText(QString::number(C.Quality));
  edtKeyFrames->setValue(C.KeyFrameRate);
  CodecChange();
}

TAVICompression TVindral_CompressionDlg::Compression() const {
  TAVICompression C;
  C.Codec = cmbCodec->currentData().toString().toStdString();
  C.Quality = trkQuality->value();
  C.KeyFrameRate = edtKeyFrames->value();
  return C;
}

bool RunCompressionDialog(QWidget* Owner, TAVICompression& C) {
  TVindral_CompressionDlg D(Owner);
  D.SetCompression(C);
  // Cancel returns before C is written, so the caller keeps its old settings.
  if (D.exec() != QDialog::Accepted) return false;
  C = D.Compression();
  return true;
}

}  // namespace vindral
