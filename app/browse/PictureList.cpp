/*
 * Fills the list of one folder and writes its cache back. BeginLoad keeps the files whose format
 * is recognised, restores the pictures the cache still describes, and queues the others in a
 * TJobs. Its workers never write to a record: they append to Results, and TakeResults moves these
 * into the records on the thread that calls it. Every load begins with Cancel, so at most one
 * TJobs exists. FItems, FDone and FPict share one index per picture.
 */
#include "app/browse/PictureList.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "app/browse/BrowseCache.h"
#include "app/browse/CacheDate.h"
#include "app/browse/Thumbnails.h"
#include "foundation/files/FileLists.h"
#include "foundation/files/Paths.h"
#include "foundation/text/TextCase.h"
#include "imaging/io/FormatDetection.h"

namespace vindral {

namespace {

// Accepts an optional sign and decimal digits. An empty text, a lone sign, a space or a number too
// large gives false and leaves Value as it was.
bool ParseInt64(const std::string& S, int64_t& Value) {
  if (S.empty()) return false;
  size_t I = 0;
  bool Negative = false;
  if (S[0] == '-' || S[0] == '+') Negative = S[I++] == '-';
  if (I >= S.size()) return false;
  int64_t V = 0;
  for (; I < S.size(); ++I) {
    // The limit is tested before V grows, so the sum cannot overflow. At V = 922337203685477580 a
    // further 7 still fits, but an 8 is refused, as (INT64_MAX - 8) / 10 is 922337203685477579.
    // The lowest int64_t is refused too, because its digits are read as a positive number first.
    if (S[I] < '0' || S[I] > '9' || V > (INT64_MAX - (S[I] - '0')) / 10) return false;
    V = V * 10 + (S[I] - '0');
  }
  Value = Negative ? -V : V;
  return true;
}

// Reads 64 bits first, so that a number out of range is refused instead of cut: 4294967297 fails
// rather than becoming 1.
bool ParseInt32(const std::string& S, int32_t& Value) {
  int64_t V = 0;
  if (!ParseInt64(S, V) || V < INT32_MIN || V > INT32_MAX) return false;
  Value = static_cast<int32_t>(V);
  return true;
}

// Restores a record from its storage's "Data"; True when its date and size
// are those of the file, so that the stored thumbnail still shows it.
// Values are stored one by one, so what was read before a bad value stays.
bool RestoreFromData(const TCacheLines& Lines, TPicData& P) {
  // A DATE or SIZE line that is missing or empty leaves 0 here, and that 0 is still compared with
  // the file at the end.
  TDateTime Date = 0;
  const std::string* V = CacheValue(Lines, "DATE");
  if (V && !V->empty() && !ParseCacheDate(*V, Date)) return false;
  int64_t Size = 0;
  V = CacheValue(Lines, "SIZE");
  if (V && !V->empty() && !ParseInt64(*V, Size)) return false;
  struct {
    const char* Key;
    int32_t* Field;
  } Numbers[] = {{"WIDTH", &P.Width}, {"HEIGHT", &P.Height}, {"DPI", &P.Dpi}};
  for (const auto& N : Numbers) {
    V = CacheValue(Lines, N.Key);
    if (V && !V->empty() && !ParseInt32(*V, *N.Field)) return false;
  }
  struct {
    const char* Key;
    std::string* Field;
  } Texts[] = {{"PROJECT", &P.Project}, {"AUTHOR", &P.Author},   {"SOURCE", &P.Source},
               {"TITLE", &P.Title},     {"CONTENT", &P.Content}, {"DESC", &P.Desc}};
  for (const auto& T : Texts) {
    // A missing line empties the text, because DataLines writes no line for an empty one.
    V = CacheValue(Lines, T.Key);
    *T.Field = V ? *V : std::string();
  }
  // Compared last on purpose of the result: a picture changed since the cache was written gives
  // false, yet its texts are already in the record. BeginLoad then queues it, and TakeResults
  // replaces only the sizes, the resolution and the thumbnail.
  return SameFileDate(Date, P.FileDate) && Size == P.FileSize;
}

// The counterpart of RestoreFromData: the keys of both must agree, or a value is lost at the next
// load.
TCacheLines DataLines(const TPicData& P) {
  TCacheLines L = {{"DATE", FormatCacheDate(P.FileDate)},
                   {"SIZE", std::to_string(P.FileSize)},
                   {"WIDTH", std::to_string(P.Width)},
                   {"HEIGHT", std::to_string(P.Height)},
                   {"DPI", std::to_string(P.Dpi)}};
  const std::pair<const char*, const std::string*> Texts[] = {{"PROJECT", &P.Project}, {"AUTHOR", &P.Author},
                                                              {"SOURCE", &P.Source},   {"TITLE", &P.Title},
                                                              {"CONTENT", &P.Content}, {"DESC", &P.Desc}};
  for (const auto& [Key, Text] : Texts)
    if (!Text->empty()) L.emplace_back(Key, *Text);
  return L;
}

}  // namespace

// The thumbnails still to be made: the workers take them in list order and
// leave their results for the owner's thread.
struct TPictureList::TJobs {
  struct TJob {
    // Serves as a key to find the record again. The workers do not read through it, so the record
    // may be deleted while its job is pending.
    const TPicData* Record;
    std::string Path;
  };
  // Filled before Start and unchanged afterwards, as are Options and OnReady; the workers read
  // them without Lock.
  std::vector<TJob> Queue;
  TThumbnailOptions Options;
  std::function<void()> OnReady;
  std::atomic<size_t> Next{0};
  std::atomic<bool> Stop{false};
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<std::pair<const TPicData*, TThumbnailResult>> Results;
  // Finished counts results made, Taken those handed to TakeResults. Both are guarded by Lock,
  // like Results.
  size_t Finished = 0, Taken = 0;
  std::vector<std::thread> Workers;

