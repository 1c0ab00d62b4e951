#pragma once
// Building the print dialog's pages on its page printer: every checked row
// as often as asked, one per page or in the grid, with its frame, shadow,
// cut marks and information lines, and the friendly header and footer of
// the picture that opens each page.

#include <QImage>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/print/ExtPagePrinter.h"
#include "app/print/InfoLineText.h"
#include "app/print/PrintLayout.h"

namespace vindral {

struct TBuildOptions {
  TLayoutOptions Layout;
  bool LayoutOnly = false;         // boxes instead of the pictures
  int Frame = 0;                   // "Keiner", "Dünn", "Mittel", "Dick"
  int Shadow = 0;                  // the page printer's shadow kinds; 0 "Keiner"
  int CutMarks = 0;                // 0 none, 1 corners, 2 frame
  std::array<int, 5> InfoKinds{};  // the five information lists, 0 = empty
  bool InfoTitles = false;         // "Zeilentitel drucken"
  // Left, centre, right of the header, then of the footer.
  std::array<std::string, 6> HeaderFooter;
};

struct TBuildResult {
  bool Cancelled = false;
  int Pages = 0;
  // Pictures that could not be loaded, printed as empty boxes.
  std::vector<std::string> Failed;
};

// The picture of a row in detail mode; a null image when it cannot be had.
// MinSide is the larger side of the picture's box in printer pixels: a
// reader that can decode at a reduced size may stop at a size whose sides
// both keep at least that many pixels, since the page gets no more.
using TLoadPrintPicture = std::function<QImage(const TPrintPicData&, int MinSide)>;
// k of N pictures placed; False cancels the build.
using TBuildProgress = std::function<bool(int Done, int Total)>;

// The information lines in force: the lists in order until the first empty one.
std::vector<int> ActiveInfoKinds(const std::array<int, 5>& Kinds);
// The area the rules work in, from the page printer's content and font.
TPrintArea PrintAreaOf(const TExtPagePrinter& Printer, const TBuildOptions& Options);

TBuildResult BuildPrintPages(TExtPagePrinter& Printer, const std::vector<TPrintPicData>& Rows,
                             const TBuildOptions& Options, const TLoadPrintPicture& Load,
                             const TBuildProgress& Progress = {});

}  // namespace vindral
