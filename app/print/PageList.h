#pragma once
// TPageList: the finished pages of one print document. A page is a
// TPageMetafile drawn in printer pixels; pages that leave the current position can move
// into a swap file once the pages kept in memory pass the swap level, and are
// read back when the preview or the printer asks for them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/print/PageMetafile.h"

namespace vindral {

class TPageList {
 public:
  TPageList() = default;
  TPageList(const TPageList&) = delete;
  TPageList& operator=(const TPageList&) = delete;
  // Frees the pages and removes the swap file this list created.
  ~TPageList();

  void SetSwap(bool Value) { FSwap = Value; }
  bool Swap() const { return FSwap; }
  // Megabytes kept in memory before pages go to the swap file, 0 .. 256.
  void SetSwapLevel(int MB);
  int SwapLevelKB() const { return FSwapLevelKB; }
  // Where the swap file is made: it is created next to this name with a
  // unique suffix, readable by its owner only. Ignored once the file is open.
  void SetSwapFile(const std::string& FileName);
  const std::string& SwapFileName() const { return FSwapFileName; }

  // Takes the page over, makes it current and returns its index. Raises
  // EPagePrinter when the swap file would pass the 2 GiB its offsets can
  // address; the page stays with the caller then.
  int Add(std::unique_ptr<TPageMetafile> Metafile);
  // The page, in memory, made current; nullptr outside the list or when its
  // bytes cannot be read back from the swap file.
  TPageMetafile* GetPage(int Index);
  int Count() const { return static_cast<int>(FPages.size()); }
  int CurrentIndex() const { return FCurrentIndex; }

  // The swap file actually created (empty while there is none) and its size.
  const std::string& SwapFilePath() const { return FSwapPath; }
  int64_t SwapFileSize() const;
  int InMemoryKB() const { return FInMemoryKB; }
  bool PageLoaded(int Index) const;

 private:
  struct TPageRecord {
    std::unique_ptr<TPageMetafile> Metafile;
    bool Loaded = true;
    int32_t Offset = 0;
    int32_t Size = 0;
    bool InSwapFile = false;
  };

  void SwapOutCurrent();
  bool OpenSwapFile();
  bool LoadPage(TPageRecord& Page);

  std::vector<TPageRecord> FPages;
  int FCurrentIndex = -1;
  bool FSwap = false;
  int FSwapLevelKB = 0;
  std::string FSwapFileName;
  std::string FSwapPath;
  int FSwapFd = -1;
  int FInMemoryKB = 0;
};

}  // namespace vindral
