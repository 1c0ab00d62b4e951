/*
 * Turns the output of external decoders and our own bitmaps into RGBAImage and compares the
 * results. ImageMagick's decode arrives as PAM text and goes through DecodePNM, while the Pillow
 * script sends a one-line size header and raw RGBA bytes. Problems are recorded as non-fatal test
 * failures, so a helper still returns after one and its caller may get an empty or partly filled
 * image. CompareWithImageMagick goes the other way and hands our pixels to the tool as a PAM file.
 */
#include "imaging/formats/tests/FormatTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace vindral::testing {

// Argv must hold at least the tool's name, which is replaced by the path found for it; the failure
// message shows the arguments as the caller gave them.
ProcessResult RunTool(const std::vector<std::string>& Argv, const std::string& Input) {
  std::vector<std::string> argv = Argv;
  std::string path = ToolPath(argv[0]);
  // An ASSERT would need a void function, so a missing tool is only recorded here and the run goes
  // on with the bare name.
  EXPECT_FALSE(path.empty()) << argv[0] << " is not installed";
  if (!path.empty()) argv[0] = path;
  ProcessResult result = RunProcess(argv, Input);
  std::string line;
  for (const auto& a : Argv) line += a + " ";
  EXPECT_EQ(result.ExitCode, 0) << line << "\n" << result.Errors;
  return result;
}

ProcessResult RunPython(const std::string& Script, const std::vector<std::string>& Args) {
  // With -c the script sees Args from sys.argv[1] on.
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", Script};
  argv.insert(argv.end(), Args.begin(), Args.end());
  ProcessResult result = RunProcess(argv);
  EXPECT_EQ(result.ExitCode, 0) << result.Errors;
  return result;
}

namespace {

// Reads the next whitespace-separated header word of a PNM header,
// skipping comments.
std::string HeaderWord(const std::string& Data, size_t& Pos) {
  // A comment may be followed by more blanks or another comment, so the search starts over after
  // each one.
  for (;;) {
    while (Pos < Data.size() && std::isspace(static_cast<unsigned char>(Data[Pos]))) ++Pos;
    if (Pos < Data.size() && Data[Pos] == '#') {
      while (Pos < Data.size() && Data[Pos] != '\n') ++Pos;
      continue;
    }
    break;
  }
  size_t start = Pos;
  while (Pos < Data.size() && !std::isspace(static_cast<unsigned char>(Data[Pos]))) ++Pos;
  // Pos stays on the whitespace behind the word, and DecodePNM relies on that when it skips one
  // byte to reach the samples. At the end of the data the word is empty.
  return Data.substr(start, Pos - start);
}

}  // namespace

