#pragma once
// A printer for the tests that writes a PDF file: A4, 300 pixels per inch
// and an unprintable border of 18 points (75 pixels) on every side: Qt
// keeps the border in whole points, and 18 of them are whole pixels too, so
// printer pixels fall on whole pixels of a 300 DPI raster of the page.

#include <filesystem>
#include <memory>

#include "app/print/Printer.h"

namespace vindral::testing {

constexpr int PdfGutterPx = 75;

std::unique_ptr<TPrinter> MakePdfPrinter(const std::filesystem::path& Pdf);

}  // namespace vindral::testing
