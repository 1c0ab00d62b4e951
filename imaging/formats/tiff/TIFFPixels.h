#pragma once
// The TIFF reader's pixel layer: decompresses the rows of one block (a strip,
// a tile, or a band of separate planes), undoes the predictor, unpacks the
// samples and writes each row into the bitmap in its pixel format (and the
// alpha samples into the page's mask). Old-style JPEG pages are decoded here
// as a whole.

#include <cstdint>

#include "imaging/formats/tiff/TIFFDirectory.h"
#include "imaging/formats/tiff/TIFFReader.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxTypes.h"

namespace vindral {

// Row progress over the whole page: reports Trunc(rows x PercentPerRow)
// whenever that whole percentage changes.
class TTIFFProgress {
 public:
  explicit TTIFFProgress(const TProgressRec& Rec) : FRec(Rec) {}
  void AddRows(int64_t Rows);
  bool Aborting() const { return FRec.Aborting(); }
  void SetAborting() const { FRec.SetAborting(); }
  const TProgressRec& Rec() const { return FRec; }

 private:
  const TProgressRec& FRec;
  int64_t FRows = 0;
  int FLast = -1;
};

// A block's data: one buffer per plane (one for chunky data), each owned by
// the caller and changed in place while decoding.
struct TTIFFBlock {
  uint8_t* Data[10] = {};
  int64_t Size[10] = {};
  int Planes = 1;
  int64_t FirstRow = 0;  // bitmap row of the block's first row
  int64_t X0 = 0;        // bitmap column of the block's first pixel
  int64_t RowCount = 0;
  int64_t Width = 0;  // pixels per row of the block
  // The block's data was cut by the end of the file (reported already): rows
  // it cannot give end the page as a partial picture, not as a failed load.
  bool Cut = false;
};

// Converts the block's rows into the bitmap (rows and columns outside it are
// clipped). False, with the abort flag set, when a row cannot be decompressed;
// false alone when a cut block runs out.
bool TIFFConvertBlock(TTIFFVars& Vars, TPxBitmap& Bitmap, const TTIFFBlock& Block, TTIFFProgress& Progress);

// Decodes a page of compression 6 (old-style JPEG) into the bitmap, which
// is allocated px24RGB at the page's size.
void TIFFReadOldJPEGPage(const TIFFDirectory& Dir, TTIFFVars& Vars, TPxBitmap& Bitmap, TTIFFProgress& Progress);

// Bytes of one decoded row of Width pixels with Samples samples per pixel.
int64_t TIFFRowBytes(const TTIFFVars& Vars, int64_t Width, int Samples);

}  // namespace vindral
