#include "app/print/PrintBuild.h"

#include <QDateTime>
#include <algorithm>

namespace vindral {

std::vector<int> ActiveInfoKinds(const std::array<int, 5>& Kinds) {
  std::vector<int> Active;
  for (int Kind : Kinds) {
    if (Kind <= 0) break;
    Active.push_back(Kind);
  }
  return Active;
}

TPrintArea PrintAreaOf(const TExtPagePrinter& Printer, const TBuildOptions& Options) {
  TPrintArea Area;
  Area.ContentWidth = Printer.ContentWidth();
  Area.ContentHeight = Printer.ContentHeight();
  Area.Frame = FrameThickness(Options.Frame);
  Area.Shadow = ShadowSize(Options.Shadow);
  Area.Info = InfoHeight(Printer.PxToUnitsY(Printer.LineHeightPx()), int(ActiveInfoKinds(Options.InfoKinds).size()));
  return Area;
}

TBuildResult BuildPrintPages(TExtPagePrinter& Printer, const std::vector<TPrintPicData>& Rows,
                             const TBuildOptions& Options, const TLoadPrintPicture& Load,
                             const TBuildProgress& Progress) {
  TBuildResult Result;
  Printer.Clear();
  int Checked = 0;
  for (const TPrintPicData& Row : Rows) Checked += Row.Checked;
  if (Checked == 0) return Result;

  // The header and footer read the picture that opens the page.
  TInfoPicture Current;
  bool HaveCurrent = false;
  auto PreviousOnNewPage = Printer.OnNewPage;
  Printer.OnNewPage = [&] {
    TPlaceholderContext Context{HaveCurrent ? &Current : nullptr, Printer.CurrentPage(), 0,
                                QDateTime::currentDateTime()};
    Context.PageCount = CountPages(Checked, Options.Layout);
    const auto& F = Options.HeaderFooter;
    Printer.SetFriendlyHeader(FriendlyText(F[0], F[1], F[2], Context));
    Printer.SetFriendlyFooter(FriendlyText(F[3], F[4], F[5], Context));
  };
  struct TRestore {
    TExtPagePrinter& P;
    std::function<void()> Old;
    ~TRestore() { P.OnNewPage = Old; }
  } Restore{Printer, PreviousOnNewPage};

  const std::vector<int> Kinds = ActiveInfoKinds(Options.InfoKinds);
  std::vector<TPlacement> Plan;
  int Page = -1, LoadedRow = -1, Done = 0;
  QImage Picture;
  std::vector<bool> Reported(Rows.size(), false);
  for (std::size_t I = 0;; ++I) {
    if (Page < 0) {
      // The first picture is current before the document begins, so the
      // first page's header already names it.
      for (const TPrintPicData& Row : Rows)
        if (Row.Checked) {
          Current = ReadInfoPicture(Row), HaveCurrent = true;
          break;
        }
      Printer.BeginDoc();
      Plan = PlanPages(Rows, PrintAreaOf(Printer, Options), Options.Layout);
      Page = 0;
    }
    if (I >= Plan.size()) break;
    const TPlacement& P = Plan[I];
    const TPrintPicData& Row = Rows[P.Row];
    if (Progress && !Progress(Done, int(Plan.size()))) {
      Result.Cancelled = true;
      break;
    }
    if (P.Row != LoadedRow) {
      Current = ReadInfoPicture(Row), HaveCurrent = true;
      LoadedRow = P.Row;
      const int MinSide = std::max(Printer.UnitsToPxX(P.Width), Printer.UnitsToPxY(P.Height));
      Picture = Options.LayoutOnly || !Load ? QImage() : Load(Row, MinSide);
    }
    if (P.Page != Page) {
      Printer.NewPage();
      Page = P.Page;
    }
    if (P.Clip) Printer.SetClipRect(P.ClipX, P.ClipY, P.ClipWidth, P.ClipHeight);
    const bool Empty = !Options.LayoutOnly && Picture.isNull();
    if (Options.LayoutOnly || Empty) {
      Printer.DrawPictureBox(Options.Frame, Options.Shadow, P.X, P.Y, P.Width, P.Height, Options.CutMarks);
      // Red, so a picture that failed is not taken for the layout preview's box.
      if (Empty) Printer.DrawEmptyMark(P.X, P.Y, P.Width, P.Height);
    } else {
      // The page keeps what it is given until it is printed: a photo is
      // handed over at the printer's pixels, not at its own, or a contact
      // sheet of camera pictures holds gigabytes.
      const int Wpx = Printer.UnitsToPxX(P.Width), Hpx = Printer.UnitsToPxY(P.Height);
      if (Wpx > 0 && Hpx > 0 && (Picture.width() > Wpx || Picture.height() > Hpx))
        Picture = Picture.scaled(Wpx, Hpx, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      try {
        Printer.DrawPicture(Picture, Options.Frame, P.X, P.Y, P.Width, P.Height, Options.Shadow, Options.CutMarks,
                            Row.Name);
      } catch (const EPagePrinter&) {
        // A size of nothing (a row without thumbnail) is left as a box.
        Printer.DrawPictureBox(Options.Frame, Options.Shadow, P.X, P.Y, P.Width, P.Height, Options.CutMarks);
      }
    }
    if (P.Clip) Printer.ClearClipRect();
    std::vector<std::string> Lines;
    // A picture that failed names itself below its box instead of printing
    // the one before it again.
    if (Empty) {
      Lines.push_back(Row.Name);
      if (!Reported[P.Row]) Result.Failed.push_back(Row.Name), Reported[P.Row] = true;
    }
    for (int Kind : Kinds) Lines.push_back(InfoLineText(Current, Kind, Options.InfoTitles));
    for (std::size_t L = 0; L < Lines.size(); ++L) {
      if (P.InfoCentered)
        L == 0 ? Printer.WriteCenteredAt(Lines[L], P.InfoX, P.InfoY) : Printer.WriteCentered(Lines[L], P.InfoX);
      else
        L == 0 ? Printer.WriteFromAt(Lines[L], P.InfoX, P.InfoY) : Printer.WriteFrom(Lines[L], P.InfoX);
    }
    ++Done;
  }
  HaveCurrent = false;
  Printer.EndDoc();
  Result.Pages = Printer.PageCount();
  return Result;
}

}  // namespace vindral
