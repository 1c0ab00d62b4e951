#pragma once
// Pictures, button sets and checkers the designer's tests share.

#include <string>
#include <vector>

namespace vindral::designer_testing {

// A JPEG (or, by the extension, another format) of Width × Height with a
// gradient, in the test's folder.
std::string MakePicture(const std::string& Name, int Width, int Height);

// The bytes of one set block: a signed 32-bit length and a zlib stream.
std::string SetBlock(const std::string& Inflated);
// A PNG file of Width × Height in one colour.
std::string PngBytes(int Width, int Height, unsigned Rgb);
// Eighteen blocks of small PNGs: button i (0..8) is (10 + i) × 8 pixels.
std::string MakeButtonSetBytes();

// Runs a program and returns its standard output; the test fails on a
// non-zero exit.
std::string RunTool(const std::vector<std::string>& Argv);

}  // namespace vindral::designer_testing
