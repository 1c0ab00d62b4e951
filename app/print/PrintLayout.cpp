/*
 * Works out in millimetres how large pictures print and where their copies land, from the values
 * passed in and without state kept between calls. PrintSize turns a row's size mode into a size,
 * and the page plan, the orientation vote and the DPI text build on it. For a contact sheet,
 * MakeGrid first divides the content area into cells, and PlanPages then fills them copy by copy.
 * CountPages reaches the number of pages by arithmetic alone, so its limits have to stay equal to
 * those of the plan.
 */
#include "app/print/PrintLayout.h"

#include <algorithm>
#include <cmath>

#include "foundation/system/Utils.h"
#include "platform/rtl/MulDiv.h"

namespace vindral {

namespace {

struct TBuiltInMode {
  const char* Item;
  std::vector<std::string> Lines;
};

// Mode must lie in 0..6, as it is not checked here: SizeModeLines tests it first and SizeModeItems
// counts within the range. The entries stand in the order of TPrintSizeMode, so a new mode needs
// its entry at the same position.
const TBuiltInMode& BuiltIn(int Mode) {
  static const TBuiltInMode Modes[BuiltInSizeModes] = {
      {"Wie im Bild angegeben", {"Wie im Bild", "angegeben"}},
      {"Breite fest, Höhe variabel", {"Breite fest,", "Höhe variabel"}},
      {"Höhe fest, Breite Variabel", {"Höhe fest,", "Breite Variabel"}},
      {"Breite und Höhe fest", {"Breite und", "Höhe fest"}},
      {"DPI fest", {"DPI fest"}},
      {"Einpassen (Seitenverh. beachten)", {"Einpassen", "(Seitenverh.", "beachten)"}},
      {"Einpassen (Seitenverh. NICHT beachten)", {"Einpassen", "(Seitenverh.", "NICHT", "beachten)"}},
  };
  return Modes[Mode];
}

// The resolution both sides give, or 0 when they differ or either is 0.
int CommonDpi(int PixelWidth, int PixelHeight, const TSizeMM& Size) {
  const int X = PixelsToDPI(PixelWidth, Size.Width), Y = PixelsToDPI(PixelHeight, Size.Height);
  return X == Y && X != 0 ? X : 0;
}

}  // namespace

TPrintPicData MakePrintPicData(TPrintSource Source, const std::string& Name, int PixelWidth, int PixelHeight, int Dpi) {
  TPrintPicData Row;
  Row.Source = Source;
  Row.Name = Name;
  Row.PixelWidth = PixelWidth;
  Row.PixelHeight = PixelHeight;
  // A resolution of 0 or less becomes 1, so the conversions below get a positive one.
  Row.Dpi = Dpi > 0 ? Dpi : 1;
  // The stored size and PrintDpi start at the picture's own values, so changing to a fixed mode
  // leaves the printed size as it was until someone edits it.
  Row.Width = PixelsToMM(PixelWidth, Row.Dpi);
  Row.Height = PixelsToMM(PixelHeight, Row.Dpi);
  Row.PrintDpi = Row.Dpi;
  return Row;
}

double FrameThickness(int FrameIndex) {
  static const double Thickness[] = {0, 0.25, 0.75, 1.5};
  return FrameIndex >= 0 && FrameIndex < 4 ? Thickness[FrameIndex] : 0;
}

double ShadowSize(int ShadowIndex) {
  return ShadowIndex > 0 ? 2.0 : 0.0;
}

double InfoHeight(double LineHeightMM, int ChosenLines) {
  // Rounding comes before the multiplication: a line of 4.23 mm becomes 4.2723, then 4.27, and
  // three lines take 12.81 mm, not 12.82.
  return std::round(LineHeightMM * 1.01 * 100) / 100 * std::max(0, ChosenLines);
}

double AspectSize(double Size, int OtherPixels, int ThesePixels) {
  if (ThesePixels == 0) return 0;
  // 100 mm across 4000 pixels gives for 3000 pixels 100000 × 3000 / 4000 = 75000 steps, so 75 mm.
  // A negative result becomes 0 below.
  const int Result = MulDiv(int32_t(std::lround(Size * 1000)), OtherPixels, ThesePixels);
  return Result < 0 ? 0 : Result / 1000.0;
}

TSizeMM FitSize(int PixelWidth, int PixelHeight, bool KeepAspect, const TPrintArea& Area) {
  // The frame lies on both sides and the shadow on one, so a content width of 190 with a frame of
  // 0.75 and a shadow of 2 leaves 186.5. The information lines cost height only.
  const double AW = Area.ContentWidth - 2 * Area.Frame - Area.Shadow;
  const double AH = Area.ContentHeight - 2 * Area.Frame - Area.Shadow - Area.Info;
  // Stretching takes the area as it is, and so does a picture without pixels or an area without
  // height, which would otherwise divide by 0 below. The 0.01 mm keeps the result just under the
  // area's size.
  if (!KeepAspect || PixelWidth <= 0 || PixelHeight <= 0 || AH <= 0) return {AW - 0.01, AH - 0.01};
  // An area wider in proportion than the picture is limited by its height, otherwise by its width.
  // With 186.5 x 270 left, a picture of 2000 x 1000 pixels takes the second way and becomes 186.49
  // x 93.245.
  if (AW / AH > double(PixelWidth) / PixelHeight) {
    const double H = AH - 0.01;
    return {AspectSize(H, PixelWidth, PixelHeight), H};
  }
  const double W = AW - 0.01;
  return {W, AspectSize(W, PixelHeight, PixelWidth)};
}

TSizeMM PrintSize(const TPrintPicData& Row, const TPrintArea& Area) {
  // The row isn't dropped by this: PlanPages still gives it a placement if it is checked.
  if (!Row.HasThumbnail) return {};
  switch (Row.SizeMode) {
    case smAsInPicture:
      // Taken from the pixels and not from Row.Width and Row.Height, so sizes entered for the
      // fixed modes have no effect here.
      return {PixelsToMM(Row.PixelWidth, Row.Dpi), PixelsToMM(Row.PixelHeight, Row.Dpi)};
    case smWidthFixed:
      // Only the fixed side is read from the row. The other follows from the pixels, and the value
      // stored for it is ignored.
      return {Row.Width, AspectSize(Row.Width, Row.PixelHeight, Row.PixelWidth)};
    case smHeightFixed:
      return {AspectSize(Row.Height, Row.PixelWidth, Row.PixelHeight), Row.Height};
    case smDpiFixed:
      return {PixelsToMM(Row.PixelWidth, Row.PrintDpi), PixelsToMM(Row.PixelHeight, Row.PrintDpi)};
    case smFitKeepAspect:
      return FitSize(Row.PixelWidth, Row.PixelHeight, true, Area);
    case smFitStretch:
      return FitSize(Row.PixelWidth, Row.PixelHeight, false, Area);
    default:
      return {Row.Width, Row.Height};  // both fixed, and the paper formats
  }
}

TSizeMM FitInto(int PixelWidth, int PixelHeight, double W, double H) {
  // Without pixels or height there is no ratio to compare, and the whole box is returned.
  if (PixelWidth <= 0 || PixelHeight <= 0 || H <= 0) return {W, H};
  // 3000 x 2000 pixels in a box of 80 x 60: 1.5 exceeds 1.33, so the width fills up and the height
  // becomes 53.333. Frame, shadow and information lines are not deducted here; MakeGrid has
  // already done so.
  if (double(PixelWidth) / PixelHeight > W / H) return {W, AspectSize(W, PixelHeight, PixelWidth)};
  return {AspectSize(H, PixelWidth, PixelHeight), H};
}

// Changes the size only, not SizeMode. PrintSize reads these two fields for the paper formats, so
// they must be set when a row gets such a mode. A square picture counts as lying: the format 150 x
// 100 gives it a width of 150.
void ApplyFormat(TPrintPicData& Row, const TPrintFormat& Format) {
  if (Row.PixelWidth < Row.PixelHeight) {
    Row.Width = Format.Breite;
    Row.Height = Format.Laenge;
  } else {
    Row.Width = Format.Laenge;
    Row.Height = Format.Breite;
  }
}

std::vector<std::string> SizeModeLines(int Mode, const std::vector<TPrintFormat>& Formats) {
  if (Mode >= 0 && Mode < BuiltInSizeModes) return BuiltIn(Mode).Lines;
  // Formats are numbered on from the built-in modes, so mode 9 is Formats[2].
  const int Format = Mode - BuiltInSizeModes;
  if (Format < 0 || Format >= int(Formats.size())) return {"*Fehler*"};
  std::vector<std::string> Lines;
  const std::string& Text = Formats[Format].Text;
  std::size_t Start = 0;
  // Four lines at most: "A|B|C|D|E" loses its E. Empty parts are kept, and a text without a bar
  // gives one line.
  while (Lines.size() < 4) {
    const std::size_t Bar = Text.find('|', Start);
    Lines.push_back(Text.substr(Start, Bar == std::string::npos ? std::string::npos : Bar - Start));
    if (Bar == std::string::npos) break;
    Start = Bar + 1;
  }
  return Lines;
}

// The position in this list is the mode number that SizeModeLines takes back, so neither part may
// be sorted or filtered.
std::vector<std::string> SizeModeItems(const std::vector<TPrintFormat>& Formats) {
  std::vector<std::string> Items;
  for (int Mode = 0; Mode < BuiltInSizeModes; ++Mode) Items.push_back(BuiltIn(Mode).Item);
  for (const TPrintFormat& Format : Formats) Items.push_back(Format.Name);
  return Items;
}

std::string DpiColumnText(const TPrintPicData& Row, const TPrintArea& Area) {
  switch (Row.SizeMode) {
    case smAsInPicture:
      return std::to_string(Row.Dpi);
    case smWidthFixed:
      return std::to_string(PixelsToDPI(Row.PixelWidth, Row.Width));
    case smHeightFixed:
      return std::to_string(PixelsToDPI(Row.PixelHeight, Row.Height));
    case smDpiFixed:
      return std::to_string(Row.PrintDpi);
    default: {
      const TSizeMM Size = PrintSize(Row, Area);
      // The sides are compared as whole numbers, so differences below one dot per inch needn't
      // show.
      const int X = PixelsToDPI(Row.PixelWidth, Size.Width), Y = PixelsToDPI(Row.PixelHeight, Size.Height);
      return X == Y ? std::to_string(X) : "---";
    }
  }
}

TSizeFields SelectionSizeFields(const std::vector<const TPrintPicData*>& Selected) {
  TSizeFields Fields;
  if (Selected.empty()) return Fields;
  const int Mode = Selected.front()->SizeMode;
  // The modes are compared in a pass of their own, so that differing modes return before a field
  // is filled or enabled.
  for (const TPrintPicData* Row : Selected)
    if (Row->SizeMode != Mode) return Fields;  // differing modes: none, all 0
  Fields.Mode = Mode;
  Fields.WidthEnabled = Mode == smWidthFixed || Mode == smWidthHeightFixed;
  Fields.HeightEnabled = Mode == smHeightFixed || Mode == smWidthHeightFixed;
  Fields.DpiEnabled = Mode == smDpiFixed;
  bool First = true;
  for (const TPrintPicData* Row : Selected) {
    double W = 0, H = 0;
    int Dpi = 0;
    switch (Mode) {
      case smAsInPicture:
        W = PixelsToMM(Row->PixelWidth, Row->Dpi), H = PixelsToMM(Row->PixelHeight, Row->Dpi), Dpi = Row->Dpi;
        break;
      case smWidthFixed:
        W = Row->Width, H = AspectSize(Row->Width, Row->PixelHeight, Row->PixelWidth);
        Dpi = PixelsToDPI(Row->PixelWidth, Row->Width);
        break;
      case smHeightFixed:
        W = AspectSize(Row->Height, Row->PixelWidth, Row->PixelHeight), H = Row->Height;
        Dpi = PixelsToDPI(Row->PixelHeight, Row->Height);
        break;
      case smDpiFixed:
        W = PixelsToMM(Row->PixelWidth, Row->PrintDpi), H = PixelsToMM(Row->PixelHeight, Row->PrintDpi);
        Dpi = Row->PrintDpi;
        break;
      default:
        // The fit modes end up here too. No area is known here, so they show the stored size and
        // not the fitted one.
        W = Row->Width, H = Row->Height;
        Dpi = CommonDpi(Row->PixelWidth, Row->PixelHeight, {W, H});
        break;
    }
    if (First) {
      Fields.Width = W, Fields.Height = H, Fields.Dpi = Dpi;
      First = false;
    } else {
      // A 0 stays once set, since a later row can only match it with 0 or set it again: widths of
      // 100, 120 and 100 give 100, then 0, then 0.
      if (Fields.Width != W) Fields.Width = 0;
      if (Fields.Height != H) Fields.Height = 0;
      if (Fields.Dpi != Dpi) Fields.Dpi = 0;
    }
  }
  return Fields;
}

TPrintGrid MakeGrid(const TPrintArea& Area, int Columns, int Rows, double DistanceH, double DistanceV) {
  TPrintGrid Grid;
  Grid.Columns = std::clamp(Columns, 1, 20);
  Grid.Rows = std::clamp(Rows, 1, 20);
  Grid.DistanceH = std::clamp(DistanceH, 0.0, 50.0);
  Grid.DistanceV = std::clamp(DistanceV, 0.0, 50.0);
  // There is one gap fewer than columns: 190 mm with two columns and a distance of 10 gives cells
  // of 90. With a frame of 0.75 and a shadow of 2 the picture gets 86.5. The least size of 1 mm
  // keeps later divisions by the height away from 0.
  Grid.CellWidth = std::max(1.0, (Area.ContentWidth - (Grid.Columns - 1) * Grid.DistanceH) / Grid.Columns);
  Grid.CellHeight = std::max(1.0, (Area.ContentHeight - (Grid.Rows - 1) * Grid.DistanceV) / Grid.Rows);
  Grid.PictureWidth = std::max(1.0, Grid.CellWidth - 2 * Area.Frame - Area.Shadow);
  Grid.PictureHeight = std::max(1.0, Grid.CellHeight - 2 * Area.Frame - Area.Shadow - Area.Info);
  return Grid;
}

std::vector<TPlacement> PlanPages(const std::vector<TPrintPicData>& Rows, const TPrintArea& Area,
                                  const TLayoutOptions& Options) {
  std::vector<TPlacement> Placements;
  const TPrintGrid Grid = MakeGrid(Area, Options.Columns, Options.Rows, Options.DistanceH, Options.DistanceV);
  const int Copies = std::clamp(Options.PicCount, 1, 99);
  int Page = 0, C = 0, R = 0;
  bool PageFull = false;
  for (int Index = 0; Index < int(Rows.size()); ++Index) {
    const TPrintPicData& Row = Rows[Index];
    if (!Row.Checked) continue;
    const TSizeMM Size = PrintSize(Row, Area);
    for (int Copy = 0; Copy < Copies; ++Copy) {
      // The page turns only when another copy needs room, so a last page filled exactly is not
      // followed by an empty one. In a 2 x 2 grid the fourth copy is still on page 0 and the fifth
      // opens page 1.
      if (PageFull) ++Page, PageFull = false;
      TPlacement P;
      P.Page = Page;
      // The index counts unchecked rows as well, so it fits the list passed in.
      P.Row = Index;
      P.InfoCentered = Options.InfoCentered;
      if (Options.List) {
        const double CX = C * (Grid.CellWidth + Grid.DistanceH), CY = R * (Grid.CellHeight + Grid.DistanceV);
        const double MidX = CX + Grid.PictureWidth / 2, MidY = CY + Grid.PictureHeight / 2;
        const TSizeMM Cell =
            Options.Fit ? FitInto(Row.PixelWidth, Row.PixelHeight, Grid.PictureWidth, Grid.PictureHeight) : Size;
        P.Width = Cell.Width, P.Height = Cell.Height;
        // The size as set is measured without regard to the cell and may exceed it, so the drawing
        // is cut to the cell's picture part.
        if (!Options.Fit) {
          P.Clip = true;
          P.ClipX = CX, P.ClipY = CY, P.ClipWidth = Grid.PictureWidth, P.ClipHeight = Grid.PictureHeight;
        }
        P.X = Area.Frame + (Options.CenterH ? MidX - P.Width / 2 : CX);
        P.Y = Area.Frame + (Options.CenterV ? MidY - P.Height / 2 : CY);
        // Measured from the cell and not from the picture, so the texts of one grid row start at
        // the same height however tall the pictures are.
        P.InfoY = CY + Grid.PictureHeight + 2 * Area.Frame + Area.Shadow;
        P.InfoX = Options.InfoCentered ? MidX : CX;
        // The cursor moves on after the placement is worked out. Across, C runs fastest; down, R
        // does, so with two rows the third copy starts column 1.
        if (Options.Order == loHorzVert) {
          if (++C == Grid.Columns) {
            C = 0;
            if (++R == Grid.Rows) R = 0, PageFull = true;
          }
        } else if (++R == Grid.Rows) {
          R = 0;
          if (++C == Grid.Columns) C = 0, PageFull = true;
        }
      } else {
        P.Width = Size.Width, P.Height = Size.Height;
        // The frame cancels out when centring: half the rest beside width + 2 × frame + shadow,
        // plus one frame to reach the picture. 190 mm with a picture of 100 and a shadow of 2
        // gives 44.
        P.X = Options.CenterH ? (Area.ContentWidth - Size.Width - Area.Shadow) / 2 : 0;
        P.Y = Options.CenterV ? (Area.ContentHeight - Size.Height - Area.Shadow - Area.Info) / 2 : 0;
        P.InfoY = P.Y + Size.Height + 2 * Area.Frame + Area.Shadow;
        P.InfoX = Options.InfoCentered ? P.X + Size.Width / 2 : P.X;
        PageFull = true;
      }
      Placements.push_back(P);
    }
  }
  return Placements;
}

int CountPages(int CheckedRows, const TLayoutOptions& Options) {
  // These limits repeat those of PlanPages and MakeGrid; a change in one place must be made in the
  // other, or count and plan drift apart.
  const int Pictures = std::max(0, CheckedRows) * std::clamp(Options.PicCount, 1, 99);
  if (!Options.List) return Pictures;
  const int PerPage = std::clamp(Options.Columns, 1, 20) * std::clamp(Options.Rows, 1, 20);
  // Rounds up: nine pictures at four a page give (9 + 3) / 4 = 3 pages, and none give 0.
  return (Pictures + PerPage - 1) / PerPage;
}

bool ChooseOrientation(const std::vector<TPrintPicData>& Rows, const TPrintArea& Area, double ShortSide,
                       bool Landscape) {
  int LandscapeVotes = 0, PortraitVotes = 0, LandscapeShapes = 0, OtherShapes = 0;
  for (const TPrintPicData& Row : Rows) {
    if (!Row.Checked) continue;
    const TSizeMM Size = PrintSize(Row, Area);
    // Each picture votes for its own shape, and for the other one too if its longer side fits the
    // short side of the paper. With 190 mm, a lying picture 150 wide votes for both, one 250 wide
    // only for landscape. Square pictures count as upright.
    if (Row.PixelHeight < Row.PixelWidth) {
      ++LandscapeShapes, ++LandscapeVotes;
      if (Size.Width <= ShortSide) ++PortraitVotes;
    } else {
      ++OtherShapes, ++PortraitVotes;
      if (Size.Height <= ShortSide) ++LandscapeVotes;
    }
  }
  // No checked row: nothing votes, and the page stays as it is.
  if (LandscapeVotes > PortraitVotes) return true;
  if (PortraitVotes > LandscapeVotes) return false;
  // Equal votes are decided by the number of shapes, and if that is equal too, the current
  // orientation stays.
  if (LandscapeShapes > OtherShapes) return true;
  if (OtherShapes > LandscapeShapes) return false;
  return Landscape;
}

std::string FontDescription(const std::string& Name, int Size, TFontStyles Style) {
  std::string Letters;
  // The order of this list fixes the order of the letters: bold and underlined gives "F|U".
  for (const auto& [Bit, Letter] : {std::pair{fsBold, "F"}, {fsItalic, "K"}, {fsUnderline, "U"}, {fsStrikeOut, "D"}})
    if (Style & Bit) Letters += (Letters.empty() ? "" : "|") + std::string(Letter);
  return Name + "\r" + std::to_string(Size) + "\r" + Letters;
}

}  // namespace vindral
