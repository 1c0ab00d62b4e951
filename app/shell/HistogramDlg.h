#pragma once
// TVindral_HistogramDlg, "Histogramm": the histogram of the image its
// processing object is attached to, by channel, as bars or lines.

#include <QDialog>
#include <QWidget>

#include "imaging/processing/PxColorFilters.h"

class QComboBox;

namespace vindral {

class TRasterProc;

enum THistogramKind { hkGray, hkRed, hkGreen, hkBlue };
enum THistogramStyle { hsBars, hsLines };

// The counts of one channel (Gray for hkGray).
int HistogramCount(const TPxHistogramItem& Item, THistogramKind Kind);

// The histogram box: 256 levels scaled to the highest count.
class THistogramBox : public QWidget {
  Q_OBJECT

 public:
  explicit THistogramBox(QWidget* Parent = nullptr);
  TRasterProc* AttachedProc() const { return FProc; }
  void SetAttachedProc(TRasterProc* Proc) { FProc = Proc; }
  THistogramKind HistogramKind() const { return FKind; }
  void SetHistogramKind(THistogramKind Kind);
  THistogramStyle HistogramStyle() const { return FStyle; }
  void SetHistogramStyle(THistogramStyle Style);
  // Counts the attached processing object's image again.
  void Update();
  const TPxHistogram& Histogram() const { return FHist; }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  TRasterProc* FProc = nullptr;
  THistogramKind FKind = hkGray;
  THistogramStyle FStyle = hsBars;
  TPxHistogram FHist = {};
};

class TVindral_HistogramDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TVindral_HistogramDlg(QWidget* Parent = nullptr);
  ~TVindral_HistogramDlg() override;

  TRasterProc* RasterProc;
  THistogramBox* HistogramBox;
  QComboBox *cmbChannel, *cmbStyle;
};

}  // namespace vindral
