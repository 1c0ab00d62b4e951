/*
 * Maps format ids to codecs in two maps: a live one that registration changes under a lock, and a
 * copy taken when the table is made. The BuiltIn functions read only the copy, so a replacement
 * codec does not affect them. A change of the live map is followed by a sync of the id's entry in
 * the format registry.
 */
#include "imaging/io/CodecTable.h"

#include <map>
#include <mutex>

#include "imaging/io/BuiltInFormats.h"
#include "imaging/io/FileFormats.h"

namespace vindral {

namespace {

struct TCodecTable {
  std::mutex Lock;
  std::map<int, std::shared_ptr<TPxImageCodec>> Codecs;
  // The codecs of the built-in format table; never changed after the table is made.
  std::map<int, std::shared_ptr<TPxImageCodec>> BuiltIns;
};

TCodecTable& Table() {
  static TCodecTable* ATable = [] {
    auto* t = new TCodecTable;
    for (const TPxBuiltInFormat& ARow : BuiltInFormatTable())
      if (ARow.Factory)
        if (std::shared_ptr<TPxImageCodec> ACodec = ARow.Factory()) t->Codecs[ACodec->FileType()] = ACodec;
    // The copy shares ownership, so a built-in codec outlives its replacement or removal and the
    // raw pointers from BuiltInCodec stay good.
    t->BuiltIns = t->Codecs;
    return t;
  }();
  return *ATable;
}

}  // namespace

void RegisterImageCodec(std::shared_ptr<TPxImageCodec> Codec) {
  if (!Codec) return;
  const int AId = Codec->FileType();
  {
    TCodecTable& AT = Table();
    std::lock_guard<std::mutex> Guard(AT.Lock);
    AT.Codecs[AId] = std::move(Codec);
  }
  // Outside the guard's scope, since the sync calls FindImageCodec, which locks the same
  // non-recursive mutex and would deadlock.
  SyncBuiltInEntry(AId);
}

void UnregisterImageCodec(int FileType) {
  {
    TCodecTable& AT = Table();
    std::lock_guard<std::mutex> Guard(AT.Lock);
    AT.Codecs.erase(FileType);
  }
  SyncBuiltInEntry(FileType);
}

std::shared_ptr<TPxImageCodec> FindImageCodec(int FileType) {
  TCodecTable& AT = Table();
  std::lock_guard<std::mutex> Guard(AT.Lock);
  auto It = AT.Codecs.find(FileType);
  // A shared pointer, so the codec stays alive for the caller even if it is unregistered
  // meanwhile.
  return It == AT.Codecs.end() ? nullptr : It->second;
}

namespace {

TPxImageCodec* BuiltInCodec(int FileType) {
  const auto& ABuiltIns = Table().BuiltIns;
  auto It = ABuiltIns.find(FileType);
  return It == ABuiltIns.end() ? nullptr : It->second.get();
}

}  // namespace

bool BuiltInCodecDetects(int CodecType, int ContentType, TStream& Stream) {
  TPxImageCodec* ACodec = BuiltInCodec(CodecType);
  return ACodec && ACodec->DetectContent(ContentType, Stream);
}

int BuiltInCodecImageCount(int CodecType, TStream& Stream) {
  TPxImageCodec* ACodec = BuiltInCodec(CodecType);
  return ACodec ? ACodec->CountImages(Stream) : 0;
}

const TPxImageCodec* BuiltInImageCodec(int FileType) {
  return BuiltInCodec(FileType);
}

std::vector<int> RegisteredCodecIds() {
  TCodecTable& AT = Table();
  std::lock_guard<std::mutex> Guard(AT.Lock);
  std::vector<int> Ids;
  for (const auto& [id, codec] : AT.Codecs) Ids.push_back(id);
  return Ids;
}

}  // namespace vindral