RGBAImage DecodePNM(const std::string& Data) {
  RGBAImage image;
  size_t pos = 0;
  std::string magic = HeaderWord(Data, pos);
  int depth = 0, maxval = 255;
  if (magic == "P7") {
    for (;;) {
      std::string key = HeaderWord(Data, pos);
      // An empty key means the data ended before ENDHDR; without this test the loop would not end.
      if (key.empty() || key == "ENDHDR") break;
      std::string value = HeaderWord(Data, pos);
      if (key == "WIDTH") image.Width = std::stoi(value);
      if (key == "HEIGHT") image.Height = std::stoi(value);
      if (key == "DEPTH") depth = std::stoi(value);
      if (key == "MAXVAL") maxval = std::stoi(value);
      if (key == "TUPLTYPE") {
        // The rest of the line.
        while (pos < Data.size() && Data[pos] != '\n') ++pos;
      }
    }
  } else if (magic == "P4" || magic == "P5" || magic == "P6") {
    image.Width = std::stoi(HeaderWord(Data, pos));
    image.Height = std::stoi(HeaderWord(Data, pos));
    // A P4 header stops after the height, so reading a maximum here would eat pixel data.
    if (magic != "P4") maxval = std::stoi(HeaderWord(Data, pos));
    depth = magic == "P6" ? 3 : 1;
  } else {
    ADD_FAILURE() << "not a binary PNM: " << magic;
    return image;
  }
  ++pos;  // the one whitespace character after the header
  // Filling with 255 makes the image opaque in advance; only depths 2 and 4 overwrite the alpha.
  image.Pixels.assign(size_t(image.Width) * image.Height * 4, 255);
  const int bytes = maxval > 255 ? 2 : 1;
  // Takes one sample, high byte first when it has two, and scales it to 0..255 with rounding. With
  // a maximum of 15, the value 7 gives (7 * 255 + 7) / 15 = 119. It moves p but does not check the
  // end of the data, which is left to the pixel loop.
  auto sample = [&](size_t& p) {
    int v = bytes == 2 ? (static_cast<uint8_t>(Data[p]) << 8 | static_cast<uint8_t>(Data[p + 1]))
                       : static_cast<uint8_t>(Data[p]);
    p += bytes;
    return static_cast<uint8_t>(maxval == 255 ? v : (v * 255 + maxval / 2) / maxval);
  };
  if (magic == "P4") {
    // Each row starts on a new byte: 10 pixels take 2 bytes, and the last 6 bits are padding.
    const size_t rowBytes = (size_t(image.Width) + 7) / 8;
    for (int y = 0; y < image.Height; ++y)
      for (int x = 0; x < image.Width; ++x) {
        // The leftmost pixel is the highest bit and a set bit is black. Pixel 9 is in byte 1 under
        // the mask 0x40.
        bool black = static_cast<uint8_t>(Data[pos + y * rowBytes + x / 8]) & (0x80 >> (x & 7));
        uint8_t* o = &image.Pixels[(size_t(y) * image.Width + x) * 4];
        o[0] = o[1] = o[2] = black ? 0 : 255;
      }
    return image;
  }
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x) {
      uint8_t* o = &image.Pixels[(size_t(y) * image.Width + x) * 4];
      // Tests for the whole pixel at once, before any of its samples is read. After a failure the
      // remaining pixels keep their opaque white.
      if (pos + size_t(depth) * bytes > Data.size()) {
        ADD_FAILURE() << "short PNM data";
        return image;
      }
      if (depth <= 2) {
        o[0] = o[1] = o[2] = sample(pos);
        if (depth == 2) o[3] = sample(pos);
      } else {
        o[0] = sample(pos);
        o[1] = sample(pos);
        o[2] = sample(pos);
        if (depth == 4) o[3] = sample(pos);
      }
    }
  return image;
}

RGBAImage DecodeWithImageMagick(const std::filesystem::path& File, int Frame) {
  ProcessResult r = RunTool({"convert", File.string() + "[" + std::to_string(Frame) + "]", "-depth", "8", "pam:-"});
  return DecodePNM(r.Output);
}

int64_t CompareWithImageMagick(const std::filesystem::path& File, const RGBAImage& Expected, bool IgnoreAlpha) {
  std::ostringstream pam;
  // Depth 4 with a maximum of 255 matches the layout of Pixels, so its bytes can follow the header
  // unchanged.
  pam << "P7\nWIDTH " << Expected.Width << "\nHEIGHT " << Expected.Height
      << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  std::string data = pam.str();
  data.append(reinterpret_cast<const char*>(Expected.Pixels.data()), Expected.Pixels.size());
  const auto reference = File.parent_path() / (File.filename().string() + ".expected.pam");
  WriteFileBytes(reference, data);
  // Run through RunProcess, because RunTool would count the exit code 1 for differing images as a
  // failure.
  std::vector<std::string> argv = {ToolPath("compare"), "-metric", "AE"};
  if (IgnoreAlpha) argv.insert(argv.end(), {"-channel", "RGB"});
  argv.insert(argv.end(), {File.string(), reference.string(), "null:"});
  // compare exits with 1 when the images differ, 2 on an error; the count
  // goes to the error output.
  ProcessResult r = RunProcess(argv);
  if (r.ExitCode > 1) {
    ADD_FAILURE() << "compare failed: " << r.Errors;
    return -1;
  }
  return std::atoll(r.Errors.c_str());
}

RGBAImage DecodeWithPillow(const std::filesystem::path& File, int Frame) {
  ProcessResult r = RunPython(
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.seek(int(sys.argv[2]))\n"
      "im = im.convert('RGBA')\nsys.stdout.buffer.write(b'%d %d\\n' % im.size)\n"
      "sys.stdout.buffer.write(im.tobytes())\n",
      {File.string(), std::to_string(Frame)});
  RGBAImage image;
  size_t eol = r.Output.find('\n');
  // Without the size line the image stays empty, and Valid() is false for it.
  if (eol == std::string::npos) return image;
  std::istringstream head(r.Output.substr(0, eol));
  head >> image.Width >> image.Height;
  image.Pixels.assign(r.Output.begin() + static_cast<std::ptrdiff_t>(eol) + 1, r.Output.end());
  return image;
}

