/*
 * Turns the contents of an INI file into a list of paper formats. The bytes become UTF-8 first,
 * then the lines are gathered by section, and only after the last line are the sections checked
 * and made into formats. Keys may therefore stand in any order, and a section may be spread over
 * the file. A number that can't be read counts as 0 and drops its section through the same check
 * as a missing one.
 */
#include "app/print/PrintIni.h"

#include <QString>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "foundation/files/Paths.h"
#include "foundation/text/CodePages.h"

namespace vindral {

namespace {

std::string Trim(const std::string& S) {
  const auto First = S.find_first_not_of(" \t\r\n");
  if (First == std::string::npos) return {};
  return S.substr(First, S.find_last_not_of(" \t\r\n") - First + 1);
}

// Keys and sections compare without case, as the Windows INI routines do,
// umlauts included.
bool SameName(const std::string& A, const std::string& B) {
  return QString::fromStdString(A).compare(QString::fromStdString(B), Qt::CaseInsensitive) == 0;
}

struct TSection {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Values;
  const std::string* Find(const std::string& Key) const {
    // The first of several equal keys wins. The pointer leads into Values and holds only until the
    // section changes.
    for (const auto& [Name, Value] : Values)
      if (SameName(Name, Key)) return &Value;
    return nullptr;
  }
};

}  // namespace

double PrintIniNumber(const std::string& Text) {
  std::string S = Trim(Text);
  std::replace(S.begin(), S.end(), ',', '.');
  if (S.empty()) return 0;
  char* End = nullptr;
  const double Value = std::strtod(S.c_str(), &End);
  // The whole text must be a number: "12,5" gives 12.5, but "12 mm" and "1.234,5" (two points
  // after the swap) give 0.
  return End && *End == '\0' ? Value : 0;
}

std::vector<TPrintFormat> ReadPrintFormats(std::string_view Bytes) {
  std::vector<TSection> Sections;
  std::istringstream In(Windows1252ToUtf8(Bytes));
  std::string Line;
  TSection* Current = nullptr;
  while (std::getline(In, Line)) {
    Line = Trim(Line);
    if (Line.empty() || Line[0] == ';') continue;
    if (Line.front() == '[' && Line.back() == ']') {
      // One character can't be both brackets, so the line has at least two and the length can't
      // fall below 0.
      const std::string Name = Trim(Line.substr(1, Line.size() - 2));
      // A section named twice is one section, as the in-memory INI reader has it.
      auto Found =
          std::find_if(Sections.begin(), Sections.end(), [&](const TSection& S) { return SameName(S.Name, Name); });
      if (Found == Sections.end()) {
        Sections.push_back({Name, {}});
        // push_back may move the sections in memory, so Current is taken anew after it.
        Current = &Sections.back();
      } else {
        Current = &*Found;
      }
      continue;
    }
    const auto Equal = Line.find('=');
    if (!Current || Equal == std::string::npos) continue;
    // Only the first '=' divides the line; a value may contain more of them.
    Current->Values.emplace_back(Trim(Line.substr(0, Equal)), Trim(Line.substr(Equal + 1)));
  }
  std::vector<TPrintFormat> Formats;
  for (const TSection& S : Sections) {
    const std::string *Laenge = S.Find("Länge"), *Breite = S.Find("Breite"), *Text = S.Find("Text");
    TPrintFormat Format{S.Name, Laenge ? PrintIniNumber(*Laenge) : 0, Breite ? PrintIniNumber(*Breite) : 0,
                        Text ? *Text : std::string()};
    if (Format.Laenge > 0 && Format.Breite > 0 && !Format.Text.empty()) Formats.push_back(Format);
  }
  return Formats;
}

std::vector<TPrintFormat> ReadPrintFormatsFile(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) return {};
  const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  return ReadPrintFormats(Bytes);
}

std::string PrintIniFileName() {
  return ConcatPath(ExtractFilePath(ModuleFileName()), "Print.ini");
}

}  // namespace vindral
