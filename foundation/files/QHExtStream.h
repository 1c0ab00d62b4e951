#pragma once
// A memory stream that can inflate its whole content in place, with readers
// for the little-endian integers and length-prefixed texts of the
// debug-information data.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace vindral {

class TCompressedMemoryStream {
 public:
  TCompressedMemoryStream() = default;

  // Not used by the reader; kept with the stream for writers.
  int CompressionLevel = 2;

  std::vector<uint8_t>& Data() { return FData; }
  const std::vector<uint8_t>& Data() const { return FData; }
  int64_t Size() const { return static_cast<int64_t>(FData.size()); }
  int64_t Position() const { return FPosition; }
  void SetPosition(int64_t position);
  void Clear();
  void Write(const void* buffer, size_t count);

  // Four bytes, little-endian, signed; raises at the end of the data.
  int32_t ReadInt32();
  // An Int32 length n and n bytes of text; n = 0 reads nothing more.
  std::string ReadString();
  // Replaces the content by its zlib-inflated form and rewinds. Anything
  // after the end of the zlib stream is ignored; damaged data raise.
  void Inflate();

  // The inflated form is bounded so that damaged data cannot ask for
  // unlimited memory.
  static constexpr size_t kMaxInflatedSize = size_t(1) << 30;

 private:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};

// Copies Count bytes from Source to the end of Dest through a buffer of at
// most 1 MB: Count 0 the whole source from its start, -1 the rest from the
// current position. The number of bytes copied.
int64_t CopyStream(std::istream& Source, TCompressedMemoryStream& Dest, int64_t Count);

}  // namespace vindral
