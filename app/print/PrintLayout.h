#pragma once
// The print dialog's rules that need no window: the picture rows, their
// print sizes by size mode, the grid of a contact sheet, where every copy of
// every picture lands, the page count and the orientation vote. The dialog
// calls these and only draws what they say, so each rule is tested alone.

#include <QImage>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/Canvas.h"

namespace vindral {

enum TPrintSource : std::uint8_t { psDocument = 0, psBrowser = 1, psFolder = 2 };

// The fixed size modes of the size-mode list; paper formats follow from 7 on.
enum TPrintSizeMode : std::uint8_t {
  smAsInPicture = 0,
  smWidthFixed = 1,
  smHeightFixed = 2,
  smWidthHeightFixed = 3,
  smDpiFixed = 4,
  smFitKeepAspect = 5,
  smFitStretch = 6,
  smFirstFormat = 7
};
constexpr int BuiltInSizeModes = 7;

// One row of the picture list.
struct TPrintPicData {
  std::uint8_t Source = psDocument;
  std::string Name;  // the window's caption or the file's full path
  QImage Thumbnail;  // at most 80 x 80
  // A row whose thumbnail object was never made prints as 0 x 0; a folder
  // row read without preview has the object, only empty.
  bool HasThumbnail = true;
  int PixelWidth = 0, PixelHeight = 0;
  int Dpi = 1;
  double Width = 0, Height = 0;  // mm
  int PrintDpi = 1;
  std::uint8_t SizeMode = smAsInPicture;
  void* Window = nullptr;  // the document window of a Source 0 row
  // Project, Author, Source, Title, Content, Desc of the browser record.
  std::array<std::string, 6> Descriptions;
  bool Checked = true;
};

// One paper format of "Print.ini": the section name is the list entry.
struct TPrintFormat {
  std::string Name;
  double Laenge = 0;  // the long side, mm
  double Breite = 0;  // the short side, mm
  std::string Text;   // "Ausgabe" column lines separated by '|'
};

// A row initialised from a picture's pixel size and resolution.
TPrintPicData MakePrintPicData(TPrintSource Source, const std::string& Name, int PixelWidth, int PixelHeight, int Dpi);

struct TSizeMM {
  double Width = 0, Height = 0;
  bool operator==(const TSizeMM&) const = default;
};

// What frames, shadow and information lines take from the picture area.
struct TPrintArea {
  double ContentWidth = 0, ContentHeight = 0;  // mm
  double Frame = 0;                            // F, one side
  double Shadow = 0;                           // S
  double Info = 0;                             // I, all information lines
};

// F by the frame list ("Keiner", "Dünn", "Mittel", "Dick").
double FrameThickness(int FrameIndex);
// S: 2 mm unless the shadow list says "Keiner" (index 0).
double ShadowSize(int ShadowIndex);
// I: each chosen line's height x 1.01, rounded to 0.01 mm, summed.
double InfoHeight(double LineHeightMM, int ChosenLines);

// Size ÷ these pixels × other pixels, in integer steps of 0.001 mm as the
// list has always shown it; 0 when these pixels are 0.
double AspectSize(double Size, int OtherPixels, int ThesePixels);

TSizeMM FitSize(int PixelWidth, int PixelHeight, bool KeepAspect, const TPrintArea& Area);
TSizeMM PrintSize(const TPrintPicData& Row, const TPrintArea& Area);
// Fits a picture into W x H keeping its aspect ratio (the grid's "einpassen").
TSizeMM FitInto(int PixelWidth, int PixelHeight, double W, double H);

// Width and Height from a paper format, turned like the picture.
void ApplyFormat(TPrintPicData& Row, const TPrintFormat& Format);

// The "Ausgabe" column lines of a size mode; {"*Fehler*"} for a bad index.
std::vector<std::string> SizeModeLines(int Mode, const std::vector<TPrintFormat>& Formats);
// The size-mode list: the seven built-in items, then the formats' names.
std::vector<std::string> SizeModeItems(const std::vector<TPrintFormat>& Formats);
// The "DPI" column; "---" when the two sides give different resolutions.
std::string DpiColumnText(const TPrintPicData& Row, const TPrintArea& Area);

// The size fields for the selected rows: common values, 0 where they differ.
struct TSizeFields {
  int Mode = -1;  // -1 none (nothing selected or modes differ)
  double Width = 0, Height = 0;
  int Dpi = 0;
  bool WidthEnabled = false, HeightEnabled = false, DpiEnabled = false;
};
TSizeFields SelectionSizeFields(const std::vector<const TPrintPicData*>& Selected);

struct TPrintGrid {
  int Columns = 2, Rows = 2;
  double DistanceH = 10, DistanceV = 10;
  double CellWidth = 0, CellHeight = 0;        // CW, CH
  double PictureWidth = 0, PictureHeight = 0;  // PW, PH
};
TPrintGrid MakeGrid(const TPrintArea& Area, int Columns, int Rows, double DistanceH, double DistanceV);

enum TListOrder { loHorzVert, loVertHorz };

struct TLayoutOptions {
  bool List = false;  // "Listendruck"
  int Columns = 2, Rows = 2;
  double DistanceH = 10, DistanceV = 10;
  bool Fit = true;  // "einpassen", else "wie angegeben"
  TListOrder Order = loHorzVert;
  bool CenterH = true, CenterV = true;
  bool InfoCentered = true;  // "Zentriert", else "Linksbündig"
  int PicCount = 1;          // copies of every picture, 1..99
};

// Where one copy of one picture lands, in content millimetres.
struct TPlacement {
  int Page = 0;  // from 0
  int Row = 0;   // index into the rows given
  double X = 0, Y = 0, Width = 0, Height = 0;
  bool Clip = false;  // clip to ClipX, ClipY, ClipWidth, ClipHeight
  double ClipX = 0, ClipY = 0, ClipWidth = 0, ClipHeight = 0;
  double InfoX = 0, InfoY = 0;  // the first information line
  bool InfoCentered = true;
};
std::vector<TPlacement> PlanPages(const std::vector<TPrintPicData>& Rows, const TPrintArea& Area,
                                  const TLayoutOptions& Options);

int CountPages(int CheckedRows, const TLayoutOptions& Options);

// The orientation vote; returns the orientation to take (Landscape true).
// ShortSide is the short side of the paper less its margins.
bool ChooseOrientation(const std::vector<TPrintPicData>& Rows, const TPrintArea& Area, double ShortSide,
                       bool Landscape);

// The font label: name, size and style on three lines separated by a
// carriage return, the style as "F", "K", "U", "D" joined by "|".
std::string FontDescription(const std::string& Name, int Size, TFontStyles Style);

}  // namespace vindral
