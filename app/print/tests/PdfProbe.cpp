/*
 * Runs poppler's command line tools on a PDF and turns their output into values a test can
 * compare. Text and page count are read from the captured output, while the raster goes through a
 * PNG in the test folder. A failed tool run yields an empty list, -1 or a null image, so callers
 * must check for these.
 */
#include "PdfProbe.h"

#include <regex>

#include "platform/testing/TestSupport.h"

namespace vindral::testing {

std::vector<std::string> PdfPageTexts(const std::filesystem::path& Pdf, bool Layout) {
  std::vector<std::string> Argv = {ToolPath("pdftotext")};
  if (Layout) Argv.push_back("-layout");
  Argv.insert(Argv.end(), {Pdf.string(), "-"});
  const ProcessResult Result = RunProcess(Argv);
  std::vector<std::string> Pages;
  if (Result.ExitCode != 0) return Pages;
  // pdftotext ends each page with a form feed, so "A\fB\f" gives "A" and "B". Text after the last
  // feed is not returned.
  size_t Start = 0;
  for (;;) {
    const size_t Feed = Result.Output.find('\f', Start);
    if (Feed == std::string::npos) break;
    Pages.push_back(Result.Output.substr(Start, Feed - Start));
    Start = Feed + 1;
  }
  return Pages;
}

int PdfPageCount(const std::filesystem::path& Pdf) {
  const ProcessResult Result = RunProcess({ToolPath("pdfinfo"), Pdf.string()});
  std::smatch Match;
  static const std::regex Pages(R"(Pages:\s+(\d+))");
  if (Result.ExitCode != 0 || !std::regex_search(Result.Output, Match, Pages)) return -1;
  return std::stoi(Match[1]);
}

QImage PdfPageRaster(const std::filesystem::path& Pdf, int Page, int Dpi, bool Gray) {
  // The name depends on the page number alone, so a second raster of the same page in the same
  // folder replaces the first file.
  const std::filesystem::path Base = TestFolder() / ("raster-" + std::to_string(Page));
  std::vector<std::string> Argv = {
      ToolPath("pdftoppm"), "-r",  std::to_string(Dpi), "-f", std::to_string(Page), "-l", std::to_string(Page),
      "-singlefile",        "-png"};
  if (Gray) Argv.push_back("-gray");
  // With -singlefile pdftoppm adds just ".png" to this base name and no page number, which is the
  // name loaded below.
  Argv.insert(Argv.end(), {Pdf.string(), Base.string()});
  if (RunProcess(Argv).ExitCode != 0) return {};
  return QImage(QString::fromStdString(Base.string() + ".png"));
}

}  // namespace vindral::testing
