#pragma once
// A small procedural interface to a libjpeg decompressor for readers that
// feed the data themselves (the camera RAW reader): they allocate the
// record, give it an error manager, install the stream source and replace its
// fill handler by their own. Every call that reaches the library raises
// EPxJpegException when the library fails.

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "imaging/formats/jpeg/JPEGErrorManager.h"
#include "imaging/formats/jpeg/JPEGStreamManagers.h"

namespace vindral {

j_decompress_ptr JpegAllocDecompress();
void JpegFreeDecompress(j_decompress_ptr Info);
// A fresh error manager without an abort flag, installed in Info.
TPxJPEGErrorMgr* JpegNewErrorManager(j_decompress_ptr Info);
void JpegFreeErrorManager(TPxJPEGErrorMgr* Err);
void JpegCreateDecompress(j_decompress_ptr Info);
void JpegDestroyDecompress(j_decompress_ptr Info);
int JpegReadHeader(j_decompress_ptr Info, bool RequireImage);
void JpegStartDecompress(j_decompress_ptr Info);
int JpegOutputWidth(j_decompress_ptr Info);
int JpegOutputHeight(j_decompress_ptr Info);
int JpegOutputComponents(j_decompress_ptr Info);
int JpegOutputScanline(j_decompress_ptr Info);
// Rows from the library's memory manager, freed with the decompressor.
JSAMPARRAY JpegAllocSampleArray(j_decompress_ptr Info, int Pool, int SamplesPerRow, int Rows);
int JpegReadScanlines(j_decompress_ptr Info, JSAMPARRAY Rows, int MaxLines);
void JpegFinishDecompress(j_decompress_ptr Info);

}  // namespace vindral
