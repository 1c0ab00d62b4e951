/*
 * Connects libjpeg's source and destination callbacks to TStream through one buffer per manager.
 * Each manager begins with the library's own structure, so the pointer in Info leads back to the
 * stream, buffer and abort flag. Stream exceptions are caught in the read and write helpers and
 * become an early end of data or a set flag. The managers are allocated here, not in the library's
 * pools, and must be released with the matching free function.
 */
#include "imaging/formats/jpeg/JPEGStreamManagers.h"

#include <memory>

namespace vindral {
namespace {

struct TPxJPEGSource {
  jpeg_source_mgr Pub;  // first: the library sees only this
  TStream* Stream = nullptr;
  // True until the first fill; it tells an empty stream from one that was cut short.
  bool StartOfFile = true;
  // The data ended before the library had read its end-of-image marker.
  bool EndedEarly = false;
  bool* AbortFlag = nullptr;
  std::unique_ptr<JOCTET[]> Buffer;
};

struct TPxJPEGDest {
  jpeg_destination_mgr Pub;
  TStream* Stream = nullptr;
  bool* AbortFlag = nullptr;
  std::unique_ptr<JOCTET[]> Buffer;
};

// Valid only for a source installed by JpegSetStreamSource, as the cast relies on Pub being the
// first member.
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

// An empty first read sets the abort flag, while an empty later read only records EndedEarly, so
// the rows decoded so far remain usable. It returns TRUE even at the end, since FALSE would tell
// the library to suspend.
boolean FillInputBuffer(j_decompress_ptr Info) {
  TPxJPEGSource* ASrc = SourceOf(Info);
  int64_t Got = ReadQuietly(ASrc->Stream, ASrc->Buffer.get(), kJPEGStreamBufferSize);
  if (Got <= 0) {
    if (ASrc->StartOfFile)
      SetAbort(ASrc->AbortFlag);
    else
      ASrc->EndedEarly = true;
    // A fake end-of-image marker lets the library stop cleanly (with a warning
    // when the data ended early).
    ASrc->Buffer[0] = 0xFF;
    ASrc->Buffer[1] = JPEG_EOI;
    Got = 2;
  }
  ASrc->Pub.next_input_byte = ASrc->Buffer.get();
  ASrc->Pub.bytes_in_buffer = static_cast<size_t>(Got);
  ASrc->StartOfFile = false;
  return TRUE;
}

// Skips may exceed the buffer: with 65536 bytes buffered, a Count of 100000 leaves 34464 after one
// refill. Refilling goes through the installed pointer, so a caller's own handler is used as well.
void SkipInputData(j_decompress_ptr Info, long Count) {
  if (Count < 1) return;
  jpeg_source_mgr* ASrc = Info->src;
  while (Count > static_cast<long>(ASrc->bytes_in_buffer)) {
    Count -= static_cast<long>(ASrc->bytes_in_buffer);
    ASrc->fill_input_buffer(Info);
  }
  ASrc->next_input_byte += Count;
  ASrc->bytes_in_buffer -= static_cast<size_t>(Count);
}

// Nothing is given back: bytes read beyond the image stay in the buffer, so the stream may end up
// past the end-of-image marker.
void TermSource(j_decompress_ptr) {}

bool WriteQuietly(TStream* Stream, const void* Buffer, int64_t Count) {
  try {
    return Stream && Stream->Write(Buffer, Count) == Count;
  } catch (...) {
    return false;
  }
}

void InitDestination(j_compress_ptr Info) {
  TPxJPEGDest* ADest = DestOf(Info);
  if (!ADest->Buffer) ADest->Buffer = std::make_unique<JOCTET[]>(kJPEGStreamBufferSize);
  ADest->Pub.next_output_byte = ADest->Buffer.get();
  ADest->Pub.free_in_buffer = kJPEGStreamBufferSize;
}

// Writes the whole buffer without looking at free_in_buffer, which the library does not keep
// current for this call. A failed write still returns TRUE; the coder stops when it tests the
// flag.
boolean EmptyOutputBuffer(j_compress_ptr Info) {
  TPxJPEGDest* ADest = DestOf(Info);
  if (!WriteQuietly(ADest->Stream, ADest->Buffer.get(), kJPEGStreamBufferSize)) SetAbort(ADest->AbortFlag);
  ADest->Pub.next_output_byte = ADest->Buffer.get();
  ADest->Pub.free_in_buffer = kJPEGStreamBufferSize;
  return TRUE;
}

void TermDestination(j_compress_ptr Info) {
  TPxJPEGDest* ADest = DestOf(Info);
  // The last block is usually partial: with 60000 bytes free, 5536 are written.
  int64_t Used = kJPEGStreamBufferSize - static_cast<int64_t>(ADest->Pub.free_in_buffer);
  if (Used > 0 && !WriteQuietly(ADest->Stream, ADest->Buffer.get(), Used)) SetAbort(ADest->AbortFlag);
  ADest->Pub.next_output_byte = ADest->Buffer.get();
  ADest->Pub.free_in_buffer = kJPEGStreamBufferSize;
}

}  // namespace

void JpegSetStreamSource(j_decompress_ptr Info, TStream* Stream, bool* AbortFlag) {
  TPxJPEGSource* ASrc = SourceOf(Info);
  if (!ASrc) {
    // Allocated outside the library's pools, so it survives re-pointing and
    // is freed after the decompressor.
    ASrc = new TPxJPEGSource();
    ASrc->Buffer = std::make_unique<JOCTET[]>(kJPEGStreamBufferSize);
    Info->src = &ASrc->Pub;
  }
  ASrc->Pub.init_source = InitSource;
  ASrc->Pub.fill_input_buffer = FillInputBuffer;
  ASrc->Pub.skip_input_data = SkipInputData;
  ASrc->Pub.resync_to_restart = jpeg_resync_to_restart;
  ASrc->Pub.term_source = TermSource;
  // An empty buffer makes the library call the fill handler on its first read.
  ASrc->Pub.next_input_byte = nullptr;
  ASrc->Pub.bytes_in_buffer = 0;
  ASrc->Stream = Stream;
  ASrc->AbortFlag = AbortFlag;
  ASrc->StartOfFile = true;
  ASrc->EndedEarly = false;
}

bool JpegSourceEndedEarly(j_decompress_ptr Info) {
  const TPxJPEGSource* ASrc = SourceOf(Info);
  // EndedEarly is maintained only by FillInputBuffer, so with a caller's handler the answer is
  // false.
  return ASrc && ASrc->Pub.fill_input_buffer == FillInputBuffer && ASrc->EndedEarly;
}

void JpegFreeStreamSource(j_decompress_ptr Info) {
  delete SourceOf(Info);
  Info->src = nullptr;
}

// Call after JpegSetStreamSource: without a source this does nothing, and installing the source
// again restores the stream handler.
void JpegSetFillInputBuffer(j_decompress_ptr Info, boolean (*Fill)(j_decompress_ptr)) {
  if (Info->src) Info->src->fill_input_buffer = Fill;
}

// Data is not copied, so it must stay valid until the library has consumed it.
void JpegSetSourceBuffer(j_decompress_ptr Info, const JOCTET* Data, size_t Count) {
  if (!Info->src) return;
  Info->src->next_input_byte = Data;
  Info->src->bytes_in_buffer = Count;
}

void JpegSetStreamDest(j_compress_ptr Info, TStream* Stream, bool* AbortFlag) {
  TPxJPEGDest* ADest = DestOf(Info);
  if (!ADest) {
    ADest = new TPxJPEGDest();
    Info->dest = &ADest->Pub;
  }
  ADest->Pub.init_destination = InitDestination;
  ADest->Pub.empty_output_buffer = EmptyOutputBuffer;
  ADest->Pub.term_destination = TermDestination;
  // InitDestination supplies the buffer when compression starts.
  ADest->Pub.next_output_byte = nullptr;
  ADest->Pub.free_in_buffer = 0;
  ADest->Stream = Stream;
  ADest->AbortFlag = AbortFlag;
}

// Writes nothing: bytes still buffered are lost unless jpeg_finish_compress ran before.
void JpegFreeStreamDest(j_compress_ptr Info) {
  delete DestOf(Info);
  Info->dest = nullptr;
}

}  // namespace vindral
