/*
 * Plain functions without shared state that turn the designer's current values into a decision, a
 * size, a picture or a text. LogoSize fixes the target size and ReduceLogo resamples to it; the
 * others stand alone and can be called in any order.
 */
#include "puzzler/DesignerRules.h"

#include <QFileInfo>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxKernels.h"
#include "puzzler/PuzzleProject.h"

namespace vindral::puzzler {

// With three files chosen for an empty list, the first one is returned and the other two are
// dropped.
QString PictureToAdd(int PictureCount, const QStringList& Chosen) {
  if (PictureCount > 0 || Chosen.isEmpty()) return {};
  return Chosen.front();
}

// Multiplying before dividing keeps the ratio in integer arithmetic: 800 x 600 becomes 200 x 150.
// A square logo takes the last return and ends at 200 x 200.
QSize LogoSize(QSize Size) {
  const int W = Size.width();
  const int H = Size.height();
  if (W <= PuzzleMaxLogoSide && H <= PuzzleMaxLogoSide) return Size;
  if (H < W) return {PuzzleMaxLogoSide, H * PuzzleMaxLogoSide / W};
  return {W * PuzzleMaxLogoSide / H, PuzzleMaxLogoSide};
}

QImage ReduceLogo(const QImage& Logo) {
  const QSize Target = LogoSize(Logo.size());
  // A null logo or one that already fits comes back untouched, in its own pixel format; a reduced
  // one is RGB888.
  if (Logo.isNull() || Target == Logo.size()) return Logo;
  const QImage Rgb = Logo.convertToFormat(QImage::Format_RGB888);
  TPxBitmap Source(Rgb.width(), Rgb.height(), px24RGB);
  // QImage's RGB888 rows hold red first while the bitmap's rows are filled blue first, so bytes 0
  // and 2 change places here and change back after the resampling.
  for (int Y = 0; Y < Rgb.height(); ++Y) {
    const uchar* In = Rgb.constScanLine(Y);
    std::uint8_t* Out = Source.GetScanline(Y);
    for (int X = 0; X < Rgb.width(); ++X) {
      Out[3 * X] = In[3 * X + 2];
      Out[3 * X + 1] = In[3 * X + 1];
      Out[3 * X + 2] = In[3 * X];
    }
  }
  TPxBitmap Dest(Target.width(), Target.height(), px24RGB);
  ResampleImage(Source, Dest, rfMitchell, nullptr, {});
  QImage Result(Target, QImage::Format_RGB888);
  for (int Y = 0; Y < Target.height(); ++Y) {
    const std::uint8_t* In = Dest.GetScanline(Y);
    uchar* Out = Result.scanLine(Y);
    for (int X = 0; X < Target.width(); ++X) {
      Out[3 * X] = In[3 * X + 2];
      Out[3 * X + 1] = In[3 * X + 1];
      Out[3 * X + 2] = In[3 * X];
    }
  }
  return Result;
}

TDescriptionStart DescriptionStart(const QStringList& Paths, const QStringList& Descriptions) {
  TDescriptionStart Start;
  if (Paths.isEmpty()) return Start;
  Start.Name = Paths.front();
  Start.Description = Descriptions.value(0);
  // Comparing with the first entry is enough to find any difference. value() yields an empty text
  // past the end, so Descriptions may be shorter than Paths.
  for (int I = 1; I < Paths.size(); ++I) {
    if (Paths[I] != Paths.front()) Start.Name = "<Verschiedene>";
    if (Descriptions.value(I) != Descriptions.value(0)) Start.Description.clear();
  }
  return Start;
}

// The braces fill TDesignerActions by position, Build first and Save second, so reordering its
// fields would swap the two.
TDesignerActions DesignerActions(int PictureCount, const QString& ProjectPath, bool Modified) {
  return {PictureCount > 0 && !ProjectPath.isEmpty(), Modified};
}

QString DesignerCaption(const QString& ProjectPath) {
  return "Puzzle erstellen - [" + (ProjectPath.isEmpty() ? QString("Unbenannt") : ProjectPath) + "]";
}

QString ProjectFileName(const QString& Chosen) {
  return ChangeFileExt(Chosen, ".pzs");
}

const QStringList& BackgroundTypeNames() {
  // The order has to follow TDirection. Index 3 is bdUp, whose ramp starts with ColorStart at the
  // top and runs down, hence the text "nach Unten".
  static const QStringList Names = {"Einfarbig",
                                    "Bild gestreckt",
                                    "Bild gekachelt",
                                    "Verlauf nach Unten",
                                    "Verlauf nach Oben",
                                    "Verlauf nach Rechts",
                                    "Verlauf nach Links",
                                    "Verlauf horizontal zur Mitte",
                                    "Verlauf horizontal nach Aussen",
                                    "Verlauf vertikal zur Mitte",
                                    "Verlauf vertikal nach Aussen"};
  return Names;
}

}  // namespace vindral::puzzler
