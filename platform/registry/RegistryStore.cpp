#include "RegistryStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
  if (const char* explicitPath = std::getenv("VINDRAL_REGISTRY"); explicitPath && *explicitPath) return explicitPath;
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    config = std::string(home) + "/.config";
  } else if (const passwd* user = getpwuid(geteuid()); user && user->pw_dir && *user->pw_dir) {
    config = std::string(user->pw_dir) + "/.config";
  } else {
    // Never a shared folder such as /tmp: the current folder at worst.
    config = ".config";
  }
  return config + "/tarnwick/registry.reg";
}

// Holds an exclusive lock on "<store>.lock" for one transaction.
class FileLock {
 public:
  explicit FileLock(const std::string& storePath) {
    std::error_code ignored;
    std::filesystem::path parent = std::filesystem::path(storePath).parent_path();
    if (!parent.empty() && !std::filesystem::exists(parent, ignored)) {
      std::filesystem::create_directories(parent, ignored);
      std::filesystem::permissions(parent, std::filesystem::perms::owner_all, ignored);
    }
    fd_ = open((storePath + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      int rc;
      do rc = flock(fd_, LOCK_EX);
      while (rc != 0 && errno == EINTR);
      if (rc != 0) {
        close(fd_);
        fd_ = -1;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) {
      flock(fd_, LOCK_UN);
      close(fd_);
    }
  }
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

bool IsRegistryRoot(HKEY root) { return root >= HKEY_CLASSES_ROOT && root <= HKEY_DYN_DATA; }

RegistryStore& RegistryStore::Instance() {
  static RegistryStore store;
  return store;
}

std::string RegistryStore::FilePath() {
  std::lock_guard lock(mutex_);
  Refresh();
  return path_;
}

RegistryStore::FileStamp RegistryStore::Stamp() const {
  FileStamp stamp;
  struct stat st {};
  if (stat(path_.c_str(), &st) == 0) {
    stamp.Exists = true;
    stamp.Device = st.st_dev;
    stamp.Inode = st.st_ino;
    stamp.Size = static_cast<unsigned long long>(st.st_size);
    stamp.ModifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  }
  return stamp;
}

void RegistryStore::Refresh() {
  std::string path = ResolveStorePath();
  if (path != path_) {
    // Another store file (tests switch it per test): start afresh.
    path_ = path;
    loadedOnce_ = false;
  }
  FileStamp now = Stamp();
  if (loadedOnce_ && now == stamp_) return;
  stamp_ = now;
  loadedOnce_ = true;
  Load();
}

void RegistryStore::Load() {
  roots_.clear();
  readable_ = true;
  if (!stamp_.Exists) return;
  std::ifstream file(path_, std::ios::binary);
  if (!file) {
    // Unreadable: never replace what we could not read.
    readable_ = false;
    return;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::string content = text.str();
  auto problems = ParseRegedit4(content, roots_);
  if (!problems.empty())
    KeepDamagedCopy("Zeile " + std::to_string(problems.front().Line) + ": " + problems.front().Text);
}

void RegistryStore::KeepDamagedCopy(const std::string& problem) {
  std::string copy = path_ + ".damaged";
  std::error_code error;
  if (std::filesystem::exists(copy, error)) {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    copy = path_ + ".damaged-" + stamp;
  }
  bool alreadyReported = false;
  for (const auto& reported : reportedDamage_) alreadyReported |= reported == path_;
  if (!alreadyReported || !std::filesystem::exists(path_ + ".damaged", error)) {
    std::filesystem::copy_file(path_, copy, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
      // Without a copy the damaged file must stay as it is.
      readable_ = false;
    }
  }
  if (alreadyReported) return;
  reportedDamage_.push_back(path_);
  std::string message = "Die Einstellungsdatei \"" + path_ + "\" ist beschädigt (" + problem +
                        "). Eine Kopie wurde als \"" + copy + "\" gesichert.";
  if (OnDamaged)
    OnDamaged(message);
  else
    std::cerr << message << std::endl;
}

bool RegistryStore::WriteFile(const std::map<HKEY, RegistryKey>& roots) {
  std::string text = std::string(kRegedit4Header) + "\n\n";
  for (const auto& [root, key] : roots) {
    std::string rootName = RootKeyName(root);
    if (rootName.empty()) continue;
    if (!key.Values.empty()) {
      text += "[" + rootName + "]\n";
      for (const auto& value : key.Values) text += FormatRegedit4Value(value) + "\n";
      text += "\n";
    }
    for (const auto& sub : key.SubKeys) AppendRegedit4Key(text, rootName + "\\" + sub->Name, *sub, true);
  }

  std::string temp = path_ + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  fchmod(fd, 0600);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  // The data reach the disk before the name does, so a crash leaves either
  // the old store or the new one, never an empty file.
  bool ok = done == text.size() && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(temp.c_str(), path_.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

bool RegistryStore::Transaction(const std::function<bool(std::map<HKEY, RegistryKey>&)>& change) {
  std::lock_guard lock(mutex_);
  path_ = ResolveStorePath();
  FileLock fileLock(path_);
  if (!fileLock.Held()) return false;
  loadedOnce_ = loadedOnce_ && Stamp() == stamp_;
  Refresh();
  if (!readable_) return false;
  std::map<HKEY, RegistryKey> copy = roots_;
  if (!change(copy)) return false;
  if (!WriteFile(copy)) return false;
  roots_ = std::move(copy);
  stamp_ = Stamp();
  return true;
}

RegistryKey* RegistryStore::FindKey(HKEY root, const std::string& path) {
  if (!IsRegistryRoot(root)) return nullptr;
  Refresh();
  return roots_[root].Find(path);
}

bool RegistryStore::CreateKey(HKEY root, const std::string& path) {
  if (!IsRegistryRoot(root)) return false;
  {
    std::lock_guard lock(mutex_);
    if (FindKey(root, path)) return true;
  }
  return Transaction([&](std::map<HKEY, RegistryKey>& roots) {
    roots[root].Create(path);
    return true;
  });
}

bool RegistryStore::KeyExists(HKEY root, const std::string& path) {
  std::lock_guard lock(mutex_);
  return FindKey(root, path) != nullptr;
}

bool RegistryStore::DeleteKey(HKEY root, const std::string& path) {
  auto levels = SplitRegistryPath(path);
  if (!IsRegistryRoot(root) || levels.empty()) return false;
  return Transaction([&](std::map<HKEY, RegistryKey>& roots) {
    RegistryKey* parent = &roots[root];
    for (size_t i = 0; i + 1 < levels.size() && parent; ++i) parent = parent->FindSubKey(levels[i]);
    RegistryKey* key = parent ? parent->FindSubKey(levels.back()) : nullptr;
    if (!key || !key->SubKeys.empty()) return false;
    return parent->RemoveSubKey(levels.back());
  });
}

std::optional<std::vector<std::string>> RegistryStore::SubKeyNames(HKEY root, const std::string& path) {
  std::lock_guard lock(mutex_);
  RegistryKey* key = FindKey(root, path);
  if (!key) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& sub : key->SubKeys) names.push_back(sub->Name);
  return names;
}

std::optional<RegValue> RegistryStore::GetValue(HKEY root, const std::string& path, const std::string& name) {
  std::lock_guard lock(mutex_);
  RegistryKey* key = FindKey(root, path);
  if (!key) return std::nullopt;
  const RegValue* value = key->FindValue(name);
  if (!value) return std::nullopt;
  return *value;
}

std::optional<std::vector<RegValue>> RegistryStore::Values(HKEY root, const std::string& path) {
  std::lock_guard lock(mutex_);
  RegistryKey* key = FindKey(root, path);
  if (!key) return std::nullopt;
  return key->Values;
}

bool RegistryStore::SetValue(HKEY root, const std::string& path, const std::string& name, uint32_t type,
                             const std::vector<uint8_t>& data) {
  if (!IsRegistryRoot(root)) return false;
  return Transaction([&](std::map<HKEY, RegistryKey>& roots) {
    RegistryKey* key = roots[root].Find(path);
    if (!key) return false;
    key->SetValue(RegValue{name, type, data});
    return true;
  });
}

bool RegistryStore::DeleteValue(HKEY root, const std::string& path, const std::string& name) {
  if (!IsRegistryRoot(root)) return false;
  return Transaction([&](std::map<HKEY, RegistryKey>& roots) {
    RegistryKey* key = roots[root].Find(path);
    return key && key->RemoveValue(name);
  });
}

std::optional<RegistryKey> RegistryStore::Snapshot(HKEY root, const std::string& path) {
  std::lock_guard lock(mutex_);
  RegistryKey* key = FindKey(root, path);
  if (!key) return std::nullopt;
  return *key;
}

}  // namespace vindral
