#pragma once
// TPictureList: the pictures of one folder with their records, filled from
// the folder and its cache file, and the cache written back. Thumbnails that
// the cache cannot give are made on worker threads; their results wait until
// the owner's thread takes them, so records change in one thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/browse/PicData.h"

namespace vindral {

struct TPictureLoadOptions {
  // Worker threads for thumbnails; 0: as many as the machine has cores.
  int Threads = 0;
  bool ReducedJPEG = true;
};

class TPictureList {
 public:
  TPictureList();
  ~TPictureList();
  TPictureList(const TPictureList&) = delete;
  TPictureList& operator=(const TPictureList&) = delete;

  const std::string& Folder() const { return FFolder; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TPicData* Item(int Index) { return Index >= 0 && Index < Count() ? FItems[Index].get() : nullptr; }
  // The cache must be written at the next save point.
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }

  // Lists the pictures of Folder (name order; files the readers do not know
  // or whose content and extension disagree are left out), restores every
  // picture the cache knows, and starts the workers on the rest. A load that
  // still runs is cancelled first. OnReady runs on a worker thread whenever
  // results wait for TakeResults.
  void BeginLoad(const std::string& Folder, const TPictureLoadOptions& Options, std::function<void()> OnReady);
  // Puts (at most Most of) the waiting results into their records; the
  // indices of those done.
  std::vector<int> TakeResults(size_t Most = SIZE_MAX);
  // Whether results wait for TakeResults.
  bool ResultsWaiting() const;
  // True while thumbnails are still being made.
  bool Loading() const;
  // Stops the workers; pictures not reached keep their records as the cache
  // gave them (or empty ones).
  void Cancel();
  // BeginLoad and every result taken, in the calling thread.
  void LoadFolder(const std::string& Folder, const TPictureLoadOptions& Options = {});
  // Whether the record's thumbnail came from the cache or was made.
  bool Done(int Index) const;

  // Writes the cache of Folder when there are pictures, the list is
  // modified and Folder is not "". A failed write keeps the modified flag,
  // so the next save point tries again. True when written.
  bool SaveCache(const std::string& Folder);
  // Removes a picture from the list (a file moved or erased).
  void Delete(int Index);
  void Clear();

 private:
  struct TJobs;
  std::string FFolder;
  std::vector<std::unique_ptr<TPicData>> FItems;
  std::vector<bool> FDone;
  // The stored JPEG of each thumbnail read from the cache.
  std::vector<std::string> FPict;
  bool FModified = false;
  std::unique_ptr<TJobs> FJobs;
};

}  // namespace vindral
