#pragma once
// A private profile file (Windows INI) read and written with the semantics of
// the Windows profile functions the designers' project files were made with:
// sections and keys compare without case, the first of two equal keys wins,
// one pair of surrounding double quotes is stripped on reading, at most 2047
// characters of a value are read, a value that is no integer reads as the
// default, Booleans are written "1"/"0" and any other integer than 0 reads as
// true. The file is Windows-1252 text; UTF-8 is accepted on input where a BOM
// or valid UTF-8 shows it. Strings go in and out as UTF-8.
//
// The file is read once on creation and written as a whole by UpdateFile, so
// a caller decides when the disk changes (the projects save through ".tmp").

#include <string>
#include <utility>
#include <vector>

namespace vindral {

class TIniFile {
 public:
  // The longest value the profile functions hand back.
  static constexpr std::size_t MaxValueLength = 2047;

  // Reads FileName when it exists; a missing file is an empty profile.
  explicit TIniFile(std::string FileName);

  const std::string& FileName() const { return FFileName; }

  std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const;
  int ReadInteger(const std::string& Section, const std::string& Ident, int Default) const;
  bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;
  bool ValueExists(const std::string& Section, const std::string& Ident) const;
  bool SectionExists(const std::string& Section) const;
  // The key names of Section in file order; empty when it is missing.
  std::vector<std::string> ReadSection(const std::string& Section) const;

  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
  void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
  void EraseSection(const std::string& Section);
  void DeleteKey(const std::string& Section, const std::string& Ident);

  // Writes the whole profile to FileName; false when that fails.
  bool UpdateFile() const;

  // The profile as the file's text (UTF-8 here; UpdateFile writes it in
  // Windows-1252).
  std::string Text() const;

 private:
  struct TSection {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Keys;
  };
  const TSection* FindSection(const std::string& Section) const;
  TSection* FindSection(const std::string& Section);
  void Parse(const std::string& Text);

  std::string FFileName;
  std::vector<TSection> FSections;
};

// The profile functions' integer reading: optional blanks and sign, decimal
// digits, or "0x"/"$" and hex digits; false for anything else or an overflow.
bool ParseProfileInteger(const std::string& Text, int& Value);

}  // namespace vindral
