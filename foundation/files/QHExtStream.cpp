/*
 * Holds bytes in memory with one read position, fills them from a stream and can replace them by
 * their inflated form. The usual order is CopyStream or Write, then Inflate, then the readers.
 * Writing leaves the position at the end, so without Inflate, which rewinds, SetPosition(0) must
 * come before reading.
 */
#include "foundation/files/QHExtStream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vindral {

void TCompressedMemoryStream::SetPosition(int64_t position) {
  FPosition = std::clamp<int64_t>(position, 0, Size());
}

void TCompressedMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

// Appends at the end wherever the position stands; nothing is overwritten.
void TCompressedMemoryStream::Write(const void* buffer, size_t count) {
  auto* bytes = static_cast<const uint8_t*>(buffer);
  FData.insert(FData.end(), bytes, bytes + count);
  FPosition = Size();
}

int32_t TCompressedMemoryStream::ReadInt32() {
  if (Size() - FPosition < 4) throw std::runtime_error("Lesefehler: Ende der Daten");
  const uint8_t* p = FData.data() + FPosition;
  FPosition += 4;
  // Put together byte by byte, so the result does not depend on the machine's byte order: 2A 01 00
  // 00 gives 42 + 256 = 298.
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

std::string TCompressedMemoryStream::ReadString() {
  int32_t length = ReadInt32();
  // Checked before the text is allocated, so a damaged length cannot ask for more than the bytes
  // left.
  if (length < 0 || length > Size() - FPosition) throw std::runtime_error("Lesefehler: ungültige Textlänge");
  std::string text(reinterpret_cast<const char*>(FData.data() + FPosition), static_cast<size_t>(length));
  FPosition += length;
  return text;
}

// Works into a separate buffer, so FData keeps the compressed bytes when the data turn out
// damaged, cut short or too large.
void TCompressedMemoryStream::Inflate() {
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (inflateInit(&zs) != Z_OK) throw std::runtime_error("zlib: Initialisierung fehlgeschlagen");
  std::vector<uint8_t> out;
  uint8_t chunk[65536];
  zs.next_in = FData.data();
  zs.avail_in = static_cast<uInt>(std::min<size_t>(FData.size(), UINT32_MAX));
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = chunk;
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&zs);
      throw std::runtime_error("zlib: beschädigte Daten");
    }
    out.insert(out.end(), chunk, chunk + (sizeof chunk - zs.avail_out));
    if (out.size() > kMaxInflatedSize) {
      inflateEnd(&zs);
      throw std::runtime_error("zlib: Daten zu groß");
    }
    // Input used up without the end of the stream: the data are cut short.
    if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
      inflateEnd(&zs);
      throw std::runtime_error("zlib: unvollständige Daten");
    }
  }
  inflateEnd(&zs);
  FData = std::move(out);
  FPosition = 0;
}

int64_t CopyStream(std::istream& Source, TCompressedMemoryStream& Dest, int64_t Count) {
  if (Count == 0) {
    // A stream already read to its end carries a fail state in which seekg does nothing, so the
    // state is cleared first.
    Source.clear();
    Source.seekg(0, std::ios::beg);
  }
  std::vector<char> buffer(1 << 20);
  int64_t copied = 0;
  while (Count <= 0 || copied < Count) {
    std::streamsize want = static_cast<std::streamsize>(buffer.size());
    if (Count > 0) want = static_cast<std::streamsize>(std::min<int64_t>(want, Count - copied));
    Source.read(buffer.data(), want);
    std::streamsize got = Source.gcount();
    // A short read is still written; the next round gets nothing and ends the loop, so the result
    // may be less than Count.
    if (got <= 0) break;
    Dest.Write(buffer.data(), static_cast<size_t>(got));
    copied += got;
  }
  return copied;
}

}  // namespace vindral
