#pragma once
// A script window: one script file opened from disk, read-only, with the
// MD5 checksum of its text for telling which runs to debug.

#include <QWidget>
#include <string>

class QPlainTextEdit;
class QTabWidget;

namespace vindral {

class TBNX_Wait : public QWidget {
  Q_OBJECT
 public:
  explicit TBNX_Wait(QWidget* Parent = nullptr);
  // Throws std::runtime_error when the file cannot be read.
  void OpenScript(const std::string& FileName);
  void SaveScript() {}
  bool HasChecksum(const std::string& AChecksum) const { return !FChecksum.empty() && AChecksum == FChecksum; }
  const std::string& Checksum() const { return FChecksum; }

 private:
  QTabWidget* FPages;
  QPlainTextEdit* FEditor;
  std::string FChecksum;
};

}  // namespace vindral
