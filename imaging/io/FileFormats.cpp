/*
 * Holds the ordered list of format entries that lookups by id, extension or index search, built
 * from the format table and the codec table on first use. Accessors go through Built, which fills
 * the list if needed, and then lock again for their own work. Changes in the codec table arrive
 * through SyncBuiltInEntry, which adds, refreshes or drops the matching entry. The list owns its
 * entries, so a returned pointer lasts only until its entry is removed or the list is freed.
 */
#include "imaging/io/FileFormats.h"

#include <mutex>
#include <vector>

#include "imaging/io/BuiltInFormats.h"
#include "imaging/io/CodecTable.h"
#include "imaging/io/IOParamsTypes.h"
#include "imaging/model/PxSystemHelpers.h"

namespace vindral {

namespace {

// The procedures of built-in entries only say what the format supports.
void PlaceholderRead(TStream&, TPxBitmap&, TIOParamsVals&, TProgressRec&, bool) {}
void PlaceholderWrite(TStream&, TPxBitmap&, TIOParamsVals&, TProgressRec&) {}
// Never claims a file, so formats with a table entry are not recognised through the registry;
// their content tests belong to DetectionChain.
bool PlaceholderTry(TStream&, int) {
  return false;
}

struct TRegistry {
  // Taken before the codec table's lock when both are needed. RegisterImageCodec and
  // UnregisterImageCodec let go of theirs before syncing, so the order is not reversed.
  std::recursive_mutex Lock;
  std::vector<std::unique_ptr<TPxFileFormatInfo>> Entries;
  bool Built = false;
};

TRegistry& Registry() {
  // Never destroyed: the library's shut-down at process exit still frees
  // the entries after the function statics are gone.
  static TRegistry* ARegistry = new TRegistry;
  return *ARegistry;
}

// Fills a built-in entry's procedures from its codec.
void FillBuiltInEntry(TPxFileFormatInfo& Info, const TPxImageCodec& Codec) {
  const TPxBuiltInFormat* Known = FindBuiltInFormat(Info.FileType);
  // Codec and table row must both allow a direction: a codec that can write still gets an empty
  // WriteProc if the row's CanWrite is false. Without a row the codec alone decides.
  const bool ACanRead = Codec.CanRead() && (!Known || Known->CanRead);
  const bool ACanWrite = Codec.CanWrite() && (!Known || Known->CanWrite);
  Info.ReadProc = ACanRead ? TPxReadProc(PlaceholderRead) : TPxReadProc();
  Info.WriteProc = ACanWrite ? TPxWriteProc(PlaceholderWrite) : TPxWriteProc();
  if (Known) {
    Info.TryProc = PlaceholderTry;
  } else {
    // A format outside the built-in list is recognised by its codec.
    std::shared_ptr<TPxImageCodec> ACodec = FindImageCodec(Info.FileType);
    // The lambda owns a share of the codec, so a copied TryProc still works after the codec is
    // unregistered.
    Info.TryProc = [ACodec](TStream& Stream, int) { return ACodec && ACodec->Detect(Stream); };
  }
}

std::unique_ptr<TPxFileFormatInfo> MakeBuiltInEntry(const TPxImageCodec& Codec) {
  auto AInfo = std::make_unique<TPxFileFormatInfo>();
  AInfo->FileType = Codec.FileType();
  AInfo->BuiltIn = true;
  if (const TPxBuiltInFormat* Known = FindBuiltInFormat(Codec.FileType())) {
    AInfo->Description = Known->Description;
    AInfo->Extensions = Known->Extensions;
    AInfo->PreviewPages = Known->PreviewPages;
  } else {
    AInfo->Description = Codec.Description();
    AInfo->Extensions = PxUpperCase(Codec.Extensions());
  }
  FillBuiltInEntry(*AInfo, Codec);
  return AInfo;
}

void UpdateGIFEntryLocked(TRegistry& R) {
  for (auto& AEntry : R.Entries)
    if (AEntry->FileType == ioGIF) {
      std::shared_ptr<TPxImageCodec> ACodec = FindImageCodec(ioGIF);
      // GIF also needs an LZW routine for each direction, whatever its codec can do. This
      // overwrites what FillBuiltInEntry set, so it has to run after it.
      const bool ARead = DefaultGIFLZWDecoder && (!ACodec || ACodec->CanRead());
      const bool AWrite = DefaultGIFLZWEncoder && (!ACodec || ACodec->CanWrite());
      AEntry->ReadProc = ARead ? TPxReadProc(PlaceholderRead) : TPxReadProc();
      AEntry->WriteProc = AWrite ? TPxWriteProc(PlaceholderWrite) : TPxWriteProc();
      return;
    }
}

void BuildLocked(TRegistry& R) {
  if (R.Built) return;
  // Set before the entries are made, so a nested call on this thread returns at once instead of
  // building twice.
  R.Built = true;
  for (const TPxBuiltInFormat& AFormat : BuiltInFormatTable())
    if (AFormat.Description)
      if (std::shared_ptr<TPxImageCodec> ACodec = FindImageCodec(AFormat.FileType))
        R.Entries.push_back(MakeBuiltInEntry(*ACodec));
  // Codecs of formats outside the table (the application's own) follow.
  for (int AId : RegisteredCodecIds())
    if (!BuiltInFormatRow(AId))
      if (std::shared_ptr<TPxImageCodec> ACodec = FindImageCodec(AId)) R.Entries.push_back(MakeBuiltInEntry(*ACodec));
  UpdateGIFEntryLocked(R);
}

// The registry, built on first use.
TRegistry& Built() {
  TRegistry& AR = Registry();
  std::lock_guard<std::recursive_mutex> Guard(AR.Lock);
  BuildLocked(AR);
  return AR;
}

// The Index-th item of a ";" list, or "" past its end.
std::string ExtensionItem(const std::string& Extensions, int Index) {
  // For "JPG;JPEG" index 1 takes JPG, then JPEG; index 2 finds Rest empty and returns "". Callers
  // stop at the first empty item, so one inside a list hides those behind it.
  std::string Rest = Extensions, Item;
  for (int AI = 0; AI <= Index; ++AI) {
    if (Rest.empty()) return {};
    size_t Semicolon = Rest.find(';');
    if (Semicolon == std::string::npos) {
      Item = Rest;
      Rest.clear();
    } else {
      Item = Rest.substr(0, Semicolon);
      Rest = Rest.substr(Semicolon + 1);
    }
  }
  return Item;
}

}  // namespace

void RegisterBuiltInFormats() {
  TRegistry& AR = Registry();
  std::lock_guard<std::recursive_mutex> Guard(AR.Lock);
  BuildLocked(AR);
}

void FreeFileFormats() {
  TRegistry& AR = Registry();
  std::lock_guard<std::recursive_mutex> Guard(AR.Lock);
  AR.Entries.clear();
  // The next use builds the list anew from the codec table; entries added with AddFileFormat are
  // not restored.
  AR.Built = false;
}

int AddFileFormat(std::unique_ptr<TPxFileFormatInfo> Info) {
  if (!Info) return -1;
  TRegistry& AR = Built();
  std::lock_guard<std::recursive_mutex> Guard(AR.Lock);
  // Duplicates are not checked: lookups by id return the first match, so a second entry for an id
  // stays behind the earlier one.
  AR.Entries.push_back(std::move(Info));
  return static_cast<int>(AR.Entries.size()) - 1;
}

void RemoveFileFormat(int FileType) {
  TRegistry& AR = Built();
  std::lock_guard<std::recursive_mutex> Guard(AR.Lock);
  for (auto It = AR.Entries.begin(); It != AR.Entries.end(); ++It)
    if ((*It)->FileType == FileType) {
      AR.Entries.erase(It);
      return;
    }
}

TPxFileFormatInfo* GetFileFormatInfo(int FileType) {
  TRegistry& AR = Built();
  std::lock_guard<std::recursive_mutex> Guard(AR.Lock);
  for (auto& AEntry : AR.Entries)
    if (AEntry->FileType == FileType) return AEntry.get();
  return nullptr;
}

TPxFileFormatInfo* GetFileFormatInfoByExt(const std::string& Ext) {
  // ".JPG" and "jpg" both compare as jpg. An empty text matches nothing, because an empty item
  // ends the list first.
  std::string AExt = PxLowerCase(Ext);
  if (!AExt.empty() && AExt[0] == '.') AExt.erase(0, 1);
  TRegistry& AR = Built();
  std::lock_guard<std::recursive_mutex> Guard(AR.Lock);
  for (auto& AEntry : AR.Entries)
    for (int AI = 0;; ++AI) {
      std::string Item = ExtensionItem(AEntry->Extensions, AI);
      if (Item.empty()) break;
      if (PxLowerCase(Item) == AExt) return AEntry.get();
    }
  return nullptr;
}

std::string GetFileFormatExt(int FileType, int Index) {
  TRegistry& AR = Built();
  std::lock_guard<std::recursive_mutex> Guard(AR.Lock);
  for (auto& AEntry : AR.Entries)
    if (AEntry->FileType == FileType) return ExtensionItem(AEntry->Extensions, Index);
  return {};
}

int GetFileFormatExtCount(int FileType) {
  int AN = 0;
  while (!GetFileFormatExt(FileType, AN).empty()) ++AN;
  return AN;
}

void UpdateGIFEntry() {
  TRegistry& AR = Built();
  std::lock_guard<std::recursive_mutex> Guard(AR.Lock);
  UpdateGIFEntryLocked(AR);
}

int FileFormatCount() {
  TRegistry& AR = Built();
  std::lock_guard<std::recursive_mutex> Guard(AR.Lock);
  return static_cast<int>(AR.Entries.size());
}

TPxFileFormatInfo* FileFormatAt(int Index) {
  TRegistry& AR = Built();
  std::lock_guard<std::recursive_mutex> Guard(AR.Lock);
  return Index >= 0 && Index < static_cast<int>(AR.Entries.size()) ? AR.Entries[Index].get() : nullptr;
}

std::vector<std::pair<int, TPxTryProc>> FileFormatRecognisers() {
  TRegistry& AR = Built();
  std::lock_guard<std::recursive_mutex> Guard(AR.Lock);
  // Copies, so the caller can run the recognisers without holding the lock.
  std::vector<std::pair<int, TPxTryProc>> AOut;
  for (auto& AEntry : AR.Entries)
    if (AEntry->TryProc) AOut.emplace_back(AEntry->FileType, AEntry->TryProc);
  return AOut;
}

void SyncBuiltInEntry(int FileType) {
  TRegistry& AR = Registry();
  std::lock_guard<std::recursive_mutex> Guard(AR.Lock);
  if (!AR.Built) return;  // the first use builds the entries from the codec table
  std::shared_ptr<TPxImageCodec> ACodec = FindImageCodec(FileType);
  for (auto It = AR.Entries.begin(); It != AR.Entries.end(); ++It) {
    TPxFileFormatInfo& AEntry = **It;
    if (AEntry.FileType != FileType || !AEntry.BuiltIn) continue;
    if (ACodec)
      FillBuiltInEntry(AEntry, *ACodec);
    else
      AR.Entries.erase(It);
    // FillBuiltInEntry looked at the codec and the table row; this brings the LZW condition back.
    if (FileType == ioGIF) UpdateGIFEntryLocked(AR);
    // Leaving here is required: after an erase, It and AEntry are no longer valid.
    return;
  }
  // A row without a registry entry (AVI frames) never gets one.
  const TPxBuiltInFormat* ARow = BuiltInFormatRow(FileType);
  // With no built-in entry to refresh, a registered codec gets one at the end of the list; without
  // a codec nothing is left to do.
  if (ACodec && (!ARow || ARow->Description)) {
    AR.Entries.push_back(MakeBuiltInEntry(*ACodec));
    if (FileType == ioGIF) UpdateGIFEntryLocked(AR);
  }
}

}  // namespace vindral
