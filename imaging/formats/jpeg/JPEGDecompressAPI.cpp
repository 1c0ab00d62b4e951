/*
 * Exposes libjpeg decompression as separate calls on a caller-owned record, turning library
 * failures into EPxJpegException. A caller allocates the record, attaches an error manager,
 * creates the decompressor, sets a source, then reads the header, starts, pulls scanlines and
 * finishes. Teardown runs destroy, then frees the error manager and the record, because the record
 * points to both the library's memory and the manager.
 */
#include "imaging/formats/jpeg/JPEGDecompressAPI.h"

#include <cstring>

namespace vindral {
namespace {

// Runs a library call under the decompressor's error manager and raises
// its message when the library failed.
template <class F>
void Checked(j_decompress_ptr Info, F&& Body) {
  // Zeroed records have a null err, so a call made before JpegNewErrorManager raises here instead
  // of following a bad pointer.
  if (!Info || !Info->err) throw EPxJpegException("Corrupted");
  TPxJPEGErrorMgr& AErr = JPEGErrorOf(reinterpret_cast<j_common_ptr>(Info));
  if (!JPEGGuard(AErr, Body)) throw EPxJpegException(AErr.Message);
}

}  // namespace

j_decompress_ptr JpegAllocDecompress() {
  auto* AInfo = new jpeg_decompress_struct;
  std::memset(AInfo, 0, sizeof *AInfo);
  return AInfo;
}

void JpegFreeDecompress(j_decompress_ptr Info) {
  delete Info;
}

TPxJPEGErrorMgr* JpegNewErrorManager(j_decompress_ptr Info) {
  auto* AErr = new TPxJPEGErrorMgr;
  // No abort flag is attached; callers learn of failures through the exception Checked raises.
  Info->err = JPEGInitErrorManager(*AErr, nullptr);
  return AErr;
}

void JpegFreeErrorManager(TPxJPEGErrorMgr* Err) {
  delete Err;
}

void JpegCreateDecompress(j_decompress_ptr Info) {
  // jpeg_create_decompress clears the record but keeps the error manager.
  Checked(Info, [&] { jpeg_create_decompress(Info); });
}

void JpegDestroyDecompress(j_decompress_ptr Info) {
  jpeg_destroy_decompress(Info);
  JpegFreeStreamSource(Info);
}

// With RequireImage false, a tables-only datastream is a valid result (JPEG_HEADER_TABLES_ONLY)
// rather than an error.
int JpegReadHeader(j_decompress_ptr Info, bool RequireImage) {
  int Status = 0;
  Checked(Info, [&] { Status = jpeg_read_header(Info, RequireImage ? TRUE : FALSE); });
  return Status;
}

void JpegStartDecompress(j_decompress_ptr Info) {
  Checked(Info, [&] { jpeg_start_decompress(Info); });
}

int JpegOutputWidth(j_decompress_ptr Info) {
  return static_cast<int>(Info->output_width);
}
int JpegOutputHeight(j_decompress_ptr Info) {
  return static_cast<int>(Info->output_height);
}
int JpegOutputComponents(j_decompress_ptr Info) {
  return Info->output_components;
}
int JpegOutputScanline(j_decompress_ptr Info) {
  return static_cast<int>(Info->output_scanline);
}

// SamplesPerRow counts samples, not pixels: 100 pixels of 3 components need 300. The library's
// Pool owns the rows, so callers must not delete them; JPOOL_IMAGE rows die at finish.
JSAMPARRAY JpegAllocSampleArray(j_decompress_ptr Info, int Pool, int SamplesPerRow, int Rows) {
  JSAMPARRAY ARows = nullptr;
  if (SamplesPerRow < 1 || Rows < 1) throw EPxJpegException("Corrupted");
  Checked(Info, [&] {
    ARows = (*Info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(Info), Pool,
                                       static_cast<JDIMENSION>(SamplesPerRow), static_cast<JDIMENSION>(Rows));
  });
  return ARows;
}

int JpegReadScanlines(j_decompress_ptr Info, JSAMPARRAY Rows, int MaxLines) {
  JDIMENSION Got = 0;
  // A negative count would become a huge unsigned JDIMENSION.
  if (MaxLines < 1) return 0;
  Checked(Info, [&] { Got = jpeg_read_scanlines(Info, Rows, static_cast<JDIMENSION>(MaxLines)); });
  return static_cast<int>(Got);
}

// Raises if scanlines remain unread, since libjpeg treats finishing early as an error.
void JpegFinishDecompress(j_decompress_ptr Info) {
  Checked(Info, [&] { jpeg_finish_decompress(Info); });
}

}  // namespace vindral
