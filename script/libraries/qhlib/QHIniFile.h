#pragma once
// INI files of sections of "key=value" lines, read and written as the
// Windows profile functions do: section and key names compare without case,
// blanks around names and values are dropped, one pair of quotes around a
// value is removed, lines beginning with ";" are comments. Files are
// Windows-1252 text with CR LF (UTF-8 is accepted on input where a BOM or
// valid UTF-8 shows it); names and values here are UTF-8.
//
// Every read takes the file as it is on disk; every write changes the file
// at once through a temporary file and a rename.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vindral {

class EIniFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The parsed form of a file; kept line by line so that a write changes only
// the line it concerns.
class TIniDocument {
 public:
  static TIniDocument Parse(std::string_view Bytes);
  std::string Bytes() const;

  std::optional<std::string> Value(const std::string& Section, const std::string& Ident) const;
  void SetValue(const std::string& Section, const std::string& Ident, const std::string& Value);
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(const std::string& Section) const;
  // "key=value" of every key of the section.
  std::vector<std::string> SectionValues(const std::string& Section) const;
  bool DeleteKey(const std::string& Section, const std::string& Ident);
  bool EraseSection(const std::string& Section);

 private:
  struct TLine {
    std::string Text;     // the line as it stands (UTF-8)
    std::string Section;  // of a header line: its name
    std::string Key;      // of a key line: its name
    std::string Value;    // of a key line: its value
    enum { Other, Header, KeyLine } Kind = Other;
  };
  // Index of the header line of the first section of that name, or -1.
  int FindSection(const std::string& Section) const;
  // The index just after the section's last line.
  size_t SectionEnd(size_t Header) const;
  std::vector<TLine> FLines;
};

class TQHIniFile {
 public:
  explicit TQHIniFile(std::string AFileName) : FFileName(std::move(AFileName)) {}
  const std::string& FileName() const { return FFileName; }

  std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const;
  // Raise EIniFileError when the file cannot be written.
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  std::vector<std::string> ReadSection(const std::string& Section) const;
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSectionValues(const std::string& Section) const;
  bool SectionExists(const std::string& Section) const;
  bool ValueExists(const std::string& Section, const std::string& Ident) const;
  void DeleteKey(const std::string& Section, const std::string& Ident);
  void EraseSection(const std::string& Section);
  // Writes go to the file at once: nothing is pending.
  void UpdateFile() {}

 private:
  TIniDocument Load() const;
  void Save(const TIniDocument& ADoc);
  std::string FFileName;
};

}  // namespace vindral
