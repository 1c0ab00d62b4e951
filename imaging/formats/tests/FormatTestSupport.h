#pragma once
// Helpers of the codec tests: files made and decoded by the independent
// tools (ImageMagick, Pillow, netpbm, giflib, icoutils), and our bitmaps in
// the same plain RGBA form, so that both decodes can be compared pixel by
// pixel.

#include <filesystem>
#include <string>
#include <vector>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"
#include "platform/testing/TestSupport.h"

namespace vindral::testing {

struct RGBAImage {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;  // red, green, blue, alpha; rows from the top
  bool Valid() const { return Width > 0 && Height > 0 && Pixels.size() == size_t(Width) * Height * 4; }
  const uint8_t* At(int X, int Y) const { return Pixels.data() + (size_t(Y) * Width + X) * 4; }
};

// Runs a tool (found with ToolPath) and fails the test when it fails.
ProcessResult RunTool(const std::vector<std::string>& Argv, const std::string& Input = {});

// Runs a Python script with the distribution's python3 (Pillow, numpy).
ProcessResult RunPython(const std::string& Script, const std::vector<std::string>& Args = {});

// The tool's own decode of a file, as RGBA (Frame: the frame of a
// multi-image file).
RGBAImage DecodeWithImageMagick(const std::filesystem::path& File, int Frame = 0);
RGBAImage DecodeWithPillow(const std::filesystem::path& File, int Frame = 0);
// Any PNM/PAM text from a netpbm converter (its standard output).
RGBAImage DecodePNM(const std::string& Data);

// ImageMagick's "compare -metric AE" of a file against an image: the number
// of differing pixels (-1 when compare could not run). IgnoreAlpha compares
// the colours only.
int64_t CompareWithImageMagick(const std::filesystem::path& File, const RGBAImage& Expected, bool IgnoreAlpha = false);

// Our bitmap (any pixel format) with its alpha channel or a separate mask.
RGBAImage FromBitmap(TPxBitmap& Bitmap, const TPxMask* Mask = nullptr);

// Empty when equal; else a description of the first difference and the
// number of differing pixels. ChannelMask is and-ed with both sides' colour
// channels (for formats that keep fewer bits) and channels may differ by
// Tolerance (rounding of 16-bit samples); alpha is compared unless
// IgnoreAlpha.
std::string CompareRGBA(const RGBAImage& Ours, const RGBAImage& Theirs, bool IgnoreAlpha = false,
                        uint8_t ChannelMask = 0xFF, int Tolerance = 0);

// A test picture with every kind of colour: gradients, a few flat areas.
void MakeTestPicture(TPxBitmap& Bitmap, int Width, int Height);

}  // namespace vindral::testing
