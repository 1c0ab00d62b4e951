#include "app/print/PageList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "app/print/PagePrinterErrors.h"

namespace vindral {

namespace {

bool WriteAll(int Fd, const char* Data, size_t Size, off_t Offset) {
  while (Size > 0) {
    const ssize_t Done = pwrite(Fd, Data, Size, Offset);
    if (Done < 0 && errno == EINTR) continue;
    if (Done <= 0) return false;
    Data += Done, Size -= static_cast<size_t>(Done), Offset += Done;
  }
  return true;
}

bool ReadAll(int Fd, char* Data, size_t Size, off_t Offset) {
  while (Size > 0) {
    const ssize_t Done = pread(Fd, Data, Size, Offset);
    if (Done < 0 && errno == EINTR) continue;
    if (Done <= 0) return false;
    Data += Done, Size -= static_cast<size_t>(Done), Offset += Done;
  }
  return true;
}

}  // namespace

TPageList::~TPageList() {
  FPages.clear();
  if (FSwapFd >= 0) close(FSwapFd);
  // Only the file this list made is removed: a file that merely carries the
  // configured name may belong to another program.
  if (!FSwapPath.empty()) unlink(FSwapPath.c_str());
}

void TPageList::SetSwapLevel(int MB) {
  FSwapLevelKB = std::clamp(MB, 0, 256) * 1024;
}

void TPageList::SetSwapFile(const std::string& FileName) {
  if (FSwapFd < 0) FSwapFileName = FileName;
}

int64_t TPageList::SwapFileSize() const {
  struct stat Info {};
  if (FSwapFd < 0 || fstat(FSwapFd, &Info) != 0) return 0;
  return Info.st_size;
}

bool TPageList::PageLoaded(int Index) const {
  return Index >= 0 && Index < Count() && FPages[Index].Loaded;
}

int TPageList::Add(std::unique_ptr<TPageMetafile> Metafile) {
  SwapOutCurrent();
  TPageRecord Page;
  Page.Metafile = std::move(Metafile);
  FPages.push_back(std::move(Page));
  FCurrentIndex = Count() - 1;
  return FCurrentIndex;
}

TPageMetafile* TPageList::GetPage(int Index) {
  if (Index < 0 || Index >= Count()) return nullptr;
  if (Index == FCurrentIndex) return FPages[Index].Metafile.get();
  SwapOutCurrent();
  TPageRecord& Page = FPages[Index];
  if (!Page.Loaded && !LoadPage(Page)) {
    // The page that was current may have just been released into the file:
    // it must not be handed out again as it is now, emptied.
    FCurrentIndex = -1;
    return nullptr;
  }
  FCurrentIndex = Index;
  return Page.Metafile.get();
}

bool TPageList::OpenSwapFile() {
  // A fixed name in the shared temp folder would let two programs clobber
  // each other's pages and a planted link redirect the writes: the file is
  // made fresh and exclusive instead.
  std::string Template = FSwapFileName + ".XXXXXX";
  const int Fd = mkstemp(Template.data());
  if (Fd < 0) return false;
  fchmod(Fd, S_IRUSR | S_IWUSR);
  FSwapFd = Fd;
  FSwapPath = Template;
  return true;
}

void TPageList::SwapOutCurrent() {
  if (FCurrentIndex < 0 || FCurrentIndex >= Count()) return;
  TPageRecord& Page = FPages[FCurrentIndex];
  TPageMetafile& Metafile = *Page.Metafile;
  // Without a swap file to come, the sizes would only be counted: the page
  // stays as it is.
  if (FSwapFd < 0 && (!FSwap || FSwapFileName.empty())) return;
  if (Page.Size == 0 || Metafile.Modified) {
    const QByteArray Bytes = Metafile.Save();
    if (Bytes.size() > std::numeric_limits<int32_t>::max())
      throw EPagePrinter("Die Seite ist zu groß für die Auslagerungsdatei!");
    Page.Size = static_cast<int32_t>(Bytes.size());
    Metafile.Modified = false;
    const int SizeKB = Page.Size / 1024;
    if (FSwap && FSwapFd < 0 && !FSwapFileName.empty() && FSwapLevelKB < FInMemoryKB + SizeKB) {
      if (!OpenSwapFile()) FSwap = false;
    }
    if (FSwapFd < 0) {
      FInMemoryKB += SizeKB;
      return;
    }
    const off_t End = lseek(FSwapFd, 0, SEEK_END);
    // The page record addresses the file with 32-bit offsets: a page that
    // would end beyond them is refused rather than written where it could
    // never be found again.
    if (End < 0 || End + static_cast<off_t>(Page.Size) > std::numeric_limits<int32_t>::max())
      throw EPagePrinter("Die Auslagerungsdatei \"" + FSwapPath + "\" kann nicht über 2 GB wachsen!");
    if (!WriteAll(FSwapFd, Bytes.constData(), static_cast<size_t>(Bytes.size()), End)) {
      // Disk full: the page stays in memory, nothing of it is lost.
      ftruncate(FSwapFd, End);
      Page.InSwapFile = false;
      return;
    }
    Page.Offset = static_cast<int32_t>(End);
    Page.InSwapFile = true;
  }
  if (Page.InSwapFile) {
    Metafile.Clear();
    Page.Loaded = false;
  }
}

bool TPageList::LoadPage(TPageRecord& Page) {
  if (FSwapFd < 0 || !Page.InSwapFile || Page.Size < 0) return false;
  QByteArray Bytes(Page.Size, Qt::Uninitialized);
  if (!ReadAll(FSwapFd, Bytes.data(), static_cast<size_t>(Page.Size), Page.Offset)) return false;
  if (!Page.Metafile->Load(Bytes)) return false;
  Page.Metafile->Modified = false;
  Page.Loaded = true;
  return true;
}

}  // namespace vindral
