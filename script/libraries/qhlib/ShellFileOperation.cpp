/*
 * Carries out shell-style copy, move, rename and delete requests with std::filesystem and a few
 * POSIX calls. ShFileOperation expands the names, checks that every source exists and only then
 * branches by operation; deletion with undo goes through MoveToTrash, one entry at a time. A move
 * tries a rename first and falls back to copying and removing across file systems. The helpers
 * report failure as false or an empty string, which ShFileOperation turns into a result code.
 */
#include "script/libraries/qhlib/ShellFileOperation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "foundation/files/FileFind.h"
#include "foundation/ports/DialogPort.h"

namespace vindral {

namespace fs = std::filesystem;

namespace {

// Error numbers of the operation (those the shell gives for the cases).
constexpr int kErrNoSource = 2, kErrBadTarget = 0x7C, kErrFailed = 0x402;

std::string TrashFolder() {
  const char* AData = std::getenv("XDG_DATA_HOME");
  if (AData && *AData) return std::string(AData) + "/Trash";
  const char* AHome = std::getenv("HOME");
  return std::string(AHome ? AHome : "") + "/.local/share/Trash";
}

// Path= of a trash record: an absolute path with its bytes percent-encoded
// outside the unreserved characters and "/".
std::string EncodedPath(const std::string& Path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string Out;
  // The bytes must be unsigned: a negative char would be invalid for isalnum and would give a
  // negative index into kHex. A space (0x20) becomes "%20", and "ä" in UTF-8 becomes "%C3%A4".
  for (unsigned char C : Path) {
    if (std::isalnum(C) || C == '/' || C == '-' || C == '_' || C == '.' || C == '~') {
      Out += char(C);
    } else {
      Out += '%';
      Out += kHex[C >> 4];
      Out += kHex[C & 15];
    }
  }
  return Out;
}

// Symbolic links are copied as links, not followed. No overwrite option is set, so a file already
// at the target makes the copy fail.
bool CopyTree(const fs::path& From, const fs::path& To) {
  std::error_code Ec;
  fs::copy(From, To, fs::copy_options::recursive | fs::copy_options::copy_symlinks, Ec);
  return !Ec;
}

// A path that does not exist counts as removed, because remove_all reports no error for it; a
// symbolic link is removed without touching what it points to.
bool RemoveTree(const fs::path& P) {
  std::error_code Ec;
  fs::remove_all(P, Ec);
  return !Ec;
}

// The sources a name stands for, wildcards expanded.
std::vector<std::string> Expand(const std::string& Name, bool AFilesOnly) {
  std::vector<std::string> Out;
  // A plain name passes unchecked, and AFilesOnly does not apply to it; only wildcard matches lose
  // their folders.
  if (!HasWildcards(Name)) {
    Out.push_back(Name);
    return Out;
  }
  for (const FoundEntry& E : FindEntries(Name))
    if (!(AFilesOnly && E.Folder)) Out.push_back(E.Path);
  return Out;
}

// "Kopie von NAME", "Kopie (2) von NAME", ... in Dir, the first that is free.
fs::path FreeName(const fs::path& Dir, const std::string& AName) {
  std::error_code Ec;
  for (int N = 1;; ++N) {
    const fs::path P = Dir / (N == 1 ? "Kopie von " + AName : "Kopie (" + std::to_string(N) + ") von " + AName);
    // symlink_status does not follow links, so a dangling link also counts as taken.
    if (!fs::exists(fs::symlink_status(P, Ec))) return P;
  }
}

bool Ask(const std::string& ATitle, const std::string& AText) {
  return DialogPort().Show(TDialogKind::Question, ATitle, AText);
}

}  // namespace

std::string MoveToTrash(const std::string& Path) {
  std::error_code Ec;
  const fs::path ASource = fs::absolute(Path, Ec).lexically_normal();
  if (Ec || !fs::exists(fs::symlink_status(ASource, Ec))) return "";
  const fs::path ATrash = TrashFolder();
  // Errors here are not looked at; a folder that could not be made shows up as a failing open
  // below.
  fs::create_directories(ATrash / "files", Ec);
  fs::create_directories(ATrash / "info", Ec);
  std::string ABase = ASource.filename().string();
  if (ABase.empty()) return "";
  // The record is made first and exclusively, which reserves the name.
  for (int N = 1; N < 10000; ++N) {
    // For "a.txt" the names tried are "a.txt", "a.txt.2", "a.txt.3" and so on.
    const std::string AName = N == 1 ? ABase : ABase + "." + std::to_string(N);
    const fs::path AInfo = ATrash / "info" / (AName + ".trashinfo");
    const fs::path AFile = ATrash / "files" / AName;
    // An entry in "files" without a record also blocks the name, since rename would replace a file
    // there.
    if (fs::exists(fs::symlink_status(AFile, Ec))) continue;
    const int Fd = ::open(AInfo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (Fd < 0) {
      // Only a name already taken is worth another number; other errors, such as a missing folder,
      // end the attempt.
      if (errno == EEXIST) continue;
      return "";
    }
    char ADate[32];
    const std::time_t T = std::time(nullptr);
    std::tm Tm{};
    localtime_r(&T, &Tm);
    std::strftime(ADate, sizeof ADate, "%Y-%m-%dT%H:%M:%S", &Tm);
    const std::string AText = "[Trash Info]\nPath=" + EncodedPath(ASource.string()) + "\nDeletionDate=" + ADate + "\n";
    const bool AWritten = ::write(Fd, AText.data(), AText.size()) == ssize_t(AText.size());
    ::close(Fd);
    bool AMoved = false;
    if (AWritten) {
      fs::rename(ASource, AFile, Ec);
      AMoved = !Ec;
      // Another file system: copy, then remove the original.
      if (!AMoved && Ec == std::errc::cross_device_link) AMoved = CopyTree(ASource, AFile) && RemoveTree(ASource);
    }
    // Without the entry the record would point to nothing, so it is removed and the name is free
    // again.
    if (!AMoved) {
      fs::remove(AInfo, Ec);
      return "";
    }
    return AInfo.string();
  }
  return "";
}

TShFileOpResult ShFileOperation(int32_t Operation, const std::vector<std::string>& Names, const std::string& Target,
                                const std::string& Title, int32_t Options) {
  TShFileOpResult R;
  const bool AConfirm = !(Options & FOF_NOCONFIRMATION);
  std::vector<std::string> ASources;
  for (const std::string& N : Names)
    for (const std::string& S : Expand(N, Options & FOF_FILESONLY)) ASources.push_back(S);
  std::error_code Ec;
  // All sources are checked before the first change, so one missing name leaves everything
  // untouched.
  for (const std::string& S : ASources)
    if (!fs::exists(fs::symlink_status(S, Ec))) {
      R.Code = kErrNoSource;
      return R;
    }
  if (ASources.empty()) {
    R.Code = kErrNoSource;
    return R;
  }

  if (Operation == FO_DELETE) {
    const bool AUndo = Options & FOF_ALLOWUNDO;
    if (AConfirm && !Ask(Title, AUndo ? "Sollen diese Elemente in den Papierkorb verschoben werden?"
                                      : "Sollen diese Elemente endgültig gelöscht werden?")) {
      R.Aborted = true;
      return R;
    }
    for (const std::string& S : ASources) {
      const bool AOk = AUndo ? !MoveToTrash(S).empty() : RemoveTree(S);
      if (!AOk && R.Code == 0) R.Code = kErrFailed;
    }
    return R;
  }

  if (Operation == FO_RENAME) {
    if (ASources.size() != 1 || Target.empty()) {
      R.Code = kErrBadTarget;
      return R;
    }
    fs::path ATo = Target;
    // A bare new name stays in the source's folder: "/a/b.txt" renamed to "c.txt" becomes
    // "/a/c.txt".
    if (!ATo.has_parent_path()) ATo = fs::path(ASources[0]).parent_path() / ATo;
    if (fs::exists(fs::symlink_status(ATo, Ec))) {
      R.Code = kErrBadTarget;
      return R;
    }
    fs::rename(ASources[0], ATo, Ec);
    if (Ec) R.Code = kErrFailed;
    return R;
  }

  if (Operation != FO_COPY && Operation != FO_MOVE) {
    R.Code = kErrFailed;
    return R;
  }
  if (Target.empty()) {
    R.Code = kErrBadTarget;
    return R;
  }
  // Several sources, or a target folder that exists, mean "into the folder".
  const bool AIntoFolder = ASources.size() > 1 || fs::is_directory(Target, Ec);
  if (AIntoFolder && !fs::is_directory(Target, Ec)) {
    if (!(Options & FOF_NOCONFIRMMKDIR) && AConfirm &&
        !Ask(Title, "Der Ordner \"" + Target + "\" existiert nicht. Soll er erstellt werden?")) {
      R.Aborted = true;
      return R;
    }
    fs::create_directories(Target, Ec);
    if (Ec) {
      R.Code = kErrBadTarget;
      return R;
    }
  }
  for (const std::string& S : ASources) {
    const fs::path ASource = S;
    fs::path ATo = AIntoFolder ? fs::path(Target) / ASource.filename() : fs::path(Target);
    if (fs::exists(fs::symlink_status(ATo, Ec))) {
      // Source and target are the same entry, as when copying into its own folder. Skipping it
      // here keeps the replacing branch from deleting the source itself.
      if (fs::equivalent(ASource, ATo, Ec)) {
        if (!(Options & FOF_RENAMEONCOLLISION)) continue;
        ATo = FreeName(ATo.parent_path(), ASource.filename().string());
      } else if (Options & FOF_RENAMEONCOLLISION) {
        ATo = FreeName(ATo.parent_path(), ASource.filename().string());
      } else if (AConfirm && !Ask(Title, "Soll \"" + ATo.string() + "\" ersetzt werden?")) {
        // A file the user keeps is a part of the operation left undone.
        R.Aborted = true;
        continue;
      } else {
        // The old entry goes first because CopyTree fails on an existing file and would merge into
        // an existing folder.
        RemoveTree(ATo);
      }
    }
    bool AOk;
    if (Operation == FO_MOVE) {
      fs::rename(ASource, ATo, Ec);
      // The original is removed only after a complete copy, as && stops at the first failure.
      AOk = !Ec || (Ec == std::errc::cross_device_link && CopyTree(ASource, ATo) && RemoveTree(ASource));
    } else {
      AOk = CopyTree(ASource, ATo);
    }
    if (!AOk && R.Code == 0) R.Code = kErrFailed;
  }
  return R;
}

}  // namespace vindral
