#pragma once
// The few profile operations the puzzle project file needs, by section and
// key, so the project can be read and written through the program's shared
// INI module once both live in one tree; TPuzzleProfile is a small module
// of the same Windows profile semantics until then.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace vindral::puzzler {

class TProfileAccess {
 public:
  virtual ~TProfileAccess() = default;
  virtual QString ReadString(const QString& Section, const QString& Key, const QString& Default) const = 0;
  virtual int ReadInteger(const QString& Section, const QString& Key, int Default) const = 0;
  virtual bool ReadBool(const QString& Section, const QString& Key, bool Default) const = 0;
  virtual void WriteString(const QString& Section, const QString& Key, const QString& Value) = 0;
  virtual void WriteInteger(const QString& Section, const QString& Key, int Value) = 0;
  virtual void WriteBool(const QString& Section, const QString& Key, bool Value) = 0;
};

// Sections and keys compare without regard to case; a value read back loses
// one pair of surrounding double quotes and is cut to 2047 characters; an
// integer that does not parse reads as the default; booleans are "1"/"0",
// any other integer reading as true. The file is Windows-1252 text with CR LF lines;
// a UTF-8 file (BOM or valid UTF-8) reads as UTF-8.
class TPuzzleProfile : public TProfileAccess {
 public:
  // Reads the file when it exists; false when it exists but cannot be read.
  bool Load(const QString& FileName);
  // Writes the whole profile; false when the file cannot be written whole.
  bool Save(const QString& FileName) const;

  QString ReadString(const QString& Section, const QString& Key, const QString& Default) const override;
  int ReadInteger(const QString& Section, const QString& Key, int Default) const override;
  bool ReadBool(const QString& Section, const QString& Key, bool Default) const override;
  void WriteString(const QString& Section, const QString& Key, const QString& Value) override;
  void WriteInteger(const QString& Section, const QString& Key, int Value) override;
  void WriteBool(const QString& Section, const QString& Key, bool Value) override;

 private:
  struct TEntry {
    QString Key;
    QString Value;
  };
  struct TSection {
    QString Name;
    std::vector<TEntry> Entries;
  };
  const QString* Find(const QString& Section, const QString& Key) const;

  std::vector<TSection> FSections;
};

}  // namespace vindral::puzzler
