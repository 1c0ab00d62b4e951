#pragma once
// The puzzle project: the designer's settings apart from its window, and the
// ".pzs" file they are kept in.

#include <QString>
#include <functional>
#include <vector>

#include "platform/graphics/Colors.h"

namespace vindral::puzzler {

struct TPuzzlePicture {
  QString FileName;
  QString Description;
};

struct TPuzzleProject {
  std::vector<TPuzzlePicture> Images;
  // [Text]
  bool Shadow = false;
  TColor TextColor = 128;
  TColor ShadowColor = 5263440;
  // [Background]
  TColor Color1 = 8421376;
  TColor Color2 = 16777215;
  int Type = 4;
  QString ImageName;
  // [Puzzle]
  int Size = 3;
  int Magnetic = 0;
  int Rotate = 1;
  int ShowPic = 2;
  bool SolveOne = false;
  bool SolveAll = false;
  QString RegName;
  // [Info]
  QString Dedication = QString::fromUtf8("Dieses Puzzle präsentiert");
  QString Name;
  QString URL;
  QString Mail;
  bool ShowLogo = false;
  QString Logo;
};

// What opening and saving tell the user; each is an error box after a
// warning beep in the designer.
struct TProjectMessages {
  std::function<void(const QString& Text)> Error;
};

// Sets the values a new project starts with.
void ResetProject(TPuzzleProject& Project);

QString QuoteText(const QString& Text);
// Removes one leading and one trailing double quote, each only when present.
QString UnquoteText(const QString& Text);

}  // namespace vindral::puzzler

namespace vindral {
class TIniFile;
}

namespace vindral::puzzler {

// The sections and keys through the designers' profile module; ReadProject
// starts from the defaults and reports as LoadProject does.
bool ReadProject(const TIniFile& Ini, TPuzzleProject& Project, const TProjectMessages& Messages);
void WriteProject(TIniFile& Ini, const TPuzzleProject& Project);

// False without a message when no file exists at Path; false after the
// message for a missing picture or an unreadable file. A missing background
// or logo file is reported and reading goes on with the path kept.
bool LoadProject(const QString& Path, TPuzzleProject& Project, const TProjectMessages& Messages);
// Through Path with ".tmp", the previous version kept with ".bak".
bool SaveProject(const QString& Path, const TPuzzleProject& Project, const TProjectMessages& Messages);

// The same path with another extension (".tmp", ".bak", ".pzf", ".exe").
QString ChangeFileExt(const QString& Path, const QString& Extension);

}  // namespace vindral::puzzler
