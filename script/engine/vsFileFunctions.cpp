// File functions: whole files as byte strings, files and folders, the
// current folder and the parts of file names. "/" separates folders and
// there are no drives.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/rtl/SysUtils.h"
#include "script/engine/vsBuiltins.h"
#include "script/engine/vsCells.h"

namespace vindral {

namespace {

namespace fs = std::filesystem;

// Makes a name absolute for the messages and resolves "." and ".." by text alone, without
// following links: in /home/a the name "b/../c" gives "/home/a/c". If that fails, the name comes
// back as given.
std::string FullPath(const std::string& AName) {
  std::error_code Ec;
  fs::path P = fs::absolute(AName, Ec);
  return Ec ? AName : P.lexically_normal().string();
}

// The text of an input/output error by the code the platform reports.
[[noreturn]] void InOutError(int AErrno) {
  // Several errno values fold into one code, which then selects the text.
  int ACode;
  switch (AErrno) {
    case ENOENT:
      ACode = 2;
      break;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
      ACode = 3;
      break;
    case EMFILE:
    case ENFILE:
      ACode = 4;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      ACode = 5;
      break;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      ACode = 112;  // the disk is full
      break;
    default:
      ACode = AErrno;
  }
  std::string AText;
  // Code 112 has no text of its own, so a full disk reads "E/A-Fehler 112".
  switch (ACode) {
    case 2:
      AText = "Datei nicht gefunden";
      break;
    case 3:
      AText = "Ungültiger Dateiname";
      break;
    case 4:
      AText = "Zu viele geöffnete Dateien";
      break;
    case 5:
      AText = "Dateizugriff verweigert";
      break;
    default:
      AText = Format("E/A-Fehler %d", ACode);
  }
  throw EHostError("EInOutError", AText);
}

// Takes errno as a value, since FullPath makes system calls of its own that could change it.
[[noreturn]] void CreateError(const std::string& APath, int AErrno) {
  throw EHostError("EFCreateError", Format("Datei \"%s\" kann nicht erstellt werden. %s", FullPath(APath).c_str(),
                                           SysErrorMessage(AErrno).c_str()));
}

[[noreturn]] void OpenError(const std::string& APath, int AErrno) {
  throw EHostError("EFOpenError", Format("Datei %s kann nicht geöffnet werden. %s", FullPath(APath).c_str(),
                                         SysErrorMessage(AErrno).c_str()));
}

// Writes all of the bytes or reports why not (errno).
bool WriteAll(int Fd, std::string_view AData) {
  // One write may take only part of the data: if 60 of 100 bytes go through, the next turn tries
  // the other 40. Empty data succeeds without a call.
  while (!AData.empty()) {
    const ssize_t N = ::write(Fd, AData.data(), AData.size());
    // A signal came before anything was written, so the same bytes are tried again.
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      // A write of 0 bytes sets no errno, but the callers read it after a false result.
      if (N == 0) errno = ENOSPC;
      return false;
    }
    AData.remove_prefix(size_t(N));
  }
  return true;
}

// Reads the mask from /proc, because umask() tells it only by setting a new one, which would
// change it for other threads too. The number is octal, and 022 stands in when the line cannot be
// found.
mode_t CurrentUmask() {
  std::ifstream AStatus("/proc/self/status");
  std::string ALine;
  while (std::getline(AStatus, ALine))
    if (ALine.rfind("Umask:", 0) == 0) return mode_t(std::stoul(ALine.substr(6), nullptr, 8));
  return 022;
}

// Truncates and writes the target itself.
void SaveInPlace(const std::string& AName, const std::string& ATarget, std::string_view AData) {
  const int Fd = ::open(ATarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (Fd < 0) CreateError(AName, errno);
  const bool AWritten = WriteAll(Fd, AData);
  // Kept before close, which may set errno itself.
  const int AWriteErrno = errno;
  const bool AClosed = ::close(Fd) == 0;
  if (!AWritten) InOutError(AWriteErrno);
  if (!AClosed) InOutError(errno);
}

}  // namespace

// An existing file is truncated and written in place, so that its other
// hard links see the new text and its owner, mode and extended attributes
// stay; should the write fail, the old content is written back. A new file
// goes to a temporary file beside it first, which then takes the name.

void SaveStringToFile(const std::string& AName, std::string_view AData) {
  std::string ATarget = AName;
  std::error_code Ec;
  // A link to an existing file is resolved first, so that the file behind it is written and the
  // link remains. Messages still show the name as given.
  if (fs::is_symlink(ATarget, Ec)) {
    fs::path AResolved = fs::weakly_canonical(ATarget, Ec);
    if (!Ec) ATarget = AResolved.string();
  }
  struct stat AOld {};
  const bool AExists = ::stat(ATarget.c_str(), &AOld) == 0;
  if (AExists && S_ISDIR(AOld.st_mode)) CreateError(AName, EISDIR);
  if (AExists && ::access(ATarget.c_str(), W_OK) != 0) CreateError(AName, errno);
  // A device or pipe has no old content to put back, so it is simply written.
  if (AExists && !S_ISREG(AOld.st_mode)) return SaveInPlace(AName, ATarget, AData);
  if (AExists) {
    // The old text has to be in memory before the open with O_TRUNC below empties the file. A file
    // that may be written but not read is saved all the same, only without a copy to fall back on.
    std::string AKept;
    bool AHaveKept = false;
    const int Rd = ::open(ATarget.c_str(), O_RDONLY | O_CLOEXEC);
    if (Rd >= 0) {
      AHaveKept = true;
      char Buf[65536];
      for (;;) {
        const ssize_t N = ::read(Rd, Buf, sizeof Buf);
        if (N < 0 && errno == EINTR) continue;
        // After a read error the copy is incomplete and must not be written back.
        if (N < 0) AHaveKept = false;
        if (N <= 0) break;
        AKept.append(Buf, size_t(N));
      }
      ::close(Rd);
    }
    const int Fd = ::open(ATarget.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (Fd < 0) CreateError(AName, errno);
    const bool AWritten = WriteAll(Fd, AData);
    // Kept now, since writing the old text back and closing may both change errno.
    const int AWriteErrno = errno;
    // Part of the new text may already be there, so the file is emptied and the position returned
    // to 0 before the old text goes in.
    if (!AWritten && AHaveKept) {
      // The old text took that room before, so it fits again.
      if (::ftruncate(Fd, 0) == 0 && ::lseek(Fd, 0, SEEK_SET) == 0) WriteAll(Fd, AKept);
    }
    const bool AClosed = ::close(Fd) == 0;
    if (!AWritten) InOutError(AWriteErrno);
    if (!AClosed) InOutError(errno);
    return;
  }
  fs::path ADir = fs::path(ATarget).parent_path();
  // A bare file name has no parent path and means the current folder. The temporary file must be
  // in the target's folder, as rename cannot cross file systems.
  if (ADir.empty()) ADir = ".";
  // For notes.txt this gives ".notes.txt.XXXXXX"; mkstemp replaces the six X in place, so ATemp
  // then holds the real name.
  std::string ATempName = ".";
  ATempName.append(fs::path(ATarget).filename().string());
  ATempName.append(".XXXXXX");
  std::string ATemp = (ADir / ATempName).string();
  const int Fd = ::mkstemp(ATemp.data());
  // mkstemp creates the file with mode 0600. The fchmod that follows gives it the mode of an
  // ordinary new file: with a mask of 022 that is 0666 & ~022 = 0644.
  if (Fd < 0) CreateError(AName, errno);
  ::fchmod(Fd, 0666 & ~CurrentUmask());
  const bool AWritten = WriteAll(Fd, AData);
  const int AWriteErrno = errno;
  const bool AClosed = ::close(Fd) == 0;
  if (!AWritten || !AClosed) {
    // A write error was saved before close and goes first; otherwise errno is still the one from
    // close.
    const int AErr = !AWritten ? AWriteErrno : errno;
    ::unlink(ATemp.c_str());
    InOutError(AErr);
  }
  // The name appears in one step, so nobody finds a half-written file under it.
  if (::rename(ATemp.c_str(), ATarget.c_str()) != 0) {
    const int AErr = errno;
    ::unlink(ATemp.c_str());
    CreateError(AName, AErr);
  }
}

// Returns the bytes unconverted. It reads until the end instead of trusting the reported size, so
// files under /proc, which report 0, come out whole.
std::string LoadStringFromFile(const std::string& AName) {
  const int Fd = ::open(AName.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) OpenError(AName, errno);
  // A folder opens for reading here, but is no file to load.
  struct stat AStat {};
  if (::fstat(Fd, &AStat) == 0 && S_ISDIR(AStat.st_mode)) {
    ::close(Fd);
    OpenError(AName, EISDIR);
  }
  std::string AData;
  char Buf[65536];
  for (;;) {
    const ssize_t N = ::read(Fd, Buf, sizeof Buf);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) {
      const int AErr = errno;
      ::close(Fd);
      InOutError(AErr);
    }
    if (N == 0) break;
    AData.append(Buf, size_t(N));
  }
  ::close(Fd);
  return AData;
}

namespace {

// Follows links: a link to a regular file counts, while folders, devices and dangling links do
// not.
bool IsFile(const std::string& AName) {
  struct stat S {};
  return ::stat(AName.c_str(), &S) == 0 && S_ISREG(S.st_mode);
}

// In these functions A holds the arguments in their registered order and R takes the result;
// procedures leave R alone.
void SaveStringToFileOp(Variant* A, Variant&) {
  const ScriptString AData = A[1].AsScriptString();
  SaveStringToFile(A[0].ToString(), AData.View());
}
void LoadStringFromFileOp(Variant* A, Variant& R) {
  R = AnsiValue(LoadStringFromFile(A[0].ToString()));
}
// The file must exist already: without O_CREAT a missing one raises EFOpenError. Empty data
// returns before the open and raises nothing.
void AppendStringToFileOp(Variant* A, Variant&) {
  const ScriptString AData = A[1].AsScriptString();
  if (AData.Empty()) return;
  const std::string AName = A[0].ToString();
  const int Fd = ::open(AName.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  if (Fd < 0) OpenError(AName, errno);
  const bool AWritten = WriteAll(Fd, AData.View());
  const int AErr = errno;
  // An error from close is reported only if the write went well; otherwise the write error saved
  // above is.
  if (::close(Fd) != 0 && AWritten) InOutError(errno);
  if (!AWritten) InOutError(AErr);
}
void FileExistsOp(Variant* A, Variant& R) {
  R = Variant(IsFile(A[0].ToString()));
}
// Only regular files and links to them are deleted, and of a link it is the link itself that goes.
void DeleteFileOp(Variant* A, Variant& R) {
  const std::string AName = A[0].ToString();
  R = Variant(IsFile(AName) && ::unlink(AName.c_str()) == 0);
}
void RenameFileOp(Variant* A, Variant& R) {
  // As on the platform the scripts come from, an existing target is kept.
  const std::string AOld = A[0].ToString(), ANew = A[1].ToString();
  // The kernel tests for the target and renames in one step, so no other process can create it in
  // between.
  if (::renameat2(AT_FDCWD, AOld.c_str(), AT_FDCWD, ANew.c_str(), RENAME_NOREPLACE) == 0) {
    R = Variant(true);
    return;
  }
  // File systems without the exclusive rename get the test before it.
  if (errno != EINVAL && errno != ENOSYS) {
    // Includes the case that the target exists; going on to the plain rename would replace it.
    R = Variant(false);
    return;
  }
  struct stat S {};
  // lstat does not follow links, so even a dangling link counts as an existing target.
  if (::lstat(ANew.c_str(), &S) == 0) {
    R = Variant(false);
    return;
  }
  R = Variant(::rename(AOld.c_str(), ANew.c_str()) == 0);
}
// Raises an error on failure, where SetCurrentDirOp returns false. The current folder belongs to
// the whole process, so the host's relative names change with it.
void ChDirOp(Variant* A, Variant&) {
  if (::chdir(A[0].ToString().c_str()) != 0) InOutError(errno);
}
// Parent folders are not created, and a folder that exists already gives false. The umask cuts the
// mode: 022 leaves 0755.
void CreateDirOp(Variant* A, Variant& R) {
  R = Variant(::mkdir(A[0].ToString().c_str(), 0777) == 0);
}
// Only an empty folder can be removed; otherwise the result is false.
void RemoveDirOp(Variant* A, Variant& R) {
  R = Variant(::rmdir(A[0].ToString().c_str()) == 0);
}
void GetCurrentDirOp(Variant*, Variant& R) {
  std::error_code Ec;
  std::string ADir = fs::current_path(Ec).string();
  while (ADir.size() > 1 && ADir.back() == '/') ADir.pop_back();
  R = Variant(ADir);
}
void SetCurrentDirOp(Variant* A, Variant& R) {
  R = Variant(::chdir(A[0].ToString().c_str()) == 0);
}
// Tries the name as it stands, then in each folder of the list, skipping empty entries: "a.txt"
// with "/x;;/y/" tries "/x/a.txt" and "/y/a.txt". The result is empty if none is a file.
void FileSearchOp(Variant* A, Variant& R) {
  const std::string AName = A[0].ToString(), AList = A[1].ToString();
  if (IsFile(AName)) {
    R = Variant(AName);
    return;
  }
  size_t I = 0;
  while (I <= AList.size()) {
    size_t E = AList.find(';', I);
    if (E == std::string::npos) E = AList.size();
    std::string ADir = AList.substr(I, E - I);
    if (!ADir.empty()) {
      const std::string ACandidate = ADir.back() == '/' ? ADir + AName : ADir + "/" + AName;
      if (IsFile(ACandidate)) {
        R = Variant(ACandidate);
        return;
      }
    }
    I = E + 1;
  }
  R = AnsiValue("");
}

// File name parts, on the script's bytes.
size_t LastSlash(std::string_view S) {
  return S.rfind('/');
}
void ExtractFileDriveOp(Variant*, Variant& R) {
  R = AnsiValue("");
}
// "/a/b" gives "/a", "/a" gives "/", "a//b" gives "a//" and a bare "b" gives "".
void ExtractFileDirOp(Variant* A, Variant& R) {
  const ScriptString S = A[0].AsScriptString();
  const size_t At = LastSlash(S.View());
  if (At == std::string_view::npos) {
    R = AnsiValue("");
    return;
  }
  // The root keeps its slash, and so does a doubled one.
  const size_t AKeep = (At == 0 || S[At - 1] == '/') ? At + 1 : At;
  R = AnsiValue(S.View().substr(0, AKeep));
}
void ExtractFileNameOp(Variant* A, Variant& R) {
  const ScriptString S = A[0].AsScriptString();
  const size_t At = LastSlash(S.View());
  R = AnsiValue(At == std::string_view::npos ? S.View() : S.View().substr(At + 1));
}
// Keeps the last slash, so this result followed by that of ExtractFileNameOp is the whole name
// again.
void ExtractFilePathOp(Variant* A, Variant& R) {
  const ScriptString S = A[0].AsScriptString();
  const size_t At = LastSlash(S.View());
  R = AnsiValue(At == std::string_view::npos ? std::string_view() : S.View().substr(0, At + 1));
}
// Where the extension starts, its dot included, or the length if there is none. A dot before the
// last slash belongs to a folder, so "a.b/c" gives 5; ".profile" gives 0 and is all extension.
size_t ExtAt(std::string_view S) {
  const size_t ADot = S.rfind('.');
  const size_t ASlash = LastSlash(S);
  if (ADot == std::string_view::npos || (ASlash != std::string_view::npos && ADot < ASlash)) return S.size();
  return ADot;
}
void ExtractFileExtOp(Variant* A, Variant& R) {
  const ScriptString S = A[0].AsScriptString();
  R = AnsiValue(S.View().substr(ExtAt(S.View())));
}
// The new extension has to bring its own dot: "a.txt" with ".bak" gives "a.bak", but with "bak" it
// gives "abak". A name without an extension gets it appended.
void ChangeFileExtOp(Variant* A, Variant& R) {
  const ScriptString S = A[0].AsScriptString(), AExt = A[1].AsScriptString();
  std::string AOut(S.View().substr(0, ExtAt(S.View())));
  AOut.append(AExt.View());
  R = AnsiValue(AOut);
}

}  // namespace

// Parameters are listed as pairs of name and type, in the order in which the functions read A; an
// empty result type marks a procedure. Fold is given only to functions that read nothing but their
// argument.
void RegisterFileFunctions() {
  using enum TBuiltinOptimize;
  RegisterBuiltin("SaveStringToFile", {"fileName", "String", "data", "String"}, "", SaveStringToFileOp);
  RegisterBuiltin("LoadStringFromFile", {"fileName", "String"}, "String", LoadStringFromFileOp);
  RegisterBuiltin("AppendStringToFile", {"fileName", "String", "data", "String"}, "", AppendStringToFileOp);
  RegisterBuiltin("FileExists", {"fileName", "String"}, "Boolean", FileExistsOp);
  RegisterBuiltin("DeleteFile", {"fileName", "String"}, "Boolean", DeleteFileOp);
  RegisterBuiltin("RenameFile", {"oldName", "String", "newName", "String"}, "Boolean", RenameFileOp);
  RegisterBuiltin("ChDir", {"s", "String"}, "", ChDirOp, Twin);
  RegisterBuiltin("CreateDir", {"dir", "String"}, "Boolean", CreateDirOp);
  RegisterBuiltin("RemoveDir", {"dir", "String"}, "Boolean", RemoveDirOp);
  RegisterBuiltin("GetCurrentDir", {}, "String", GetCurrentDirOp, Twin);
  RegisterBuiltin("SetCurrentDir", {"dir", "String"}, "Boolean", SetCurrentDirOp);
  RegisterBuiltin("FileSearch", {"name", "String", "dirList", "String"}, "String", FileSearchOp);
  RegisterBuiltin("ExtractFileDrive", {"fName", "String"}, "String", ExtractFileDriveOp, Fold);
  RegisterBuiltin("ExtractFileDir", {"fName", "String"}, "String", ExtractFileDirOp, Fold);
  RegisterBuiltin("ExtractFileName", {"fName", "String"}, "String", ExtractFileNameOp, Fold);
  RegisterBuiltin("ExtractFilePath", {"fName", "String"}, "String", ExtractFilePathOp, Fold);
  RegisterBuiltin("ExtractFileExt", {"fName", "String"}, "String", ExtractFileExtOp, Fold);
  RegisterBuiltin("ChangeFileExt", {"fName", "String", "ext", "String"}, "String", ChangeFileExtOp);
}

}  // namespace vindral
