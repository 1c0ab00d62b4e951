// The cache reader over damaged files: what it refuses or reads must not
// cost memory that stays behind.

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer run time's own count (gcc installs no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "app/browse/BrowseCache.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using namespace vindral::testing;
namespace fs = std::filesystem;

namespace {

int64_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 M = mallinfo2();
  return static_cast<int64_t>(M.uordblks + M.hblkhd);
#endif
}

// Opens the bytes and reads everything the index names, as the picture
// list does.
std::vector<std::string> ReadAll(const std::string& Bytes) {
  TBrowseCacheReader R;
  std::vector<std::string> Names;
  std::vector<int32_t> Index;
  if (!R.OpenBytes(Bytes)) return Names;
  R.ValidVersion();
  if (!R.ReadIndex(Names, Index)) return Names;
  for (int32_t Storage : Index) {
    TCacheLines Lines;
    std::string Pict;
    R.ReadData(Storage, Lines);
    R.ReadPict(Storage, Pict);
  }
  return Names;
}

// A cache of ours whose root entry was given a right sibling: entry 1, which
// is also one of the root's own children.
std::string CacheWithRootSibling() {
  const fs::path Folder = TestFolder() / "cache";
  fs::create_directories(Folder);
  EXPECT_TRUE(WriteBrowseCache(Folder, {{"a.png", {{"DATE", "1"}}, "A"}, {"b.png", {{"DATE", "2"}}, "B"}}));
  std::string Bytes = ReadFileBytes(Folder / kBrowseCacheName);
  const auto Le32 = [&](size_t At) {
    uint32_t V = 0;
    std::memcpy(&V, Bytes.data() + At, 4);
    return V;
  };
  const size_t Sector = size_t(1) << (uint8_t(Bytes[0x1E]) | uint8_t(Bytes[0x1F]) << 8);
  const size_t Root = std::max<size_t>(512, Sector) + Le32(0x30) * Sector;
  EXPECT_EQ(Bytes[Root + 0x42], 5);  // the root storage
  const uint32_t One = 1;
  std::memcpy(Bytes.data() + Root + 0x48, &One, 4);
  return Bytes;
}

}  // namespace

TEST(BrowseCache, DamagedFilesLeaveNoMemoryBehind) {
  struct Case {
    std::string Name, Bytes;
    std::vector<std::string> Pictures;  // what the index still lists
  };
  std::vector<Case> Cases = {{"root with a sibling", CacheWithRootSibling(), {"a.png", "b.png"}}};
  // Files the fuzzer found (their root entries have siblings).
  const fs::path Corpus = TestSourceFolder().parent_path() / "fuzz" / "corpus" / "browsecache";
  for (const char* Name : {"root-siblings-1.vbf", "root-siblings-3.vbf"})
    Cases.push_back({Name, ReadFileBytes(Corpus / Name), {}});
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_FALSE(C.Bytes.empty());
    // The first read also makes the library's own first-use tables.
    EXPECT_EQ(ReadAll(C.Bytes), C.Pictures);
    const int64_t Before = HeapInUse();
    for (int I = 0; I < 200; ++I) ReadAll(C.Bytes);
    // A few hundred bytes a file were lost before: 200 opens lost tens of
    // kilobytes.
    EXPECT_LT(HeapInUse() - Before, 4096);
  }
}
