/*
 * Sets up a TPrinter that writes A4 portrait pages to the given PDF path and hands its ownership
 * to the caller.
 */
#include "PdfPrinter.h"

#include <QPageLayout>
#include <QPageSize>

namespace vindral::testing {

std::unique_ptr<TPrinter> MakePdfPrinter(const std::filesystem::path& Pdf) {
  auto Printer = std::make_unique<TPrinter>();
  Printer->SetOutputFileName(Pdf.string());
  Printer->SetResolution(300);
  Printer->Device().setPageSize(QPageSize(QPageSize::A4));
  Printer->Device().setPageOrientation(QPageLayout::Portrait);
  // 18 / 72 × 300 = 75, so PdfGutterPx must change together with this margin or the resolution.
  Printer->Device().setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Point);
  return Printer;
}

}  // namespace vindral::testing
