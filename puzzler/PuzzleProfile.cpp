/*
 * Holds a profile in memory as ordered sections of ordered key and value texts. Load replaces the
 * contents from a file, the Read methods look entries up through Find and fall back on the
 * caller's default, the Write methods change memory alone, and Save puts the whole on disk.
 * Integers and booleans are kept as text and converted on the way in and out. Comment lines, and
 * lines that belong to no section, are dropped on loading and are therefore gone after the next
 * Save.
 */
#include "puzzler/PuzzleProfile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include "foundation/CodePages.h"

namespace vindral::puzzler {

namespace {
constexpr int MaxValueLength = 2047;

// The file is ANSI text; a UTF-8 file (with a BOM, or valid UTF-8 throughout)
// written by another editor is taken as such.
QString DecodeProfileText(const QByteArray& Bytes) {
  if (Bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(Bytes.mid(3));
  QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString AsUtf8 = Utf8(Bytes);
  // Plain ASCII passes here and reads the same in either encoding. A Windows-1252 "ü" is the byte
  // 0xFC, which never occurs in valid UTF-8, so such a file goes on to the conversion below.
  if (!Utf8.hasError()) return AsUtf8;
  return QString::fromStdString(Windows1252ToUtf8(std::string_view(Bytes.constData(), size_t(Bytes.size()))));
}
}  // namespace

bool TPuzzleProfile::Load(const QString& FileName) {
  // Cleared before the file is looked at, so a missing or unreadable file leaves an empty profile,
  // not the previous one.
  FSections.clear();
  QFile File(FileName);
  if (!File.exists()) return true;
  if (!File.open(QIODevice::ReadOnly)) return false;
  const QStringList Lines = DecodeProfileText(File.readAll()).split('\n');
  TSection* Current = nullptr;
  for (QString Line : Lines) {
    if (Line.endsWith('\r')) Line.chop(1);
    const QString Trimmed = Line.trimmed();
    if (Trimmed.isEmpty() || Trimmed.startsWith(';')) continue;
    if (Trimmed.startsWith('[')) {
      const int Close = Trimmed.indexOf(']');
      // For "[Text]" Close is 5 and mid(1, 4) gives "Text"; without a closing bracket, -1 takes
      // the rest of the line.
      const QString Name = Trimmed.mid(1, Close < 0 ? -1 : Close - 1).trimmed();
      // A header that comes up again continues the earlier section of that name, so a name occurs
      // once in FSections.
      Current = nullptr;
      for (TSection& S : FSections)
        if (S.Name.compare(Name, Qt::CaseInsensitive) == 0) Current = &S;
      if (!Current) {
        // Adding may move the sections in memory, so Current is taken from the vector afterwards.
        FSections.push_back({Name, {}});
        Current = &FSections.back();
      }
      continue;
    }
    // The first equals sign divides the line: "URL=a?b=c" gives the key "URL" and the value
    // "a?b=c".
    const int Equals = Line.indexOf('=');
    if (!Current || Equals < 0) continue;
    const QString Key = Line.left(Equals).trimmed();
    // The first of two equal keys wins, as the profile functions find it.
    bool Known = false;
    for (const TEntry& E : Current->Entries) Known |= E.Key.compare(Key, Qt::CaseInsensitive) == 0;
    if (!Known) Current->Entries.push_back({Key, Line.mid(Equals + 1).trimmed()});
  }
  return true;
}

bool TPuzzleProfile::Save(const QString& FileName) const {
  QString Text;
  for (const TSection& S : FSections) {
    Text += '[' + S.Name + "]\r\n";
    for (const TEntry& E : S.Entries) Text += E.Key + '=' + E.Value + "\r\n";
  }
  QSaveFile File(FileName);
  // QSaveFile writes beside the target and replaces it on commit, so a failed write leaves the old
  // file. The fallback writes straight into the target where the folder allows no new file, and
  // that protection is then absent.
  File.setDirectWriteFallback(true);
  if (!File.open(QIODevice::WriteOnly)) return false;
  const std::string Ansi = Utf8ToWindows1252(Text.toStdString());
  const QByteArray Bytes(Ansi.data(), qsizetype(Ansi.size()));
  if (File.write(Bytes) != Bytes.size()) {
    File.cancelWriting();
    return false;
  }
  return File.commit();
}

// The pointer leads into FSections and holds until the next Load or Write call. nullptr means the
// key is absent; an empty value still gives a pointer.
const QString* TPuzzleProfile::Find(const QString& Section, const QString& Key) const {
  for (const TSection& S : FSections) {
    if (S.Name.compare(Section, Qt::CaseInsensitive) != 0) continue;
    for (const TEntry& E : S.Entries)
      if (E.Key.compare(Key, Qt::CaseInsensitive) == 0) return &E.Value;
  }
  return nullptr;
}

QString TPuzzleProfile::ReadString(const QString& Section, const QString& Key, const QString& Default) const {
  const QString* Found = Find(Section, Key);
  QString Value = Found ? *Found : Default;
  // The length test keeps a single quote character from counting as both ends. A default passes
  // through here too, and the length limit applies after the quotes are gone.
  if (Value.size() >= 2 && Value.startsWith('"') && Value.endsWith('"')) Value = Value.mid(1, Value.size() - 2);
  return Value.left(MaxValueLength);
}

int TPuzzleProfile::ReadInteger(const QString& Section, const QString& Key, int Default) const {
  const QString* Found = Find(Section, Key);
  if (!Found) return Default;
  bool Ok = false;
  // The whole text must be a number: "12abc" gives the default, not 12.
  const int Value = Found->trimmed().toInt(&Ok);
  return Ok ? Value : Default;
}

// A word such as "true" is no integer and therefore gives the default.
bool TPuzzleProfile::ReadBool(const QString& Section, const QString& Key, bool Default) const {
  return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

// An existing key keeps its place and spelling and gets the new value; a new key or section goes
// to the end.
void TPuzzleProfile::WriteString(const QString& Section, const QString& Key, const QString& Value) {
  TSection* Target = nullptr;
  for (TSection& S : FSections)
    if (S.Name.compare(Section, Qt::CaseInsensitive) == 0) Target = &S;
  if (!Target) {
    FSections.push_back({Section, {}});
    Target = &FSections.back();
  }
  // A line break in a value would start a new key on reading.
  QString Clean = Value;
  Clean.replace('\r', ' ').replace('\n', ' ');
  for (TEntry& E : Target->Entries)
    if (E.Key.compare(Key, Qt::CaseInsensitive) == 0) {
      E.Value = Clean;
      return;
    }
  Target->Entries.push_back({Key, Clean});
}

void TPuzzleProfile::WriteInteger(const QString& Section, const QString& Key, int Value) {
  WriteString(Section, Key, QString::number(Value));
}

void TPuzzleProfile::WriteBool(const QString& Section, const QString& Key, bool Value) {
  WriteString(Section, Key, Value ? "1" : "0");
}

}  // namespace vindral::puzzler
