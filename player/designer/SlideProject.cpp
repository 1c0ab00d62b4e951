/*
 * Loads a slide project from an ini file and saves it back, and offers helpers for sizes, info
 * text and file names. A table ties each plain setting to a section, a key and a member of the
 * project, and both directions walk it. Pictures and info lines are handled apart, as numbered
 * keys. Loading resets the project first, then takes pictures, settings and info lines in that
 * order. Saving writes a complete temporary file and swaps it in by renaming, with the previous
 * file kept as a backup.
 */
#include "player/designer/SlideProject.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <variant>

#include "player/designer/IniFile.h"

namespace vindral {

namespace {

using TField = std::variant<bool TSlideProject::*, int TSlideProject::*, std::string TSlideProject::*>;

// Field is a pointer to a member of one of three types, and that type alone decides how the value
// is read and written. A new setting of these types needs only a row in the table below.
struct TSetting {
  const char* Section;
  const char* Key;
  TField Field;
};

// The settings in the order the file holds them; the defaults are those of
// TSlideProject's members. Pictures and info lines are lists of their own.
const TSetting Settings[] = {
    {"Title", "Use", &TSlideProject::TitleUse},
    {"Title", "Size", &TSlideProject::TitleSize},
    {"Title", "Color", &TSlideProject::TitleColor},
    {"Title", "Shadow", &TSlideProject::TitleShadow},
    {"Title", "ShadowColor", &TSlideProject::TitleShadowColor},
    {"Title", "Text", &TSlideProject::TitleText},
    {"Preview", "Use", &TSlideProject::PreviewUse},
    {"Preview", "Size", &TSlideProject::PreviewSize},
    {"Preview", "Border", &TSlideProject::PreviewBorder},
    {"Preview", "BorderColor", &TSlideProject::PreviewBorderColor},
    {"Preview", "Shadow", &TSlideProject::PreviewShadow},
    {"Preview", "Name", &TSlideProject::PreviewName},
    {"Preview", "Date", &TSlideProject::PreviewDate},
    {"Slideshow", "Use", &TSlideProject::SlideshowUse},
    {"Slideshow", "Type", &TSlideProject::SlideshowType},
    {"Slideshow", "Delay", &TSlideProject::SlideshowDelay},
    {"Slideshow", "Time", &TSlideProject::SlideshowTime},
    {"Slideshow", "Border", &TSlideProject::SlideshowBorder},
    {"Slideshow", "BorderColor", &TSlideProject::SlideshowBorderColor},
    {"Slideshow", "Shadow", &TSlideProject::SlideshowShadow},
    {"Slideshow", "Name", &TSlideProject::SlideshowName},
    {"Slideshow", "Date", &TSlideProject::SlideshowDate},
    {"Button", "Set", &TSlideProject::ButtonSet},
    {"Background", "Color", &TSlideProject::BackgroundColor},
    {"Background", "Image", &TSlideProject::BackgroundImage},
    {"Background", "Tiled", &TSlideProject::BackgroundTiled},
    {"Background", "Name", &TSlideProject::BackgroundName},
    {"Settings", "ImageSizeX", &TSlideProject::ImageSizeX},
    {"Settings", "ImageSizeY", &TSlideProject::ImageSizeY},
    {"Settings", "Quality", &TSlideProject::Quality},
    {"Settings", "Compression", &TSlideProject::Compression},
    {"Settings", "StartView", &TSlideProject::StartView},
};

// Every missing key keeps the value the project holds (the defaults after a
// reset); writing and reading walk the same table.
void ReadSettings(const TIniFile& Ini, TSlideProject& P) {
  for (const TSetting& S : Settings)
    std::visit(
        [&](auto Member) {
          using T = std::remove_cvref_t<decltype(P.*Member)>;
          // The branch is chosen at compile time for each member type, so each assignment is
          // compiled only for the type it fits. The member's present value goes in as the default.
          if constexpr (std::is_same_v<T, bool>)
            P.*Member = Ini.ReadBool(S.Section, S.Key, P.*Member);
          else if constexpr (std::is_same_v<T, int>)
            P.*Member = Ini.ReadInteger(S.Section, S.Key, P.*Member);
          else
            P.*Member = Ini.ReadString(S.Section, S.Key, P.*Member);
        },
        S.Field);
  // The start view is chosen by index; any other number chooses nothing.
  if (P.StartView < 0 || P.StartView > 2) P.StartView = -1;
}

void WriteSettings(TIniFile& Ini, const TSlideProject& P) {
  for (const TSetting& S : Settings)
    std::visit(
        [&](auto Member) {
          using T = std::remove_cvref_t<decltype(P.*Member)>;
          if constexpr (std::is_same_v<T, bool>)
            Ini.WriteBool(S.Section, S.Key, P.*Member);
          else if constexpr (std::is_same_v<T, int>)
            Ini.WriteInteger(S.Section, S.Key, P.*Member);
          else
            Ini.WriteString(S.Section, S.Key, P.*Member);
        },
        S.Field);
}

// Only a regular file counts, so a directory of that name does not; a link is judged by what it
// points to.
bool FileExists(const std::string& Name) {
  struct stat St;
  return stat(Name.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

// The key lists end at the first key that reads back as the marker.
constexpr const char* EndMarker = "*@*";

// The numbers of the "PicN" keys in ascending order. A hand-edited file with
// a gap (Pic0, Pic2) keeps every picture it names: stopping at the gap would
// drop the later ones from the list and from the next save.
std::vector<int> PictureNumbers(const TIniFile& Ini) {
  std::vector<int> Numbers;
  for (const std::string& Key : Ini.ReadSection("Images")) {
    // Key names match in either case. Four characters are the least, so at least one digit
    // position follows the prefix.
    if (Key.size() < 4 || (Key[0] != 'P' && Key[0] != 'p') || (Key[1] != 'I' && Key[1] != 'i') ||
        (Key[2] != 'C' && Key[2] != 'c'))
      continue;
    const std::string Digits = Key.substr(3);
    // Nine digits reach at most 999999999, which fits an int, so std::stoi below cannot overflow.
    if (Digits.size() > 9 || !std::all_of(Digits.begin(), Digits.end(), [](char C) { return C >= '0' && C <= '9'; }))
      continue;
    // "Pic01" is not the key "Pic1" that ReadString would be asked for.
    if (Digits.size() > 1 && Digits[0] == '0') continue;
    Numbers.push_back(std::stoi(Digits));
  }
  // The sort is by number, which puts Pic2 before Pic10. Two spellings such as "Pic1" and "pic1"
  // give the same number, and dropping the repeat keeps that picture from being added twice.
  std::sort(Numbers.begin(), Numbers.end());
  Numbers.erase(std::unique(Numbers.begin(), Numbers.end()), Numbers.end());
  return Numbers;
}

}  // namespace

// A size counts as chosen only if it is one of the listed widths. Saving a project and building a
// show both refuse one without a choice.
bool ImageSizeXChosen(const TSlideProject& P) {
  return std::find(ImageSizesX.begin(), ImageSizesX.end(), P.ImageSizeX) != ImageSizesX.end();
}

bool ImageSizeYChosen(const TSlideProject& P) {
  return std::find(ImageSizesY.begin(), ImageSizesY.end(), P.ImageSizeY) != ImageSizesY.end();
}

// Breaks stand between lines only, with none after the last: "a" and "b" give "a\r\nb".
// SplitInfoText undoes this, except that a single empty line also gives an empty text, which
// splits into no lines.
std::string InfoText(const TSlideProject& P) {
  std::string Text;
  for (std::size_t I = 0; I < P.Info.size(); ++I) {
    if (I) Text += "\r\n";
    Text += P.Info[I];
  }
  return Text;
}

// CR, LF and the pair CR LF each end one line. What follows the last break is a line too, even an
// empty one, so "a\r\n" gives "a" and "".
std::vector<std::string> SplitInfoText(const std::string& Text) {
  std::vector<std::string> Lines;
  if (Text.empty()) return Lines;
  std::string Line;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == '\r' || Text[I] == '\n') {
      Lines.push_back(Line);
      Line.clear();
      // Steps over the LF of a pair, which would otherwise count as a second, empty line.
      if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
    } else {
      Line += Text[I];
    }
  }
  Lines.push_back(Line);
  return Lines;
}

void ResetProject(TSlideProject& Project) {
  Project = TSlideProject{};
}

// Ext brings its own dot. A dot before the last slash belongs to a folder: "/a.b/show" with ".vpf"
// becomes "/a.b/show.vpf", while "/a/show.old" becomes "/a/show.vpf".
std::string ChangeFileExt(const std::string& FileName, const std::string& Ext) {
  const std::size_t Slash = FileName.rfind('/');
  const std::size_t Dot = FileName.rfind('.');
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return FileName + Ext;
  return FileName.substr(0, Dot) + Ext;
}

TLoadResult LoadProject(TSlideProject& Project, const std::string& FileName, const TAddImage& AddImage) {
  TLoadResult Result;
  // This return comes before the reset, so a missing project file leaves the caller's project
  // untouched. After any later failure the project holds only what was read up to then.
  if (!FileExists(FileName)) return Result;
  ResetProject(Project);
  try {
    const TIniFile Ini(FileName);
    for (const int N : PictureNumbers(Ini)) {
      const std::string Pic = Ini.ReadString("Images", "Pic" + std::to_string(N), EndMarker);
      if (Pic == EndMarker) continue;
      // A picture file that is missing ends the whole load, while one that AddImage refuses is
      // noted in FailedImages and skipped. Without an AddImage, each existing file is accepted.
      if (!FileExists(Pic)) {
        Result.Error = "Bilddatei " + Pic + " existiert nicht!";
        return Result;
      }
      if (AddImage && !AddImage(Pic)) {
        Result.FailedImages.push_back(Pic);
        continue;
      }
      Project.Images.push_back(Pic);
    }
    ReadSettings(Ini, Project);
    // Only lines from the file may remain, whatever a fresh project starts with.
    Project.Info.clear();
    // Unlike the pictures, these lines end at the first gap: with Line0 and Line2 only Line0 is
    // read.
    for (int N = 0;; ++N) {
      const std::string Line = Ini.ReadString("Info", "Line" + std::to_string(N), EndMarker);
      if (Line == EndMarker) break;
      Project.Info.push_back(Line);
    }
  } catch (...) {
    Result.Error = "Fehler beim Öffnen des Projektes!";
    return Result;
  }
  Result.Ok = true;
  return Result;
}

bool SaveProject(const TSlideProject& Project, const std::string& FileName, std::string* Error) {
  static const std::string Message = "Fehler beim Speichern des Projektes!";
  const std::string TmpName = ChangeFileExt(FileName, ".tmp");
  const std::string BakName = ChangeFileExt(FileName, ".bak");
  // Common exit for failures: it removes the temporary file, sets the message if one is wanted,
  // and returns false so that callers can return its result directly.
  auto Fail = [&] {
    std::remove(TmpName.c_str());
    if (Error) *Error = Message;
    return false;
  };
  // A size list without a choice has no number to write.
  if (!ImageSizeXChosen(Project) || !ImageSizeYChosen(Project)) return Fail();
  // A temporary file left by an interrupted save must not lend its keys.
  std::remove(TmpName.c_str());
  {
    TIniFile Ini(TmpName);
    // Pictures are numbered afresh from 0, so gaps that a loaded file had are closed by saving.
    for (std::size_t I = 0; I < Project.Images.size(); ++I)
      Ini.WriteString("Images", "Pic" + std::to_string(I), Project.Images[I]);
    WriteSettings(Ini, Project);
    for (std::size_t I = 0; I < Project.Info.size(); ++I)
      Ini.WriteString("Info", "Line" + std::to_string(I), "\"" + Project.Info[I] + "\"");
    if (!Ini.UpdateFile()) return Fail();
  }
  // The old backup goes first, then the present project becomes the backup, and only then does the
  // new file take its name. By now the temporary file is complete, so a failure while writing it
  // has not touched the old project. On a first save there is no file to set aside.
  std::remove(BakName.c_str());
  if (FileExists(FileName) && std::rename(FileName.c_str(), BakName.c_str()) != 0) return Fail();
  if (std::rename(TmpName.c_str(), FileName.c_str()) != 0) return Fail();
  return true;
}

}  // namespace vindral
