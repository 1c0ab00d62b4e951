/*
 * Turns the facts about a picture into the German text printed with it. ReadInfoPicture gathers
 * them from the print row, the file and its EXIF data into a TInfoPicture, which the text
 * functions then read without touching the file again. InfoLineText makes one line from it, chosen
 * by a number that is also the index into InfoLineItems. ReplacePlaceholders fills bracketed names
 * in free text, and FriendlyText joins three such texts into one marked string. Both lists are
 * tied to other tables by position, so their order must change together.
 */
#include "app/print/InfoLineText.h"

#include <QFileInfo>
#include <charconv>
#include <cmath>

#include "foundation/crash/KRX_System.h"
#include "foundation/files/Paths.h"
#include "imaging/io/RasterIO.h"

namespace vindral {

namespace {

QString Q(const std::string& S) {
  return QString::fromStdString(S);
}

std::string DateText(const QDateTime& T) {
  return T.toString("dd.MM.yyyy").toStdString();
}
std::string TimeText(const QDateTime& T) {
  return T.toString("hh:mm").toStdString();
}

std::string ExposureText(double T) {
  // An unset time is -1 and 0 has no reciprocal: both leave the line empty
  // rather than print "1/-1 Sek." or divide by zero.
  if (!(T > 0)) return {};
  // 1.5 gives "1,5 Sek.", while 0.008 has the reciprocal 125 and gives "1/125 Sek.".
  if (T >= 1) return FloatText(T) + " Sek.";
  return "1/" + std::to_string(std::llround(1 / T)) + " Sek.";
}

}  // namespace

// std::to_chars writes the shortest digits that read back as the same value and ignores the
// locale, so the point can be replaced by the German comma: 2.8 gives "2,8". If the conversion
// fails, the text is empty.
std::string FloatText(double Value) {
  char Buffer[64];
  const auto [End, Error] = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  std::string Text(Buffer, Error == std::errc() ? End : Buffer);
  for (char& C : Text)
    if (C == '.') C = ',';
  return Text;
}

// Collects in stages, so that a failure keeps what is already known: the row's data first, then
// date and size if the name leads to a file, then EXIF. For a missing file or a folder HasFile is
// not set, and the texts leave the file's date empty.
TInfoPicture ReadInfoPicture(const TPrintPicData& Row) {
  TInfoPicture Picture;
  Picture.Name = Row.Name;
  Picture.PixelWidth = Row.PixelWidth;
  Picture.PixelHeight = Row.PixelHeight;
  Picture.Descriptions = Row.Descriptions;
  const QFileInfo Info(Q(Row.Name));
  if (!Info.isFile()) return Picture;
  Picture.HasFile = true;
  Picture.FileDate = Info.lastModified();
  Picture.FileSize = Info.size();
  try {
    TRasterIO IO;
    IO.ParamsFromFile(Row.Name);
    const TIOParamsVals& P = IO.Params();
    Picture.ImageDescription = P.EXIF_ImageDescription;
    Picture.Model = P.EXIF_Model;
    Picture.ExposureTime = P.EXIF_ExposureTime;
    Picture.FNumber = P.EXIF_FNumber;
    Picture.SubjectDistance = P.EXIF_SubjectDistance;
    Picture.FocalLength = P.EXIF_FocalLength;
  } catch (...) {
    // A file the readers reject has no EXIF; the file's own facts stay.
  }
  return Picture;
}

// The position is the Kind that InfoLineText expects. A new entry also needs its place in Titles
// and a case in the switch there.
const std::vector<std::string>& InfoLineItems() {
  static const std::vector<std::string> Items = {"",
                                                 "Dateiname",
                                                 "Dateiname mit Pfad",
                                                 "Dateidatum",
                                                 "Dateigröße",
                                                 "Bildgröße",
                                                 "Beschreibung (EXIF)",
                                                 "Kameramodell (EXIF)",
                                                 "Belichtung (EXIF)",
                                                 "Blende (EXIF)",
                                                 "Entfernung (EXIF)",
                                                 "Brennweite (EXIF)",
                                                 "Projekt (Browser)",
                                                 "Autor (Browser)",
                                                 "Quelle (Browser)",
                                                 "Titel (Browser)",
                                                 "Inhalt (Browser)",
                                                 "Kommentar (Browser)"};
  return Items;
}

// Kind 0 and unknown numbers leave through the default branch, so Titles is not read outside its
// range. An empty value still gets its title, such as "Dateidatum: " for a missing file; the
// exposure is the exception and returns nothing at all.
std::string InfoLineText(const TInfoPicture& P, int Kind, bool WithTitle) {
  static const char* const Titles[] = {"",
                                       "Name: ",
                                       "Name: ",
                                       "Dateidatum: ",
                                       "Dateigröße: ",
                                       "Bildgröße: ",
                                       "Beschreibung: ",
                                       "Kameramodell: ",
                                       "Belichtung: ",
                                       "Blende: ",
                                       "Entfernung: ",
                                       "Brennweite: ",
                                       "Projekt: ",
                                       "Autor: ",
                                       "Quelle: ",
                                       "Titel: ",
                                       "Inhalt: ",
                                       "Beschreibung: "};
  std::string Text;
  switch (Kind) {
    case 1:
      Text = ExtractFileName(P.Name);
      break;
    case 2:
      Text = P.Name;
      break;
    case 3:
      Text = P.HasFile ? DateText(P.FileDate) : std::string();
      break;
    case 4:
      Text = FormatThousands(static_cast<unsigned long long>(P.FileSize)) + " Bytes";
      break;
    case 5:
      Text = std::to_string(P.PixelWidth) + "x" + std::to_string(P.PixelHeight);
      break;
    case 6:
      Text = P.ImageDescription;
      break;
    case 7:
      Text = P.Model;
      break;
    case 8:
      Text = ExposureText(P.ExposureTime);
      if (Text.empty()) return {};
      break;
    case 9:
      // Rounded to one decimal, so that a stored 2.79999 prints as "2,8".
      Text = FloatText(std::round(P.FNumber * 10) / 10);
      break;
    case 10:
      Text = FloatText(P.SubjectDistance) + " Meter";
      break;
    case 11:
      Text = FloatText(P.FocalLength);
      break;
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
      // Kinds 12 to 17 map to the entries 0 to 5 of Descriptions, in the order of the list above.
      Text = P.Descriptions[Kind - 12];
      break;
    default:
      return {};
  }
  return WithTitle ? Titles[Kind] + Text : Text;
}

// Must stay in the order of Values in ReplacePlaceholders, which pairs the two by index. The
// closing bracket belongs to the name and keeps "[DATUM]" from matching the start of
// "[DATUMUHRZEIT]".
const std::vector<std::string>& PlaceholderItems() {
  static const std::vector<std::string> Items = {
      "[BILDDATUM]",    "[BILDDATUMUHRZEIT]", "[BILDGROESSE]",    "[BILDNAME]",
      "[BILDNAMEPFAD]", "[BILDPFAD]",         "[BILDUHRZEIT]",    "[DATUM]",
      "[DATUMUHRZEIT]", "[SEITENNUMMER]",     "[SEITEVONSEITEN]", "[UHRZEIT]"};
  return Items;
}

// Works through the names in list order and replaces the first place where a name occurs. Without
// a picture the values come from an empty TInfoPicture, so the date, time and page names still
// work.
std::string ReplacePlaceholders(const std::string& Text, const TPlaceholderContext& C) {
  static const TInfoPicture NoPicture;
  const TInfoPicture& P = C.Picture ? *C.Picture : NoPicture;
  const std::string Values[] = {
      P.HasFile ? DateText(P.FileDate) : "",
      P.HasFile ? DateText(P.FileDate) + " " + TimeText(P.FileDate) : "",
      FormatThousands(static_cast<unsigned long long>(P.FileSize)),
      ExtractFileName(P.Name),
      P.Name,
      ExtractFilePath(P.Name),
      P.HasFile ? TimeText(P.FileDate) : "",
      DateText(C.Now),
      DateText(C.Now) + " " + TimeText(C.Now),
      std::to_string(C.Page),
      std::to_string(C.Page) + " von " + std::to_string(C.PageCount),
      TimeText(C.Now),
  };
  std::string Result = Text;
  const std::vector<std::string>& Names = PlaceholderItems();
  for (std::size_t I = 0; I < Names.size(); ++I) {
    const std::size_t At = Result.find(Names[I]);
    if (At != std::string::npos) Result.replace(At, Names[I].size(), Values[I]);
  }
  // Trimmed after replacing, because an empty value can leave blanks behind. A text of nothing but
  // blanks becomes empty, which FriendlyText relies on to drop that part.
  const auto First = Result.find_first_not_of(" \t\r\n");
  if (First == std::string::npos) return {};
  return Result.substr(First, Result.find_last_not_of(" \t\r\n") - First + 1);
}

// Without a picture the result is empty, even if the texts hold no placeholder. Otherwise the
// parts that are not empty follow each other behind their marks: "[SEITENNUMMER]" on the left and
// "Ende" on the right give "&l3&rEnde" on page 3.
std::string FriendlyText(const std::string& Left, const std::string& Center, const std::string& Right,
                         const TPlaceholderContext& Context) {
  if (!Context.Picture) return {};
  std::string Text;
  const std::string L = ReplacePlaceholders(Left, Context), M = ReplacePlaceholders(Center, Context),
                    R = ReplacePlaceholders(Right, Context);
  if (!L.empty()) Text += "&l" + L;
  if (!M.empty()) Text += "&c" + M;
  if (!R.empty()) Text += "&r" + R;
  return Text;
}

}  // namespace vindral
