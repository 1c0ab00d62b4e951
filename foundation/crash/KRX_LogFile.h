#pragma once
// The exception handler's error log: lines in memory, written as a whole to
// "<program>.log" in the temporary folder while the log is on. Switching it
// on writes a header describing the program and the machine; every later
// entry carries the date, the time and its kind.

#include <cstdint>
#include <string>
#include <vector>

namespace vindral {

// Entry kinds; each tag is 6 characters.
inline constexpr uint8_t kKrxLogHeader = 0;  // no prefix
inline constexpr uint8_t kKrxLogInfo = 1;    // "INFO  "
inline constexpr uint8_t kKrxLogError = 2;   // "ERROR "
inline constexpr uint8_t kKrxLogExcept = 3;  // "EXCEPT"
inline constexpr uint8_t kKrxLogEnter = 4;   // "ENTER "
inline constexpr uint8_t kKrxLogLeave = 5;   // "LEAVE "

class TKRXLogFile {
 public:
  TKRXLogFile() = default;
  ~TKRXLogFile();
  TKRXLogFile(const TKRXLogFile&) = delete;
  TKRXLogFile& operator=(const TKRXLogFile&) = delete;

  // Switching on writes the header block once; switching off saves first.
  void SetActive(bool Value);
  bool Active() const { return FActive; }
  // While on, appends the entry; errors are swallowed.
  void AddLine(uint8_t Kind, const std::string& Text);
  // While on, writes all lines to FileName (Windows-1252, CR LF). The file
  // is opened without following links and kept private to the user (0600);
  // a link or another user's file in its place is refused. Raises on errors.
  void Save();
  void SaveQuiet();
  // While on, shows a copy of the lines in the log viewer.
  void ShowLog();

  std::vector<std::string> Lines;
  std::string FileName;

  // The prefix of an entry made now: date, time and " [ TAG ] ".
  static std::string EntryPrefix(uint8_t Kind, const std::string& DateTime);

 private:
  void WriteHeader();
  bool FActive = false;
};

// "14.12.2026 21:30:05": the current date and time as the program shows them.
std::string KRXDateTimeText();

}  // namespace vindral