RGBAImage FromBitmap(TPxBitmap& Bitmap, const TPxMask* Mask) {
  RGBAImage image;
  image.Width = Bitmap.Width();
  image.Height = Bitmap.Height();
  image.Pixels.resize(size_t(image.Width) * image.Height * 4);
  TPxBitmap* alpha = Bitmap.HasAlphaChannel() ? Bitmap.GetAlphaChannel() : nullptr;
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x) {
      TRGB c = Bitmap.GetPixelAsRGB(x, y);
      uint8_t* o = &image.Pixels[(size_t(y) * image.Width + x) * 4];
      o[0] = c.r;
      o[1] = c.g;
      o[2] = c.b;
      // A separate mask wins over the bitmap's own alpha channel; with neither, the pixel is
      // opaque.
      o[3] = Mask ? static_cast<uint8_t>(Mask->GetPixel(x, y)) : alpha ? alpha->GetScanline(y)[x] : 255;
    }
  return image;
}

std::string CompareRGBA(const RGBAImage& Ours, const RGBAImage& Theirs, bool IgnoreAlpha, uint8_t ChannelMask,
                        int Tolerance) {
  std::ostringstream out;
  // The loop below uses one pair of coordinates for both images, so the sizes must agree first.
  if (Ours.Width != Theirs.Width || Ours.Height != Theirs.Height) {
    out << "size " << Ours.Width << "x" << Ours.Height << " against " << Theirs.Width << "x" << Theirs.Height;
    return out.str();
  }
  if (!Theirs.Valid()) return "the tool's decode is incomplete";
  int64_t differing = 0;
  for (int y = 0; y < Ours.Height; ++y)
    for (int x = 0; x < Ours.Width; ++x) {
      const uint8_t* a = Ours.At(x, y);
      const uint8_t* b = Theirs.At(x, y);
      bool same = true;
      // Masking comes before the difference: under 0xF8 the values 0x47 and 0x40 both become 0x40
      // and count as equal.
      for (int c = 0; c < 3; ++c) same &= std::abs((a[c] & ChannelMask) - (b[c] & ChannelMask)) <= Tolerance;
      // Fully transparent pixels may carry any colour.
      if (!IgnoreAlpha && a[3] == 0 && b[3] == 0) same = true;
      // Alpha is held to Tolerance but is not masked.
      if (!IgnoreAlpha) same &= std::abs(a[3] - b[3]) <= Tolerance;
      if (!same) {
        // Only the first difference is spelled out; later ones just add to the count, which keeps
        // the message short.
        if (differing == 0)
          out << "first difference at (" << x << ", " << y << "): ours " << int(a[0]) << "," << int(a[1]) << ","
              << int(a[2]) << "," << int(a[3]) << " theirs " << int(b[0]) << "," << int(b[1]) << "," << int(b[2]) << ","
              << int(b[3]);
        ++differing;
      }
    }
  if (differing) out << "; " << differing << " pixels differ";
  return out.str();
}

void MakeTestPicture(TPxBitmap& Bitmap, int Width, int Height) {
  Bitmap.Allocate(Width, Height, px24RGB);
  for (int y = 0; y < Height; ++y) {
    auto* row = reinterpret_cast<TRGB*>(Bitmap.Scanline(y));
    for (int x = 0; x < Width; ++x) {
      // The divisor is at least 1, so a picture one pixel wide or high does not divide by zero. At
      // width 5 the first channel runs 0, 63, 127, 191, 255.
      TRGB c{static_cast<uint8_t>(x * 255 / std::max(Width - 1, 1)),
             static_cast<uint8_t>(y * 255 / std::max(Height - 1, 1)), static_cast<uint8_t>((x * 7 + y * 13) & 0xFF)};
      // One flat block in the top left corner; a picture with a side below 4 has none, since the
      // quarter rounds down to 0.
      if (x < Width / 4 && y < Height / 4) c = TRGB{0, 0, 255};
      row[x] = c;
    }
  }
}

}  // namespace vindral::testing
