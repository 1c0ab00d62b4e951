#pragma once
// The folder cache file "VinBrwse.vbf": an OLE compound file with the
// streams "Version" (int32 1), "Files" (the picture names, CR LF lines),
// "Index" (one int32 per name: the storage holding that picture) and one
// storage per picture, named by a decimal number, holding "Data" (KEY=value
// lines, CR LF) and "Pict" (a small JPEG). Texts are Windows-1252 in the
// file and UTF-8 here.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vindral {

inline constexpr const char* kBrowseCacheName = "VinBrwse.vbf";
inline constexpr int32_t kBrowseCacheVersion = 1;
// Larger files are no cache of ours and are never read into memory.
inline constexpr int64_t kBrowseCacheMaxSize = 512ll << 20;

using TCacheLines = std::vector<std::pair<std::string, std::string>>;

// One picture to be written.
struct TCacheRecord {
  std::string FileName;
  TCacheLines Data;
  std::string Pict;  // JPEG bytes; empty: the stream is written empty
};

// Reads one cache file; the file is read whole into memory at Open and
// closed at once, so nothing holds it open during a folder's load.
class TBrowseCacheReader {
 public:
  TBrowseCacheReader();
  ~TBrowseCacheReader();
  TBrowseCacheReader(const TBrowseCacheReader&) = delete;
  TBrowseCacheReader& operator=(const TBrowseCacheReader&) = delete;

  // False when the file is missing, no compound file or too large. A link
  // is never followed.
  bool Open(const std::string& FileName);
  // The same over the bytes of a cache file.
  bool OpenBytes(std::string Bytes);
  // "Version" read and within 1..1.
  bool ValidVersion();
  // "Files" and the "Index" numbers that go with them; False (and both
  // empty) when either cannot be read.
  bool ReadIndex(std::vector<std::string>& Names, std::vector<int32_t>& Index);
  // The lines of storage Storage's "Data"; False when missing.
  bool ReadData(int32_t Storage, TCacheLines& Lines);
  // The bytes of storage Storage's "Pict"; False when missing.
  bool ReadPict(int32_t Storage, std::string& Bytes);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// Writes the cache file of Folder with Records in their order (storage i for
// record i). The file is written beside the old one under a fresh name and
// renamed over it, so a failed write leaves the old cache whole. False on
// any failure.
bool WriteBrowseCache(const std::string& Folder, const std::vector<TCacheRecord>& Records);

// "KEY=value" lines split at the first "=", CR LF or LF ended; lines
// without "=" are skipped.
TCacheLines ParseCacheLines(const std::string& Text);
// The value of the first line of Key (letter case ignored), or nullptr.
const std::string* CacheValue(const TCacheLines& Lines, const std::string& Key);

}  // namespace vindral