  void Run() {
    // Thumbnails are background work: the window's own thread comes first
    // when the machine is busy.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 3);
    for (;;) {
      // Each worker claims its own index, so no picture is made twice. Next runs past the end of
      // Queue by one per worker, which ends the loops.
      const size_t I = Next.fetch_add(1);
      if (I >= Queue.size() || Stop.load()) return;
      TThumbnailResult R = BuildThumbnail(Queue[I].Path, Options);
      {
        // The result and its count change under one lock, so that a waiting LoadFolder sees both
        // or neither.
        std::lock_guard<std::mutex> G(Lock);
        Results.emplace_back(Queue[I].Record, std::move(R));
        ++Finished;
      }
      Changed.notify_all();
      // Called without Lock, so the callback may ask the list for its state. It must not wait for
      // the owner's thread, which may itself be waiting in Join for this worker.
      if (OnReady && !Stop.load()) OnReady();
    }
  }
  // Starts no more threads than there are jobs: 3 pictures and 8 threads give 3 workers.
  void Start(int Threads) {
    const size_t N = std::min<size_t>(Queue.size(), static_cast<size_t>(std::max(1, Threads)));
    for (size_t I = 0; I < N; ++I) Workers.emplace_back([this] { Run(); });
  }
  // A worker finishes the thumbnail in hand before it sees Stop, so this can block for that long.
  // Clearing Workers makes a second call harmless, as the destructor calls Join again.
  void Join() {
    Stop.store(true);
    for (std::thread& T : Workers) T.join();
    Workers.clear();
  }
  ~TJobs() { Join(); }
};

// Defined here, as is the destructor, because the header only declares TJobs and the unique_ptr
// needs the whole type to delete it.
TPictureList::TPictureList() = default;

TPictureList::~TPictureList() {
  Cancel();
}

void TPictureList::Clear() {
  Cancel();
  FItems.clear();
  FDone.clear();
}

// Also false for a file whose thumbnail was tried but could not be made.
bool TPictureList::Done(int Index) const {
  return Index >= 0 && Index < Count() && FDone[Index];
}

void TPictureList::BeginLoad(const std::string& Folder, const TPictureLoadOptions& Options,
                             std::function<void()> OnReady) {
  Clear();
  FPict.clear();
  FFolder = Folder;
  if (Folder.empty()) return;
  std::unique_ptr<TFileItemList> Files = FileItemListCreate(Folder, "*", /*WithDirs=*/false, /*DirsOnly=*/false);
  if (!Files) return;
  // Each file's content is looked at; spread over threads, as a folder of a
  // thousand files would hold the window up noticeably.
  // One core stays with the window.
  const int Threads =
      Options.Threads > 0 ? Options.Threads : std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1);
  // One char per file, not vector<bool>: that packs its flags into shared words, and threads
  // setting neighbouring flags would then race.
  std::vector<char> Known(Files->size(), 0);
  {
    std::atomic<size_t> Next{0};
    auto Detect = [&] {
      for (size_t I = Next++; I < Known.size(); I = Next++)
        Known[I] = FindFileFormat(ConcatPath(Folder, (*Files)[I].Name), true) != 0;
    };
    std::vector<std::thread> Pool;
    // The calling thread works too, so the pool gets N - 1 threads. 31 files give N = 1 and no
    // extra thread; 100 files give 100 / 32 + 1 = 4, if Threads allows it.
    const size_t N = std::min<size_t>(static_cast<size_t>(std::max(1, Threads)), Known.size() / 32 + 1);
    for (size_t T = 1; T < N; ++T) Pool.emplace_back(Detect);
    Detect();
    for (std::thread& T : Pool) T.join();
  }
  // From the end, so that a deletion does not shift the entries still to be compared with Known.
  for (int I = static_cast<int>(Files->size()) - 1; I >= 0; --I)
    if (!Known[I]) FileItemListDelete(Files.get(), I);
  for (const TFileItemEntry& E : *Files) {
    auto P = std::make_unique<TPicData>();
    P->FileName = E.Name;
    P->FileDate = E.Item.LastWriteTime;
    P->FileSize = E.Item.Size;
    P->ThumbIndex = static_cast<int32_t>(FItems.size());
    FItems.push_back(std::move(P));
  }
  FileItemListFree(Files);
  FDone.assign(FItems.size(), false);
  FPict.assign(FItems.size(), std::string());

