#include "imaging/formats/jpeg/JPEGStreamManagers.h"

#include <memory>

namespace vindral {
namespace {

struct TPxJPEGSource {
  jpeg_source_mgr Pub;  // first: the library sees only this
  TStream* Stream = nullptr;
  bool StartOfFile = true;
  bool* AbortFlag = nullptr;
  std::unique_ptr<JOCTET[]> Buffer;
};

struct TPxJPEGDest {
  jpeg_destination_mgr Pub;
  TStream* Stream = nullptr;
  bool* AbortFlag = nullptr;
  std::unique_ptr<JOCTET[]> Buffer;
};

TPxJPEGSource* SourceOf(j_decompress_ptr Info) {
  return reinterpret_cast<TPxJPEGSource*>(Info->src);
}
TPxJPEGDest* DestOf(j_compress_ptr Info) {
  return reinterpret_cast<TPxJPEGDest*>(Info->dest);
}

void SetAbort(bool* Flag) {
  if (Flag) *Flag = true;
}

void InitSource(j_decompress_ptr Info) {
  SourceOf(Info)->StartOfFile = true;
}

int64_t ReadQuietly(TStream* Stream, void* Buffer, int64_t Count) {
  try {
    return Stream ? Stream->Read(Buffer, Count) : 0;
  } catch (...) {
    return 0;  // a failing stream reads as its end
  }
}

boolean FillInputBuffer(j_decompress_ptr Info) {
  TPxJPEGSource* src = SourceOf(Info);
  int64_t got = ReadQuietly(src->Stream, src->Buffer.get(), kJPEGStreamBufferSize);
  if (got <= 0) {
    if (src->StartOfFile) SetAbort(src->AbortFlag);
    // A fake end-of-image marker lets the library stop cleanly (with a warning
    // when the data ended early).
    src->Buffer[0] = 0xFF;
    src->Buffer[1] = JPEG_EOI;
    got = 2;
  }
  src->Pub.next_input_byte = src->Buffer.get();
  src->Pub.bytes_in_buffer = static_cast<size_t>(got);
  src->StartOfFile = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr Info, long Count) {
  if (Count < 1) return;
  jpeg_source_mgr* src = Info->src;
  while (Count > static_cast<long>(src->bytes_in_buffer)) {
    Count -= static_cast<long>(src->bytes_in_buffer);
    src->fill_input_buffer(Info);
  }
  src->next_input_byte += Count;
  src->bytes_in_buffer -= static_cast<size_t>(Count);
}

void TermSource(j_decompress_ptr) {}

bool WriteQuietly(TStream* Stream, const void* Buffer, int64_t Count) {
  try {
    return Stream && Stream->Write(Buffer, Count) == Count;
  } catch (...) {
    return false;
  }
}

void InitDestination(j_compress_ptr Info) {
  TPxJPEGDest* dest = DestOf(Info);
  if (!dest->Buffer) dest->Buffer = std::make_unique<JOCTET[]>(kJPEGStreamBufferSize);
  dest->Pub.next_output_byte = dest->Buffer.get();
  dest->Pub.free_in_buffer = kJPEGStreamBufferSize;
}

boolean EmptyOutputBuffer(j_compress_ptr Info) {
  TPxJPEGDest* dest = DestOf(Info);
  if (!WriteQuietly(dest->Stream, dest->Buffer.get(), kJPEGStreamBufferSize)) SetAbort(dest->AbortFlag);
  dest->Pub.next_output_byte = dest->Buffer.get();
  dest->Pub.free_in_buffer = kJPEGStreamBufferSize;
  return TRUE;
}

void TermDestination(j_compress_ptr Info) {
  TPxJPEGDest* dest = DestOf(Info);
  int64_t used = kJPEGStreamBufferSize - static_cast<int64_t>(dest->Pub.free_in_buffer);
  if (used > 0 && !WriteQuietly(dest->Stream, dest->Buffer.get(), used)) SetAbort(dest->AbortFlag);
  dest->Pub.next_output_byte = dest->Buffer.get();
  dest->Pub.free_in_buffer = kJPEGStreamBufferSize;
}

}  // namespace

void JpegSetStreamSource(j_decompress_ptr Info, TStream* Stream, bool* AbortFlag) {
  TPxJPEGSource* src = SourceOf(Info);
  if (!src) {
    // Allocated outside the library's pools, so it survives re-pointing and
    // is freed after the decompressor.
    src = new TPxJPEGSource();
    src->Buffer = std::make_unique<JOCTET[]>(kJPEGStreamBufferSize);
    Info->src = &src->Pub;
  }
  src->Pub.init_source = InitSource;
  src->Pub.fill_input_buffer = FillInputBuffer;
  src->Pub.skip_input_data = SkipInputData;
  src->Pub.resync_to_restart = jpeg_resync_to_restart;
  src->Pub.term_source = TermSource;
  src->Pub.next_input_byte = nullptr;
  src->Pub.bytes_in_buffer = 0;
  src->Stream = Stream;
  src->AbortFlag = AbortFlag;
  src->StartOfFile = true;
}

void JpegFreeStreamSource(j_decompress_ptr Info) {
  delete SourceOf(Info);
  Info->src = nullptr;
}

void JpegSetFillInputBuffer(j_decompress_ptr Info, boolean (*Fill)(j_decompress_ptr)) {
  if (Info->src) Info->src->fill_input_buffer = Fill;
}

void JpegSetSourceBuffer(j_decompress_ptr Info, const JOCTET* Data, size_t Count) {
  if (!Info->src) return;
  Info->src->next_input_byte = Data;
  Info->src->bytes_in_buffer = Count;
}

void JpegSetStreamDest(j_compress_ptr Info, TStream* Stream, bool* AbortFlag) {
  TPxJPEGDest* dest = DestOf(Info);
  if (!dest) {
    dest = new TPxJPEGDest();
    Info->dest = &dest->Pub;
  }
  dest->Pub.init_destination = InitDestination;
  dest->Pub.empty_output_buffer = EmptyOutputBuffer;
  dest->Pub.term_destination = TermDestination;
  dest->Pub.next_output_byte = nullptr;
  dest->Pub.free_in_buffer = 0;
  dest->Stream = Stream;
  dest->AbortFlag = AbortFlag;
}

void JpegFreeStreamDest(j_compress_ptr Info) {
  delete DestOf(Info);
  Info->dest = nullptr;
}

}  // namespace vindral
