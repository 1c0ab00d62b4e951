#pragma once
// A slideshow project apart from its window: the pictures, every setting of
// the designer and its dialogs, the info text, and the ".vss" file they are
// kept in (an INI file written through ".tmp", the previous version kept as
// ".bak").

#include <functional>
#include <string>
#include <vector>

namespace vindral {

struct TSlideProject {
  std::vector<std::string> Images;  // full paths in list order

  bool TitleUse = false;
  int TitleSize = 42;
  int TitleColor = 128;
  bool TitleShadow = true;
  int TitleShadowColor = 0;
  std::string TitleText;

  bool PreviewUse = true;
  int PreviewSize = 80;
  bool PreviewBorder = false;
  int PreviewBorderColor = 128;
  bool PreviewShadow = true;
  bool PreviewName = true;
  bool PreviewDate = false;

  bool SlideshowUse = false;
  int SlideshowType = 0;
  int SlideshowDelay = 500;
  int SlideshowTime = 0;
  bool SlideshowBorder = false;
  int SlideshowBorderColor = 128;
  bool SlideshowShadow = true;
  bool SlideshowName = true;
  bool SlideshowDate = false;

  int ButtonSet = 0;

  int BackgroundColor = 0;
  bool BackgroundImage = false;
  bool BackgroundTiled = true;
  std::string BackgroundName;

  // The chosen entries of the size lists; a number not in ImageSizesX /
  // ImageSizesY means the list has no choice.
  int ImageSizeX = 640;
  int ImageSizeY = 600;
  bool Quality = false;  // false "Schnell", true "Qualität"
  int Compression = 75;
  int StartView = 0;  // 0 "Titel", 1 "Übersicht", 2 "Diashow", -1 none chosen

  std::vector<std::string> Info;  // lines of the info text
};

// The entries of the "max. Breite" and "max. Höhe" lists.
inline const std::vector<int> ImageSizesX = {512, 600, 640, 768, 800, 960, 1024};
inline const std::vector<int> ImageSizesY = {480, 512, 600, 640, 768, 800, 960};
bool ImageSizeXChosen(const TSlideProject& Project);
bool ImageSizeYChosen(const TSlideProject& Project);

// The ten button sets, by the index the project stores.
inline const std::vector<std::string> ButtonSetNames = {"Aqua",  "Beige", "Blue",  "Gold", "Granite",
                                                        "Green", "Red",   "White", "Wood", "Yellow"};

// The info text as the memo holds it: lines joined by CR LF.
std::string InfoText(const TSlideProject& Project);
std::vector<std::string> SplitInfoText(const std::string& Text);

void ResetProject(TSlideProject& Project);

struct TLoadResult {
  bool Ok = false;
  std::string Error;                      // the error box's text; empty when none is due
  std::vector<std::string> FailedImages;  // present files that could not be added
};

// Adds one picture to the window's list; false when it cannot be read.
using TAddImage = std::function<bool(const std::string& FileName)>;

// Reads the project at FileName. A missing project file fails without a
// message; a missing picture fails with "Bilddatei … existiert nicht!". A
// picture that exists but cannot be read is left out and named in
// FailedImages, so no empty entry reaches the next save.
TLoadResult LoadProject(TSlideProject& Project, const std::string& FileName, const TAddImage& AddImage = {});

// Writes the project to FileName through FileName.tmp, keeping the previous
// file as FileName.bak. On failure Error is "Fehler beim Speichern des
// Projektes!" and the temporary file is gone.
bool SaveProject(const TSlideProject& Project, const std::string& FileName, std::string* Error = nullptr);

// FileName with its last extension replaced by Ext (".vss", ".vpf", …).
std::string ChangeFileExt(const std::string& FileName, const std::string& Ext);

}  // namespace vindral
