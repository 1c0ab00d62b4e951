#pragma once
// "Videokompression": the video codec of the AVI export and its quality and
// key-frame rate, from what libavcodec offers for AVI.

#include <QDialog>
#include <vector>

#include "app/acquire/AVIWriter.h"

class QComboBox;
class QSlider;
class QSpinBox;
class QLabel;

namespace vindral {

class TVindral_CompressionDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TVindral_CompressionDlg(QWidget* Owner = nullptr);
  void SetCompression(const TAVICompression& C);
  TAVICompression Compression() const;

  QComboBox* cmbCodec = nullptr;
  QSlider* trkQuality = nullptr;
  QLabel* txtQuality = nullptr;
  QSpinBox* edtKeyFrames = nullptr;

 private:
  void CodecChange();
  std::vector<TAVICodec> FCodecs;
};

// True when the user confirmed; C holds the choice then.
bool RunCompressionDialog(QWidget* Owner, TAVICompression& C);

}  // namespace vindral