  // The cache index; a cache that cannot be read counts as none for this
  // visit and is replaced at the next save point, as the rebuilt
  // thumbnails set the modified flag.
  const std::string CacheFile = ConcatPath(Folder, kBrowseCacheName);
  TBrowseCacheReader Cache;
  std::vector<std::string> Names;
  std::vector<int32_t> Index;
  struct stat Info {};
  if (::lstat(CacheFile.c_str(), &Info) != 0) {
    // Without a cache file the list counts as modified, so the next save creates one even if no
    // other change is made.
    FModified = true;
  } else if (Cache.Open(CacheFile) && Cache.ValidVersion()) {
    Cache.ReadIndex(Names, Index);
  }
  // Names are matched without regard to case, as the cache's own system
  // does; as Linux lets "a.jpg" and "A.JPG" live side by side, a line of
  // exactly the name comes first. The first line of a name counts.
  std::unordered_map<std::string, size_t> Exact, Folded;
  for (size_t L = Names.size(); L-- > 0;) {
    Exact[Names[L]] = L;
    Folded[UpperCaseText(Names[L])] = L;
  }
  auto Jobs = std::make_unique<TJobs>();
  for (size_t I = 0; I < FItems.size(); ++I) {
    TPicData& P = *FItems[I];
    // Names.size() stands for "no line found".
    size_t Line = Names.size();
    if (auto E = Exact.find(P.FileName); E != Exact.end())
      Line = E->second;
    else if (auto F = Folded.find(UpperCaseText(P.FileName)); F != Folded.end())
      Line = F->second;
    if (Line < Names.size()) {
      const int32_t Storage = Index[Line];
      TCacheLines Lines;
      std::string Pict;
      // The order matters: RestoreFromData fills the record before the thumbnail is tried, and a
      // failure at any step leaves FDone false, which queues the picture below.
      if (Cache.ReadData(Storage, Lines) && !Lines.empty() && RestoreFromData(Lines, P) &&
          Cache.ReadPict(Storage, Pict) && ThumbnailFromJPEG(Pict, *P.Thumbnail)) {
        FDone[I] = true;
        FPict[I] = std::move(Pict);
      }
    }
    // The records are held by pointer, so this address stays the same when FItems moves its
    // elements.
    if (!FDone[I]) Jobs->Queue.push_back({&P, ConcatPath(Folder, P.FileName)});
  }
  // Everything came from the cache: there is no TJobs, Loading is false and OnReady is never
  // called.
  if (Jobs->Queue.empty()) return;
  FModified = true;
  Jobs->Options.ReducedJPEG = Options.ReducedJPEG;
  Jobs->OnReady = std::move(OnReady);
  FJobs = std::move(Jobs);
  FJobs->Start(Threads);
}

