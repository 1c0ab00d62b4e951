// The preview against the printed page: the same document shown at 25, 50,
// 100 and 200 % and the PDF's page rasterised at 300 DPI, scaled to the
// preview's size, must agree
// (PSNR of at least 30 dB). Run on an X display under Xvfb by CTest
// (PreviewMatchesThePrintedPageOnXvfb); the screenshots stay in the build
// tree's app/print/preview-shots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>

#include "PdfPrinter.h"
#include "app/print/ExtPagePrinter.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

QImage GradientPicture() {
  QImage Image(320, 240, QImage::Format_RGB32);
  QPainter P(&Image);
  QLinearGradient G(0, 0, 320, 240);
  G.setColorAt(0, QColor(200, 40, 40));
  G.setColorAt(1, QColor(40, 90, 220));
  P.fillRect(Image.rect(), G);
  return Image;
}

void BuildDocument(TExtPagePrinter& Printer) {
  Printer.SetMeasureUnit(muMillimeters);
  Printer.SetMarginLeft(20);
  Printer.SetMarginTop(25);
  Printer.SetMarginRight(20);
  Printer.SetMarginBottom(25);
  Printer.SetFriendlyHeader("&lVorschau&rSeite &p");
  Printer.SetPageBorders(PageBorderBit(pbTop) | PageBorderBit(pbBottom));
  Printer.SetPageBorderOffset(3);
  Printer.BeginDoc();
  Printer.SetTableGrid(true);
  Printer.SetTableFormat("<40|^50|>60");
  for (int Row = 0; Row < 6; ++Row)
    Printer.WriteTableLine("Zeile " + std::to_string(Row) + "|mittig gesetzt|rechts " + std::to_string(Row * 17));
  Printer.SetTableGrid(false);
  Printer.DrawPicture(GradientPicture(), 2, 20, 60, 120, 90, 2, 1, "verlauf.png");
  Printer.WriteFrom("Unter dem Bild steht eine Zeile Text.", 20);
  Printer.EndDoc();
}

double Psnr(const QImage& A, const QImage& B, int Dx, int Dy, int Inset) {
  double Sum = 0;
  long Count = 0;
  for (int Y = Inset; Y < A.height() - Inset; ++Y)
    for (int X = Inset; X < A.width() - Inset; ++X) {
      const int Bx = X + Dx, By = Y + Dy;
      if (Bx < 0 || By < 0 || Bx >= B.width() || By >= B.height()) continue;
      const QRgb P = A.pixel(X, Y), Q = B.pixel(Bx, By);
      for (int D : {qRed(P) - qRed(Q), qGreen(P) - qGreen(Q), qBlue(P) - qBlue(Q)}) Sum += D * D;
      Count += 3;
    }
  const double Mse = Count ? Sum / Count : 1e9;
  return Mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / Mse);
}

}  // namespace

TEST(PreviewOnScreen, MatchesThePrintedPageAtEveryZoom) {
  VINDRAL_REQUIRE_TOOL("pdftoppm");
  const auto Pdf = TestFolder() / "preview.pdf";
  auto Device = MakePdfPrinter(Pdf);
  TExtPagePrinter Printer(nullptr, Device.get());
  Printer.SetShowProgress(false);
  Printer.SetShowMargins(false);
  Printer.SetGradientBackground(false);
  Printer.resize(900, 700);
  Printer.show();
  BuildDocument(Printer);
  ASSERT_TRUE(Printer.Print());
  const ProcessResult Raster = RunProcess(
      {ToolPath("pdftoppm"), "-png", "-singlefile", "-r", "300", Pdf.string(), (TestFolder() / "printed").string()});
  ASSERT_EQ(Raster.ExitCode, 0) << Raster.Errors;
  const QImage Printed300 =
      QImage(QString::fromStdString((TestFolder() / "printed.png").string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(Printed300.isNull());
  const QString Shots = QString(VINDRAL_BINARY_DIR) + "/app/print/preview-shots";
  QDir().mkpath(Shots);
  for (unsigned Zoom : {25u, 50u, 100u, 200u}) {
    SCOPED_TRACE(Zoom);
    Printer.SetZoomPercent(Zoom);
    QApplication::processEvents();
    const QImage Box = Printer.PaintBox()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Box.save(Shots + QString("/%1-%2.png").arg(QGuiApplication::platformName()).arg(Zoom));
    // The page's rectangle, as the preview centres it in its box.
    const double Dpi = Printer.PaintBox()->logicalDpiX();
    const int PageW = static_cast<int>(std::nearbyint(Device->PhysicalWidth() * Zoom / (300.0 / Dpi) / 100.0));
    const int PageH = static_cast<int>(std::nearbyint(Device->PhysicalHeight() * Zoom / (300.0 / Dpi) / 100.0));
    const int Left = (Box.width() - PageW) / 2, Top = (Box.height() - PageH) / 2;
    const QImage Page = Box.copy(Left, Top, PageW, PageH);
    // The printed page at the printer's resolution, scaled down to the
    // preview's size by averaging.
    const QImage Printed = Printed300.scaled(PageW, PageH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Printed.save(Shots + QString("/printed-%1.png").arg(Zoom));
    // The page's own black outline is the preview's, not the printer's.
    double Best = 0;
    for (int Dy = -2; Dy <= 2; ++Dy)
      for (int Dx = -2; Dx <= 2; ++Dx) Best = std::max(Best, Psnr(Page, Printed, Dx, Dy, 3));
    RecordProperty("psnr_" + std::to_string(Zoom), std::to_string(Best));
    std::printf("zoom %u%%: PSNR %.2f dB\n", Zoom, Best);
    EXPECT_GE(Best, 30.0);
  }
  // As the print dialog shows it: shaded background, margins, centred.
  Printer.SetGradientBackground(true);
  Printer.SetShowMargins(true);
  Printer.SetZoomLocation(zlCenter);
  Printer.SetZoomPercent(50);
  Printer.PaintBox()->grab().save(Shots + "/" + QGuiApplication::platformName() + "-dialog-50.png");
}
