/*
 * Keeps a parsed copy of the settings file in FRoots and carries each change back to disk. Readers
 * take FMutex, let Refresh reload the file when its stamp differs, and return copies of what they
 * find. Writers go through Transaction: take the file lock, refresh, change a copy, write it to a
 * temporary file, rename that over the store and only then adopt the copy. Batch does the locking
 * and writing once around many such changes. FReadable blocks writing when the file could not be
 * read or backed up.
 */
#include "RegistryStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Regedit4Text.h"

namespace vindral {

std::function<void(const std::string&)> RegistryStore::OnDamaged;

namespace {

std::string ResolveStorePath() {
  if (const char* ExplicitPath = std::getenv("VINDRAL_REGISTRY"); ExplicitPath && *ExplicitPath) return ExplicitPath;
  std::string Config;
  if (const char* Xdg = std::getenv("XDG_CONFIG_HOME"); Xdg && *Xdg) {
    Config = Xdg;
  } else if (const char* Home = std::getenv("HOME"); Home && *Home) {
    Config = std::string(Home) + "/.config";
  } else if (const passwd* User = getpwuid(geteuid()); User && User->pw_dir && *User->pw_dir) {
    Config = std::string(User->pw_dir) + "/.config";
  } else {
    // Never a shared folder such as /tmp: the current folder at worst.
    Config = ".config";
  }
  return Config + "/tarnwick/registry.reg";
}

// Holds an exclusive lock on "<store>.lock" for one transaction.
class FileLock {
 public:
  explicit FileLock(const std::string& StorePath) {
    std::error_code Ignored;
    std::filesystem::path Parent = std::filesystem::path(StorePath).parent_path();
    if (!Parent.empty() && !std::filesystem::exists(Parent, Ignored)) {
      std::filesystem::create_directories(Parent, Ignored);
      std::filesystem::permissions(Parent, std::filesystem::perms::owner_all, Ignored);
    }
    // The lock sits on a file of its own, because WriteFile replaces the store by a rename and a
    // lock on the store would stay with the old file. O_CLOEXEC keeps started programs from
    // inheriting the descriptor, and with it the lock.
    FFd = open((StorePath + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (FFd >= 0) {
      int Rc;
      do Rc = flock(FFd, LOCK_EX);
      while (Rc != 0 && errno == EINTR);
      if (Rc != 0) {
        close(FFd);
        FFd = -1;
      }
    }
  }
  ~FileLock() {
    if (FFd >= 0) {
      flock(FFd, LOCK_UN);
      close(FFd);
    }
  }
  bool Held() const { return FFd >= 0; }

 private:
  int FFd = -1;
};

// Removes the temporary files "<store>.XXXXXX" that writers killed in the
// middle of a write left behind. Writers make them only while they hold the
// store's lock, so while the caller holds it no living writer owns one.
void RemoveStaleTemporaries(const std::string& StorePath) {
  const std::filesystem::path AStore(StorePath);
  // For "registry.reg" the prefix has 13 characters, so only names of 19 can match:
  // "registry.reg.lock" has 17 and "registry.reg.damaged" 20, and both stay.
  const std::string APrefix = AStore.filename().string() + ".";
  std::error_code Error;
  const std::filesystem::path AFolder = AStore.has_parent_path() ? AStore.parent_path() : ".";
  for (std::filesystem::directory_iterator It(AFolder, Error), End; !Error && It != End; It.increment(Error)) {
    const std::string AName = It->path().filename().string();
    // mkstemp fills in exactly six letters or digits.
    if (AName.size() != APrefix.size() + 6 || AName.compare(0, APrefix.size(), APrefix) != 0) continue;
    if (!std::all_of(AName.begin() + long(APrefix.size()), AName.end(),
                     [](char C) { return std::isalnum(static_cast<unsigned char>(C)) != 0; }))
      continue;
    struct stat St {};
    if (lstat(It->path().c_str(), &St) != 0 || !S_ISREG(St.st_mode) || St.st_uid != geteuid()) continue;
    unlink(It->path().c_str());
  }
}

}  // namespace

// Relies on the root handles being consecutive, 0x80000000 to 0x80000006; the 0 that
// RootKeyFromName gives for an unknown name fails here.
bool IsRegistryRoot(HKEY Root) {
  return Root >= HKEY_CLASSES_ROOT && Root <= HKEY_DYN_DATA;
}

RegistryStore& RegistryStore::Instance() {
  static RegistryStore Store;
  return Store;
}

std::string RegistryStore::FilePath() {
  std::lock_guard Lock(FMutex);
  Refresh();
  return FPath;
}

RegistryStore::FileStamp RegistryStore::Stamp() const {
  FileStamp Stamp;
  struct stat St {};
  if (stat(FPath.c_str(), &St) == 0) {
    Stamp.Exists = true;
    Stamp.Device = St.st_dev;
    Stamp.Inode = St.st_ino;
    Stamp.Size = static_cast<unsigned long long>(St.st_size);
    Stamp.ModifiedNs = static_cast<long long>(St.st_mtim.tv_sec) * 1000000000LL + St.st_mtim.tv_nsec;
  }
  return Stamp;
}

void RegistryStore::Refresh() {
  // A batch holds the file lock, so the file cannot have changed; reloading
  // would drop what the batch has collected.
  if (FInBatch) return;
  std::string Path = ResolveStorePath();
  if (Path != FPath) {
    // Another store file (tests switch it per test): start afresh.
    FPath = Path;
    FLoadedOnce = false;
  }
  // The stamp is taken before the file is read. If another program replaces the file in between,
  // the stored stamp is the older one and the next Refresh loads again.
  FileStamp Now = Stamp();
  if (FLoadedOnce && Now == FStamp) return;
  FStamp = Now;
  FLoadedOnce = true;
  Load();
}

// A missing file is an empty store that may be written. When lines are bad, what could be parsed
// stays in FRoots and the store remains writable as long as KeepDamagedCopy does not fail.
void RegistryStore::Load() {
  FRoots.clear();
  FReadable = true;
  if (!FStamp.Exists) return;
  std::ifstream File(FPath, std::ios::binary);
  if (!File) {
    // Unreadable: never replace what we could not read.
    FReadable = false;
    return;
  }
  std::ostringstream Text;
  Text << File.rdbuf();
  std::string Content = Text.str();
  auto Problems = ParseRegedit4(Content, FRoots);
  if (!Problems.empty())
    KeepDamagedCopy("Zeile " + std::to_string(Problems.front().Line) + ": " + Problems.front().Text);
}

void RegistryStore::KeepDamagedCopy(const std::string& Problem) {
  std::string Copy = FPath + ".damaged";
  std::error_code Error;
  if (std::filesystem::exists(Copy, Error)) {
    char Stamp[32];
    std::time_t Now = std::time(nullptr);
    std::strftime(Stamp, sizeof Stamp, "%Y%m%d-%H%M%S", std::localtime(&Now));
    Copy = FPath + ".damaged-" + Stamp;
  }
  bool AlreadyReported = false;
  for (const auto& Reported : FReportedDamage) AlreadyReported |= Reported == FPath;
  if (!AlreadyReported || !std::filesystem::exists(FPath + ".damaged", Error)) {
    std::filesystem::copy_file(FPath, Copy, std::filesystem::copy_options::overwrite_existing, Error);
    if (Error) {
      // Without a copy the damaged file must stay as it is.
      FReadable = false;
    }
  }
  if (AlreadyReported) return;
  FReportedDamage.push_back(FPath);
  std::string Message = "Die Einstellungsdatei \"" + FPath + "\" ist beschädigt (" + Problem +
                        "). Eine Kopie wurde als \"" + Copy + "\" gesichert.";
  if (OnDamaged)
    OnDamaged(Message);
  else
    std::cerr << Message << std::endl;
}

bool RegistryStore::WriteFile(const std::map<HKEY, RegistryKey>& Roots) {
  std::string Text = std::string(kRegedit4Header) + "\n\n";
  for (const auto& [Root, Key] : Roots) {
    std::string RootName = RootKeyName(Root);
    if (RootName.empty()) continue;
    if (!Key.Values.empty()) {
      Text += "[" + RootName + "]\n";
      for (const auto& Value : Key.Values) Text += FormatRegedit4Value(Value) + "\n";
      Text += "\n";
    }
    for (const auto& Sub : Key.SubKeys) AppendRegedit4Key(Text, RootName + "\\" + Sub->Name, *Sub, true);
  }

  // mkstemp replaces the X's in place. The temporary file lies in the store's own folder so that
  // the rename stays within one file system, where it is atomic.
  std::string Temp = FPath + ".XXXXXX";
  int Fd = mkstemp(Temp.data());
  if (Fd < 0) return false;
  fchmod(Fd, 0600);
  size_t Done = 0;
  // write may take fewer bytes than asked, so the loop goes on from Done; an error or a zero
  // result leaves Done short, which makes Ok false.
  while (Done < Text.size()) {
    ssize_t N = write(Fd, Text.data() + Done, Text.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += size_t(N);
  }
  // The data reach the disk before the name does, so a crash leaves either
  // the old store or the new one, never an empty file.
  bool Ok = Done == Text.size() && fsync(Fd) == 0;
  // close stands first so that it runs even when the write has failed.
  Ok = (close(Fd) == 0) && Ok;
  if (Ok) Ok = rename(Temp.c_str(), FPath.c_str()) == 0;
  if (!Ok) unlink(Temp.c_str());
  return Ok;
}

bool RegistryStore::Transaction(const std::function<bool(std::map<HKEY, RegistryKey>&)>& Change) {
  std::lock_guard Lock(FMutex);
  // Inside a batch the change only reaches memory. It still works on a copy, so a Change that
  // returns False or throws leaves the earlier changes of the batch intact.
  if (FInBatch) {
    std::map<HKEY, RegistryKey> Copy = FRoots;
    if (!Change(Copy)) return false;
    FRoots = std::move(Copy);
    FBatchChanged = true;
    return true;
  }
  FPath = ResolveStorePath();
  FileLock AFileLock(FPath);
  if (!AFileLock.Held()) return false;
  RemoveStaleTemporaries(FPath);
  // This check has to follow the locking: another program may have replaced the file while flock
  // waited, and changing an old copy would undo its writes.
  FLoadedOnce = FLoadedOnce && Stamp() == FStamp;
  Refresh();
  if (!FReadable) return false;
  std::map<HKEY, RegistryKey> Copy = FRoots;
  if (!Change(Copy)) return false;
  if (!WriteFile(Copy)) return false;
  // Memory follows only after the file is written, so a failed write leaves FRoots as it was; the
  // new stamp keeps our own write from causing a reload.
  FRoots = std::move(Copy);
  FStamp = Stamp();
  return true;
}

bool RegistryStore::Batch(const std::function<void()>& Changes) {
  std::lock_guard Lock(FMutex);
  // The outer batch does the writing, so True here says nothing yet about the file.
  if (FInBatch) {
    Changes();
    return true;
  }
  FPath = ResolveStorePath();
  FileLock AFileLock(FPath);
  if (!AFileLock.Held()) {
    Changes();
    return false;
  }
  RemoveStaleTemporaries(FPath);
  FLoadedOnce = FLoadedOnce && Stamp() == FStamp;
  Refresh();
  if (!FReadable) {
    // Every change fails as it would alone: a damaged file is never replaced.
    Changes();
    return false;
  }
  // Kept so that Finish can bring memory back to what the file holds when the single write at the
  // end fails.
  std::map<HKEY, RegistryKey> Before = FRoots;
  FInBatch = true;
  FBatchChanged = false;
  const auto Finish = [&]() {
    FInBatch = false;
    if (!FBatchChanged) return true;
    if (!WriteFile(FRoots)) {
      FRoots = std::move(Before);
      return false;
    }
    FStamp = Stamp();
    return true;
  };
  try {
    Changes();
  } catch (...) {
    Finish();
    throw;
  }
  return Finish();
}

// The caller holds FMutex and copies what it needs before letting go, as the pointer leads into
// FRoots and a reload destroys the tree. An empty path finds the root itself. Looking up may add
// an empty root entry, for which WriteFile writes nothing.
RegistryKey* RegistryStore::FindKey(HKEY Root, const std::string& Path) {
  if (!IsRegistryRoot(Root)) return nullptr;
  Refresh();
  return FRoots[Root].Find(Path);
}

// The first look avoids the file lock and a rewrite for keys that exist. Should another program
// create the key in between, Create simply finds it.
bool RegistryStore::CreateKey(HKEY Root, const std::string& Path) {
  if (!IsRegistryRoot(Root)) return false;
  {
    std::lock_guard Lock(FMutex);
    if (FindKey(Root, Path)) return true;
  }
  return Transaction([&](std::map<HKEY, RegistryKey>& Roots) {
    Roots[Root].Create(Path);
    return true;
  });
}

bool RegistryStore::KeyExists(HKEY Root, const std::string& Path) {
  std::lock_guard Lock(FMutex);
  return FindKey(Root, Path) != nullptr;
}

bool RegistryStore::DeleteKey(HKEY Root, const std::string& Path) {
  auto Levels = SplitRegistryPath(Path);
  if (!IsRegistryRoot(Root) || Levels.empty()) return false;
  {
    // A key the file does not hold needs no lock (programs delete old keys at every start).
    std::lock_guard Lock(FMutex);
    if (!FindKey(Root, Path)) return false;
  }
  return Transaction([&](std::map<HKEY, RegistryKey>& Roots) {
    RegistryKey* Parent = &Roots[Root];
    // For "a\b\c" the loop steps through a and b, and c is then looked up in b; with one level it
    // does not run and the root is the parent.
    for (size_t I = 0; I + 1 < Levels.size() && Parent; ++I) Parent = Parent->FindSubKey(Levels[I]);
    RegistryKey* Key = Parent ? Parent->FindSubKey(Levels.back()) : nullptr;
    if (!Key || !Key->SubKeys.empty()) return false;
    return Parent->RemoveSubKey(Levels.back());
  });
}

std::optional<std::vector<std::string>> RegistryStore::SubKeyNames(HKEY Root, const std::string& Path) {
  std::lock_guard Lock(FMutex);
  RegistryKey* Key = FindKey(Root, Path);
  if (!Key) return std::nullopt;
  std::vector<std::string> Names;
  for (const auto& Sub : Key->SubKeys) Names.push_back(Sub->Name);
  return Names;
}

std::optional<RegValue> RegistryStore::GetValue(HKEY Root, const std::string& Path, const std::string& Name) {
  std::lock_guard Lock(FMutex);
  RegistryKey* Key = FindKey(Root, Path);
  if (!Key) return std::nullopt;
  const RegValue* Value = Key->FindValue(Name);
  if (!Value) return std::nullopt;
  return *Value;
}

std::optional<std::vector<RegValue>> RegistryStore::Values(HKEY Root, const std::string& Path) {
  std::lock_guard Lock(FMutex);
  RegistryKey* Key = FindKey(Root, Path);
  if (!Key) return std::nullopt;
  return Key->Values;
}

bool RegistryStore::SetValue(HKEY Root, const std::string& Path, const std::string& Name, uint32_t Type,
                             const std::vector<uint8_t>& Data) {
  if (!IsRegistryRoot(Root)) return false;
  {
    // A value that the file holds already needs no rewrite (and no fsync):
    // programs write the same settings and registrations at every start.
    std::lock_guard Lock(FMutex);
    if (RegistryKey* Key = FindKey(Root, Path))
      if (const RegValue* Old = Key->FindValue(Name); Old && Old->Type == Type && Old->Data == Data) return true;
  }
  return Transaction([&](std::map<HKEY, RegistryKey>& Roots) {
    // Looked up again because the tree may have been reloaded since the check above and the key
    // may be gone.
    RegistryKey* Key = Roots[Root].Find(Path);
    if (!Key) return false;
    Key->SetValue(RegValue{Name, Type, Data});
    return true;
  });
}

bool RegistryStore::DeleteValue(HKEY Root, const std::string& Path, const std::string& Name) {
  if (!IsRegistryRoot(Root)) return false;
  // A missing key or value gives False, so Transaction leaves the file unwritten.
  return Transaction([&](std::map<HKEY, RegistryKey>& Roots) {
    RegistryKey* Key = Roots[Root].Find(Path);
    return Key && Key->RemoveValue(Name);
  });
}

std::optional<RegistryKey> RegistryStore::Snapshot(HKEY Root, const std::string& Path) {
  std::lock_guard Lock(FMutex);
  RegistryKey* Key = FindKey(Root, Path);
  if (!Key) return std::nullopt;
  // The copy constructor clones the subtree, so the result stays usable after the mutex is
  // released.
  return *Key;
}

}  // namespace vindral
