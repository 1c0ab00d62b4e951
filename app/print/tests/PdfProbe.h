#pragma once
// Reading back what the printer wrote, with poppler's tools: the text of
// each page, the page count and a page's raster.

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

namespace vindral::testing {

// pdftotext's text of every page (-layout keeps the columns).
std::vector<std::string> PdfPageTexts(const std::filesystem::path& Pdf, bool Layout = false);
// pdfinfo's page count; -1 when the file is no PDF.
int PdfPageCount(const std::filesystem::path& Pdf);
// The page (1-based) rasterised by pdftoppm at Dpi, in grey; null on failure.
QImage PdfPageRaster(const std::filesystem::path& Pdf, int Page, int Dpi, bool Gray = true);

}  // namespace vindral::testing
