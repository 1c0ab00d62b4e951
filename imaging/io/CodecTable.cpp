#include <map>
#include <mutex>

#include "imaging/io/FileFormats.h"
#include "imaging/io/ImageCodec.h"

namespace vindral {

#define PX_CODEC(Factory) std::unique_ptr<TPxImageCodec> Factory();
#include "imaging/io/BuiltInCodecs.inc"
#undef PX_CODEC

namespace {

struct TCodecTable {
  std::mutex Lock;
  std::map<int, std::shared_ptr<TPxImageCodec>> Codecs;
  // The codecs of BuiltInCodecs.inc; never changed after the table is made.
  std::map<int, std::shared_ptr<TPxImageCodec>> BuiltIns;
};

TCodecTable& Table() {
  static TCodecTable* table = [] {
    auto* t = new TCodecTable;
#define PX_CODEC(Factory) \
  if (std::shared_ptr<TPxImageCodec> codec = Factory()) t->Codecs[codec->FileType()] = codec;
#include "imaging/io/BuiltInCodecs.inc"
#undef PX_CODEC
    t->BuiltIns = t->Codecs;
    return t;
  }();
  return *table;
}

}  // namespace

void RegisterImageCodec(std::shared_ptr<TPxImageCodec> Codec) {
  if (!Codec) return;
  const int id = Codec->FileType();
  {
    TCodecTable& t = Table();
    std::lock_guard<std::mutex> guard(t.Lock);
    t.Codecs[id] = std::move(Codec);
  }
  SyncBuiltInEntry(id);
}

void UnregisterImageCodec(int FileType) {
  {
    TCodecTable& t = Table();
    std::lock_guard<std::mutex> guard(t.Lock);
    t.Codecs.erase(FileType);
  }
  SyncBuiltInEntry(FileType);
}

std::shared_ptr<TPxImageCodec> FindImageCodec(int FileType) {
  TCodecTable& t = Table();
  std::lock_guard<std::mutex> guard(t.Lock);
  auto it = t.Codecs.find(FileType);
  return it == t.Codecs.end() ? nullptr : it->second;
}

namespace {

TPxImageCodec* BuiltInCodec(int FileType) {
  const auto& builtIns = Table().BuiltIns;
  auto it = builtIns.find(FileType);
  return it == builtIns.end() ? nullptr : it->second.get();
}

}  // namespace

bool BuiltInCodecDetects(int CodecType, int ContentType, TStream& Stream) {
  TPxImageCodec* codec = BuiltInCodec(CodecType);
  return codec && codec->DetectContent(ContentType, Stream);
}

int BuiltInCodecImageCount(int CodecType, TStream& Stream) {
  TPxImageCodec* codec = BuiltInCodec(CodecType);
  return codec ? codec->CountImages(Stream) : 0;
}

std::vector<int> RegisteredCodecIds() {
  TCodecTable& t = Table();
  std::lock_guard<std::mutex> guard(t.Lock);
  std::vector<int> ids;
  for (const auto& [id, codec] : t.Codecs) ids.push_back(id);
  return ids;
}

}  // namespace vindral