// With 10 results waiting and Most = 4, the first 4 are moved out and 6 stay for the next call.
// Lock is held only for this move, so the workers can go on while the records are filled.
std::vector<int> TPictureList::TakeResults(size_t Most) {
  std::vector<int> Applied;
  if (!FJobs) return Applied;
  std::vector<std::pair<const TPicData*, TThumbnailResult>> Results;
  {
    std::lock_guard<std::mutex> G(FJobs->Lock);
    if (FJobs->Results.size() <= Most) {
      Results.swap(FJobs->Results);
    } else {
      auto End = FJobs->Results.begin() + static_cast<std::ptrdiff_t>(Most);
      Results.assign(std::make_move_iterator(FJobs->Results.begin()), std::make_move_iterator(End));
      FJobs->Results.erase(FJobs->Results.begin(), End);
    }
    // Counts results of deleted pictures as well; otherwise Loading would stay true after a
    // Delete.
    FJobs->Taken += Results.size();
  }
  if (Results.empty()) return Applied;
  // Built anew at each call, because Delete shifts the indices.
  std::unordered_map<const TPicData*, int> IndexOf;
  for (int I = 0; I < Count(); ++I) IndexOf[FItems[I].get()] = I;
  for (auto& [Record, R] : Results) {
    auto It = IndexOf.find(Record);
    // The picture was deleted while its thumbnail was being made; the result is dropped.
    if (It == IndexOf.end()) continue;
    TPicData& P = *FItems[It->second];
    P.Width = R.Width;
    P.Height = R.Height;
    P.Dpi = R.Dpi;
    P.Thumbnail = std::move(R.Thumbnail);
    FDone[It->second] = R.Loaded;
    // With no stored bytes, SaveCache encodes the new thumbnail.
    FPict[It->second].clear();
    Applied.push_back(It->second);
  }
  // Results arrive in the order the workers finish, not in list order.
  std::sort(Applied.begin(), Applied.end());
  return Applied;
}

bool TPictureList::ResultsWaiting() const {
  if (!FJobs) return false;
  std::lock_guard<std::mutex> G(FJobs->Lock);
  return !FJobs->Results.empty();
}

bool TPictureList::Loading() const {
  if (!FJobs) return false;
  std::lock_guard<std::mutex> G(FJobs->Lock);
  // Measured by results taken, not made: with 10 queued, 10 finished and 7 taken it is still true.
  return FJobs->Taken < FJobs->Queue.size() && !FJobs->Stop.load();
}

// Joins before taking the results, so that thumbnails finished during the wait still reach their
// records. Only then may the jobs be released.
void TPictureList::Cancel() {
  if (!FJobs) return;
  FJobs->Join();
  TakeResults();
  FJobs.reset();
}

void TPictureList::LoadFolder(const std::string& Folder, const TPictureLoadOptions& Options) {
  BeginLoad(Folder, Options, nullptr);
  // Not entered when the cache gave every picture, as BeginLoad then leaves FJobs null.
  while (FJobs) {
    {
      std::unique_lock<std::mutex> G(FJobs->Lock);
      FJobs->Changed.wait(G, [this] { return !FJobs->Results.empty() || FJobs->Finished == FJobs->Queue.size(); });
    }
    TakeResults();
    if (!Loading()) {
      FJobs->Join();
      FJobs.reset();
    }
  }
}

bool TPictureList::SaveCache(const std::string& Folder) {
  if (FItems.empty() || !FModified || Folder.empty()) return false;
  // Brings finished thumbnails into the records first, so that they are part of what is written.
  TakeResults();
  std::vector<TCacheRecord> Records;
  Records.reserve(FItems.size());
  for (size_t I = 0; I < FItems.size(); ++I) {
    TPicData& P = *FItems[I];
    TCacheRecord R;
    R.FileName = P.FileName;
    R.Data = DataLines(P);
    // A thumbnail read from the cache keeps its stored bytes, so that it
    // does not lose a little more at every visit.
    R.Pict = !FPict[I].empty() ? FPict[I] : ThumbnailToJPEG(*P.Thumbnail);
    Records.push_back(std::move(R));
  }
  if (!WriteBrowseCache(Folder, Records)) return false;
  FModified = false;
  return true;
}

// The three containers lose the same index together. A job still pending for the picture is not
// stopped; TakeResults ignores its result.
void TPictureList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return;
  FItems.erase(FItems.begin() + Index);
  FDone.erase(FDone.begin() + Index);
  FPict.erase(FPict.begin() + Index);
}

}  // namespace vindral
