/*
 * Feeds a bitmap's rows one by one to the Group 4 or Group 3 row coder, whose unfinished byte and
 * reference row live in locals here and pass from call to call.
 */
#include "imaging/formats/FaxCodedPicture.h"

#include <cstdint>
#include <vector>

#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/tiff/CCITTFax.h"

namespace vindral {

void CCITTEncodePicture(TPxBitmap& Bitmap, bool Group4, TMemoryStream& Coded, const TProgressRec& Progress) {
  const int AW = Bitmap.Width(), AH = Bitmap.Height();
  const double AFactor = AH > 0 ? 100.0 / AH : 0;
  const auto AEncode = Group4 ? CCITTEncodeG4Row : CCITTEncodeG3Row;
  uint8_t APending = 0;
  int APendingBits = 0;
  std::vector<uint8_t> ARef;
  bool AAbort = false;
  for (int AY = 0; AY < AH && !AAbort && !Progress.Aborting(); ++AY) {
    AEncode(Bitmap.Scanline(AY), AW, Coded, APending, APendingBits, ARef, AAbort, 1);
    ReportPercent(Progress, static_cast<int>(AY * AFactor));
  }
  // The null row, sent after the last one, writes the closing marks.
  AEncode(nullptr, AW, Coded, APending, APendingBits, ARef, AAbort, 1);
  if (AAbort) Progress.SetAborting();
}

}  // namespace vindral
