#pragma once
// The independent tools' decodes (ImageMagick, Pillow, netpbm) as plain
// RGBA, the same helpers the codec tests of imaging/formats have, which this
// folder's tests may not include.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace vindral::testing
