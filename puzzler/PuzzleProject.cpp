/*
 * Carries a TPuzzleProject to a profile file and back. LoadProject checks the file and passes it
 * to ReadProject; SaveProject fills a new profile through WriteProject and then swaps it into
 * place. Both directions walk the table of ProjectKeys for the settings, while pictures and
 * descriptions are numbered keys handled separately. Failures come back as false, and the texts
 * for the user go through the caller's Error function.
 */
#include "puzzler/PuzzleProject.h"

#include <QFile>
#include <QFileInfo>

#include "player/designer/IniFile.h"

namespace vindral::puzzler {
namespace {

// Error may be left empty; the text is then dropped and the return value alone tells of a failure.
void Tell(const TProjectMessages& Messages, const QString& Text) {
  if (Messages.Error) Messages.Error(Text);
}

// The profile module speaks UTF-8 strings; the project speaks QString.
QString ReadText(const TIniFile& Ini, const char* Section, const QString& Key, const QString& Default) {
  return QString::fromStdString(Ini.ReadString(Section, Key.toStdString(), Default.toStdString()));
}

// A line break inside a value would start a key of its own; the project
// file has always kept it as a blank.
void WriteText(TIniFile& Ini, const char* Section, const QString& Key, const QString& Value) {
  QString Clean = Value;
  Clean.replace('\r', ' ').replace('\n', ' ');
  Ini.WriteString(Section, Key.toStdString(), Clean.toStdString());
}

QString PicKey(int Index) {
  return "Pic" + QString::number(Index);
}

// One table for reading and writing the settings, in the order they are
// written; pictures and their descriptions come before it.
struct TProjectKey {
  const char* Section;
  const char* Key;
  // Decides which of the three member pointers below is followed, so a row must fill the one that
  // fits its Kind; the others stay null. Color is handled like Int, since a TColor field is bound
  // to the int pointer.
  enum { Bool, Int, Color, String, Quoted } Kind;
  bool TPuzzleProject::*BoolField = nullptr;
  int TPuzzleProject::*IntField = nullptr;
  QString TPuzzleProject::*StringField = nullptr;
};

// A new setting needs one row here to be both read and written. The nullptr entries skip the
// pointers that come before the one in use, in the order of the struct's fields.
const std::vector<TProjectKey>& ProjectKeys() {
  using P = TPuzzleProject;
  static const std::vector<TProjectKey> Keys = {
      {"Text", "Shadow", TProjectKey::Bool, &P::Shadow},
      {"Text", "TextColor", TProjectKey::Color, nullptr, &P::TextColor},
      {"Text", "ShadowColor", TProjectKey::Color, nullptr, &P::ShadowColor},
      {"Background", "Color1", TProjectKey::Color, nullptr, &P::Color1},
      {"Background", "Color2", TProjectKey::Color, nullptr, &P::Color2},
      {"Background", "Type", TProjectKey::Int, nullptr, &P::Type},
      {"Background", "ImageName", TProjectKey::String, nullptr, nullptr, &P::ImageName},
      {"Puzzle", "Size", TProjectKey::Int, nullptr, &P::Size},
      {"Puzzle", "Magnetic", TProjectKey::Int, nullptr, &P::Magnetic},
      {"Puzzle", "Rotate", TProjectKey::Int, nullptr, &P::Rotate},
      {"Puzzle", "ShowPic", TProjectKey::Int, nullptr, &P::ShowPic},
      {"Puzzle", "SolveOne", TProjectKey::Bool, &P::SolveOne},
      {"Puzzle", "SolveAll", TProjectKey::Bool, &P::SolveAll},
      {"Puzzle", "RegName", TProjectKey::String, nullptr, nullptr, &P::RegName},
      {"Info", "Dedication", TProjectKey::Quoted, nullptr, nullptr, &P::Dedication},
      {"Info", "Name", TProjectKey::Quoted, nullptr, nullptr, &P::Name},
      {"Info", "URL", TProjectKey::Quoted, nullptr, nullptr, &P::URL},
      {"Info", "Mail", TProjectKey::Quoted, nullptr, nullptr, &P::Mail},
      {"Info", "ShowLogo", TProjectKey::Bool, &P::ShowLogo},
      {"Info", "Logo", TProjectKey::String, nullptr, nullptr, &P::Logo},
  };
  return Keys;
}

// The field's present value serves as the default for a missing key, so Project must hold the
// defaults beforehand; ReadProject sees to that.
void ReadKey(const TIniFile& Ini, const TProjectKey& K, TPuzzleProject& Project) {
  switch (K.Kind) {
    case TProjectKey::Bool:
      Project.*K.BoolField = Ini.ReadBool(K.Section, K.Key, Project.*K.BoolField);
      break;
    case TProjectKey::Int:
    case TProjectKey::Color:
      Project.*K.IntField = Ini.ReadInteger(K.Section, K.Key, Project.*K.IntField);
      break;
    case TProjectKey::String:
      Project.*K.StringField = ReadText(Ini, K.Section, K.Key, Project.*K.StringField);
      break;
    case TProjectKey::Quoted:
      Project.*K.StringField = UnquoteText(ReadText(Ini, K.Section, K.Key, Project.*K.StringField));
      break;
  }
}

void WriteKey(TIniFile& Ini, const TProjectKey& K, const TPuzzleProject& Project) {
  switch (K.Kind) {
    case TProjectKey::Bool:
      Ini.WriteBool(K.Section, K.Key, Project.*K.BoolField);
      break;
    case TProjectKey::Int:
    case TProjectKey::Color:
      Ini.WriteInteger(K.Section, K.Key, Project.*K.IntField);
      break;
    case TProjectKey::String: {
      const QString Value = Project.*K.StringField;
      // RegName loses its outer blanks on writing, while other String values are kept as they are.
      // The key is made a QString because comparing two plain char pointers would compare
      // addresses, not text.
      WriteText(Ini, K.Section, K.Key, QString(K.Key) == "RegName" ? Value.trimmed() : Value);
      break;
    }
    case TProjectKey::Quoted:
      WriteText(Ini, K.Section, K.Key, QuoteText(Project.*K.StringField));
      break;
  }
}

}  // namespace

void ResetProject(TPuzzleProject& Project) {
  Project = TPuzzleProject{};
}

QString QuoteText(const QString& Text) {
  return '"' + Text + '"';
}

QString UnquoteText(const QString& Text) {
  QString Result = Text;
  // Each end is tested by itself: "Anna" with just a leading quote still loses it, and a text of
  // one quote character is empty before the second test.
  if (Result.startsWith('"')) Result.remove(0, 1);
  if (Result.endsWith('"')) Result.chop(1);
  return Result;
}

// Extension brings its own dot. For "Album.pzs" and ".bak", 9 - 3 - 1 leaves the 5 characters
// "Album" and gives "Album.bak". Only the part after the last dot is replaced, so "a.b.pzs"
// becomes "a.b.bak"; a path without a suffix just gets the extension added.
QString ChangeFileExt(const QString& Path, const QString& Extension) {
  const QFileInfo Info(Path);
  const QString Suffix = Info.suffix();
  if (Suffix.isEmpty()) return Path + Extension;
  return Path.left(Path.size() - Suffix.size() - 1) + Extension;
}

bool ReadProject(const TIniFile& Ini, TPuzzleProject& Project, const TProjectMessages& Messages) {
  ResetProject(Project);
  // Pictures must be numbered from Pic0 without a gap. The first key not found yields the marker
  // text and ends the list, so with Pic2 absent, Pic3 is not read.
  for (int Index = 0;; ++Index) {
    const QString FileName = ReadText(Ini, "Images", PicKey(Index), "*@*");
    if (FileName == "*@*") break;
    if (!QFileInfo(FileName).isFile()) {
      Tell(Messages, "Bilddatei " + FileName + " existiert nicht!");
      // The settings are read after the pictures, so on this return Project holds the pictures
      // found so far and default settings.
      return false;
    }
    Project.Images.push_back({FileName, UnquoteText(ReadText(Ini, "Descriptions", PicKey(Index), ""))});
  }
  for (const TProjectKey& K : ProjectKeys()) ReadKey(Ini, K, Project);
  if (!Project.ImageName.isEmpty() && !QFileInfo(Project.ImageName).isFile())
    Tell(Messages, "Hintergrundbild ist nicht vorhanden!");
  if (!Project.Logo.isEmpty() && !QFileInfo(Project.Logo).isFile()) Tell(Messages, "Logo ist nicht vorhanden!");
  return true;
}

// Keys already in Ini are not removed. Two pictures written over a profile with Pic0 to Pic3 would
// leave Pic2 and Pic3 to be read as part of the project, so Ini should start empty.
void WriteProject(TIniFile& Ini, const TPuzzleProject& Project) {
  for (int Index = 0; Index < static_cast<int>(Project.Images.size()); ++Index) {
    WriteText(Ini, "Images", PicKey(Index), Project.Images[Index].FileName);
    WriteText(Ini, "Descriptions", PicKey(Index), QuoteText(Project.Images[Index].Description));
  }
  for (const TProjectKey& K : ProjectKeys()) WriteKey(Ini, K, Project);
}

bool LoadProject(const QString& Path, TPuzzleProject& Project, const TProjectMessages& Messages) {
  // Returns before the reset, so Project keeps its contents here, unlike in the failures further
  // down.
  if (!QFileInfo(Path).isFile()) return false;
  ResetProject(Project);  // also when the file cannot be read
  // The profile module takes a file it cannot read for an empty one.
  if (QFile File(Path); !File.open(QIODevice::ReadOnly)) {
    Tell(Messages, QString::fromUtf8("Fehler beim Öffnen des Projektes!"));
    return false;
  }
  // The QFile used for the check went out of scope with the if and is closed by now.
  const TIniFile Ini(QFile::encodeName(Path).toStdString());
  return ReadProject(Ini, Project, Messages);
}

bool SaveProject(const QString& Path, const TPuzzleProject& Project, const TProjectMessages& Messages) {
  const QString TempName = ChangeFileExt(Path, ".tmp");
  const QString BackupName = ChangeFileExt(Path, ".bak");
  // A fresh profile: what an interrupted save left in the temporary file
  // must not join the new project.
  QFile::remove(TempName);
  TIniFile Ini(QFile::encodeName(TempName).toStdString());
  WriteProject(Ini, Project);
  // The existing project is not touched unless this reports success.
  bool Ok = Ini.UpdateFile();
  if (Ok) {
    // QFile::rename does not replace an existing file, which fixes the order: the old backup goes,
    // "Album.pzs" becomes "Album.bak", and then "Album.tmp" takes the name "Album.pzs".
    QFile::remove(BackupName);
    if (QFileInfo::exists(Path)) Ok = QFile::rename(Path, BackupName);
    if (Ok) Ok = QFile::rename(TempName, Path);
  }
  if (!Ok) {
    QFile::remove(TempName);
    Tell(Messages, "Fehler beim Speichern des Projektes!");
  }
  return Ok;
}

}  // namespace vindral::puzzler
