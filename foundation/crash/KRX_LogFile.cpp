/*
 * Keeps the error log as a list of strings in memory and replaces the whole file with that list at
 * each save. Switching the log on queues a header, entries then collect through AddLine, and
 * switching off or destroying the object saves them. FActive gates this path: while it is false,
 * adding, saving and showing do nothing. Save throws when the file can't be written, while
 * SaveQuiet and AddLine swallow errors so that logging can't stop the program.
 */
#include "foundation/crash/KRX_LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "foundation/crash/KRX_System.h"
#include "foundation/crash/KRX_UserInterface.h"
#include "foundation/text/CodePages.h"

namespace vindral {

namespace {

// The header kind and unknown kinds give nullptr, which EntryPrefix turns into an empty prefix.
const char* Tag(uint8_t kind) {
  switch (kind) {
    case kKrxLogInfo:
      return "INFO  ";
    case kKrxLogError:
      return "ERROR ";
    case kKrxLogExcept:
      return "EXCEPT";
    case kKrxLogEnter:
      return "ENTER ";
    case kKrxLogLeave:
      return "LEAVE ";
    default:
      return nullptr;
  }
}

[[noreturn]] void CannotCreate(const std::string& fileName, const std::string& reason) {
  throw std::runtime_error("Datei \"" + fileName + "\" kann nicht erstellt werden. " + reason);
}

// write may take fewer bytes than asked, so the rest is offered again: if 4 of 10 bytes go out
// first, the next call starts at byte 4 and asks for 6.
void WriteAll(int fd, const std::string& bytes, const std::string& fileName) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // A signal that arrives before any byte was written is no error; the same range is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) CannotCreate(fileName, std::strerror(errno));
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::string KRXDateTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%d.%m.%Y %H:%M:%S", &local);
  return buffer;
}

// For a known kind the prefix is 31 characters long: 19 for date and time, 3 for " [ ", 6 for the
// tag and 3 for " ] ".
std::string TKRXLogFile::EntryPrefix(uint8_t Kind, const std::string& DateTime) {
  const char* tag = Tag(Kind);
  return tag ? DateTime + " [ " + tag + " ] " : std::string();
}

// SaveQuiet rather than Save, because an exception leaving a destructor would end the program.
TKRXLogFile::~TKRXLogFile() {
  SaveQuiet();
}

// The flag must be set before WriteHeader, since AddLine ignores entries while it is false, and
// cleared only after SaveQuiet, since Save would return at once. Lines is not emptied here, so
// switching on again appends another header behind the older entries.
void TKRXLogFile::SetActive(bool Value) {
  if (Value == FActive) return;
  if (Value) {
    FActive = true;
    WriteHeader();
  } else {
    SaveQuiet();
    FActive = false;
  }
}

void TKRXLogFile::AddLine(uint8_t Kind, const std::string& Text) {
  if (!FActive) return;
  try {
    std::string prefix = EntryPrefix(Kind, KRXDateTimeText());
    if (prefix.empty()) {
      Lines.push_back(Text);
      return;
    }
    // Continuation lines start under the first character of the text.
    std::string item = prefix;
    std::string blanks(prefix.size(), ' ');
    for (size_t i = 0; i < Text.size(); ++i) {
      item += Text[i];
      // Only a CR LF pair starts an indented line; a lone CR or LF is copied as it is. "A\r\nB"
      // becomes the prefix, "A", CR LF, 31 blanks and "B". The extra step of i skips the LF
      // already added.
      if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') {
        item += '\n';
        ++i;
        item += blanks;
      }
    }
    Lines.push_back(std::move(item));
  } catch (...) {
  }
}

