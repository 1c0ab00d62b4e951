#pragma once
// "Bild scannen": the program's own scan window. A low-resolution preview of
// the whole page, the area chosen with the mouse or in millimetres, a zoom
// into that area, and the scan at the chosen resolution and scale into a
// new document window.

#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/acquire/PxTWainParams.h"
#include "app/acquire/ScanRules.h"
#include "imaging/model/PxBitmap.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace vindral {

class TQHNumEdit;
class TRasterIO;
class VUvidaZaDaze;

class TVindral_Twain : public QWidget {
  Q_OBJECT

 public:
  // Lister stands in for SANE's device list (tests).
  explicit TVindral_Twain(QWidget* Owner = nullptr, std::function<std::vector<std::string>()> Lister = {});
  ~TVindral_Twain() override;

  // At most one: brings the open one to the front or makes one.
  static TVindral_Twain* ShowScanDialog(QWidget* Owner);
  static TVindral_Twain* Instance();

  void InitScannerSettings();
  void UpdateScanSizeInfo();
  // The buttons' work; False when the device failed.
  bool Preview();
  bool Zoom();
  void Acquire();

  TPxTWainParams& Twain() { return FTwain; }
  // The area edits as a rectangle.
  TMMRect AreaEdits() const;
  void SetAreaEdits(const TMMRect& Area);
  TMMRect ZoomAreaMM() const { return FZoom; }
  double PreviewDpi() const { return FPreviewDpi; }
  double PreviewWidthMM() const { return FPreviewWidth; }
  double PreviewHeightMM() const { return FPreviewHeight; }

  VUvidaZaDaze* View = nullptr;
  QComboBox* cmbScanner = nullptr;
  QComboBox* cmbColors = nullptr;
  TQHNumEdit* edtDPI = nullptr;
  TQHNumEdit* edtScale = nullptr;
  TQHNumEdit *edtTop = nullptr, *edtLeft = nullptr, *edtRight = nullptr, *edtBottom = nullptr;
  QLabel *txtWidthMM = nullptr, *txtWidthPix = nullptr, *txtHeightMM = nullptr, *txtHeightPix = nullptr;
  QLabel* txtSize = nullptr;
  QPushButton *cmdPreview = nullptr, *cmdZoom = nullptr, *cmdAcquire = nullptr, *cmdClose = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void ScannerChange();
  void AreaChange();
  void SelectionChange();
  void ResetPreview();
  void SetAreaRanges(const TAreaRanges& R);
  int ChosenPixelType() const;
  // Acquires into the view with the current parameters.
  bool AcquireIntoView();
  TPixRect SelectionRect();

  TPxTWainParams FTwain;
  std::unique_ptr<TRasterIO> FIO;
  TPxBitmap FUndo;
  double FPageWidth = 0, FPageHeight = 0;
  double FPreviewWidth = 0, FPreviewHeight = 0, FPreviewDpi = 0;
  TMMRect FZoom;
  double FZoomMargin = 10;
  int FResMin = 0, FResMax = 0, FScaleMin = 0, FScaleMax = 0;
  bool FUpdating = false;
};

}  // namespace vindral
