#pragma once
// The lossless process of JPEG (ITU-T T.81 Annex H, Huffman coding) that
// DICOM's lossless transfer syntaxes carry: predictors 1 to 7, the point
// transform, restart intervals, several tables chosen by the scan.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vindral {

struct TLosslessJPEGImage {
  int Width = 0, Height = 0, Components = 0, Precision = 0;
  // Samples interleaved by component, rows from the top.
  std::vector<uint16_t> Samples;
};

// False for data that is no lossless JPEG frame (other frame types
// included) or that ends before the image is complete.
bool DecodeLosslessJPEG(const uint8_t* Data, size_t Size, TLosslessJPEGImage& Out);

}  // namespace vindral