// The text is converted in full before the file is opened, so a failure there leaves an earlier
// log untouched.
void TKRXLogFile::Save() {
  if (!FActive) return;
  std::string bytes;
  for (const std::string& line : Lines) bytes += Utf8ToWindows1252(line) + "\r\n";

  // The temporary folder is shared: never follow a link planted under our
  // name, and never write into a file that is not our own. O_NONBLOCK keeps
  // a planted FIFO from holding the program up; files ignore it.
  int fd = open(FileName.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) {
    // With O_NOFOLLOW, open reports ELOOP when the last part of the name is a symbolic link.
    if (errno == ELOOP) CannotCreate(FileName, "Der Name ist eine Verknüpfung.");
    CannotCreate(FileName, std::strerror(errno));
  }
  struct stat info {};
  // The checks use the open descriptor, not the name, so the file examined is the one written. A
  // link count other than 1 means that the file is also reachable under another name. Truncation
  // waits until these checks have passed, which is why open is not given O_TRUNC.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() || info.st_nlink != 1) {
    close(fd);
    CannotCreate(FileName, "Die Datei gehört nicht diesem Benutzer.");
  }
  try {
    // The mode given to open counts only for a new file. An existing one with 0644 has 044 left
    // under the mask 077 and is narrowed to 0600.
    if ((info.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) CannotCreate(FileName, std::strerror(errno));
    if (ftruncate(fd, 0) != 0) CannotCreate(FileName, std::strerror(errno));
    WriteAll(fd, bytes, FileName);
  } catch (...) {
    close(fd);
    throw;
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (close(fd) != 0) CannotCreate(FileName, std::strerror(errno));
}

void TKRXLogFile::SaveQuiet() {
  try {
    Save();
  } catch (...) {
  }
}

void TKRXLogFile::ShowLog() {
  if (!FActive) return;
  KRXUserInterface().ShowLog(Lines);
}

void TKRXLogFile::WriteHeader() {
  try {
    TKRXWindows* system = KRXWindows();
    TKRXApplication* application = KRXApplication();
    // Takes a pointer so that a missing system or application object yields an empty value behind
    // the label instead of being dereferenced.
    auto value = [](const std::string* text) { return text ? *text : std::string(); };
    const std::string now = KRXDateTimeText();
    AddLine(kKrxLogHeader, "FEHLERPROTOKOLL : " + (application ? application->Title : std::string()) + " um " + now);
    AddLine(kKrxLogHeader, "");
    AddLine(kKrxLogHeader, "Prozess    : " + value(application ? &application->ExeName : nullptr));
    AddLine(kKrxLogHeader, "Version    : " + value(application ? &application->Version : nullptr));
    AddLine(kKrxLogHeader, "User       : " + value(system ? &system->UserName : nullptr));
    AddLine(kKrxLogHeader, "Computer   : " + value(system ? &system->ComputerName : nullptr));
    AddLine(kKrxLogHeader, "System     : " + value(system ? &system->OSVersion : nullptr));
    AddLine(kKrxLogHeader,
            "Bildschirm : " + (system && !system->DisplayModes.empty() ? system->DisplayModes[0] : std::string()));
    AddLine(kKrxLogHeader, "IP-Adresse : " + value(system ? &system->IPAddress : nullptr));
    AddLine(kKrxLogHeader, "");
    AddLine(kKrxLogHeader, "Speicher");
    AddLine(kKrxLogHeader, "--------");
    AddLine(kKrxLogHeader, "Physikalisch gesamt    : " + value(system ? &system->TotalPhys : nullptr));
    AddLine(kKrxLogHeader, "Physikalisch verfügbar : " + value(system ? &system->AvailPhys : nullptr));
    AddLine(kKrxLogHeader, "PageFile gesamt        : " + value(system ? &system->TotalPageFile : nullptr));
    AddLine(kKrxLogHeader, "PageFile verfügbar     : " + value(system ? &system->AvailPageFile : nullptr));
    AddLine(kKrxLogHeader, "Virtuell gesamt        : " + value(system ? &system->TotalVirtual : nullptr));
    AddLine(kKrxLogHeader, "Virtuell verfügbar     : " + value(system ? &system->AvailVirtual : nullptr));
    AddLine(kKrxLogHeader, "Verwendet              : " + value(system ? &system->MemoryLoad : nullptr));
    AddLine(kKrxLogHeader, "");
    AddLine(kKrxLogHeader, "Verzeichnisse");
    AddLine(kKrxLogHeader, "-------------");
    AddLine(kKrxLogHeader, "Windows : " + value(system ? &system->WindowsDir : nullptr));
    AddLine(kKrxLogHeader, "System  : " + value(system ? &system->SystemDir : nullptr));
    AddLine(kKrxLogHeader, "Temp    : " + value(system ? &system->TempDir : nullptr));
    AddLine(kKrxLogHeader, "");
    AddLine(kKrxLogHeader, "");
    AddLine(kKrxLogHeader, "");
    AddLine(kKrxLogHeader, "Fehlerbeschreibung");
    AddLine(kKrxLogHeader, "------------------");
  } catch (const std::exception& e) {
    // SetActive had already set the flag; taking it back leaves the log off, so later entries and
    // saves are ignored.
    FActive = false;
    KRXUserInterface().MessageBox(
        "Fehler beim Protokollstart " + FileName + "\r\nFehlerprotokollierung ist deaktiviert...\r\n\r\n" + e.what(),
        KRXUserInterface().ApplicationTitle(), TKRXMessageIcon::None);
  }
}

}  // namespace vindral
