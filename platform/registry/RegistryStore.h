#pragma once
// The registry of this system: one REGEDIT4 text file shared by all of its
// programs. Every change is a transaction under an exclusive file lock that
// re-reads the file, applies the change and replaces the file by an atomic
// rename, so two programs never lose each other's writes.
//
// The file is $VINDRAL_REGISTRY, else $XDG_CONFIG_HOME/tarnwick/registry.reg
// (~/.config/tarnwick/registry.reg). A file that cannot be read completely is
// reported once and copied beside itself before it is ever written again.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RegistryKey.h"
#include "RegistryTypes.h"

namespace vindral {

class RegistryStore {
 public:
  static RegistryStore& Instance();

  // Key operations. Paths are relative to the root, levels separated by "\".
  bool CreateKey(HKEY Root, const std::string& Path);  // parents too; True when it exists afterwards
  bool KeyExists(HKEY Root, const std::string& Path);
  // Deletes a key that has no subkeys, like the system's call; never a root.
  bool DeleteKey(HKEY Root, const std::string& Path);
  std::optional<std::vector<std::string>> SubKeyNames(HKEY Root, const std::string& Path);

  // Value operations. An empty name is the key's default value.
  std::optional<RegValue> GetValue(HKEY Root, const std::string& Path, const std::string& Name);
  std::optional<std::vector<RegValue>> Values(HKEY Root, const std::string& Path);
  // Writes into an existing key only; False (and nothing written) otherwise.
  bool SetValue(HKEY Root, const std::string& Path, const std::string& Name, uint32_t Type,
                const std::vector<uint8_t>& Data);
  bool DeleteValue(HKEY Root, const std::string& Path, const std::string& Name);

  // Runs Changes (calls of the operations above, on this thread) as one
  // transaction: the file is locked once, the changes collect in memory and
  // the file is written once at the end, also when Changes throws (then
  // what was done so far is kept, and the exception passes on). False when
  // the lock or the write fails; without the lock each change is tried on
  // its own. Batches inside a batch join it.
  bool Batch(const std::function<void()>& Changes);

  // A copy of a key with its whole tree, for exports.
  std::optional<RegistryKey> Snapshot(HKEY Root, const std::string& Path);

  // The file in use now.
  std::string FilePath();

  // Called once for each damaged file with a German message; the default
  // writes it to standard error. Programs with windows show it instead.
  static std::function<void(const std::string& Message)> OnDamaged;

 private:
  RegistryStore() = default;
  struct FileStamp {
    bool Exists = false;
    unsigned long long Device = 0, Inode = 0, Size = 0;
    long long ModifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
  };

  // Brings the in-memory copy up to the file; the caller holds FMutex.
  void Refresh();
  FileStamp Stamp() const;
  void Load();
  void KeepDamagedCopy(const std::string& Problem);
  // Runs change() on a fresh copy under the file lock and writes the result
  // when change() returns True. False when the lock or the write fails.
  bool Transaction(const std::function<bool(std::map<HKEY, RegistryKey>&)>& Change);
  bool WriteFile(const std::map<HKEY, RegistryKey>& Roots);
  RegistryKey* FindKey(HKEY Root, const std::string& Path);

  std::recursive_mutex FMutex;
  std::string FPath;
  FileStamp FStamp;
  bool FLoadedOnce = false;
  bool FReadable = true;
  std::map<HKEY, RegistryKey> FRoots;
  std::vector<std::string> FReportedDamage;
  bool FInBatch = false;
  bool FBatchChanged = false;
};

// Whether a root handle is one of the predefined roots.
bool IsRegistryRoot(HKEY Root);

}  // namespace vindral
