/*
 * Runs other programs' decoders as child processes and turns their output into RGBA pixels that
 * the tests can hold against our own. RunTool and RunPython start the programs; the ImageMagick
 * decode asks for a PAM on standard output and hands it to DecodePNM, while the Pillow script
 * sends a size line and raw pixels. CompareWithImageMagick goes the other way, writing our pixels
 * to a file and letting the compare tool count the differences. Failures are recorded without
 * ending the test, so callers go on with whatever came back, perhaps an empty image.
 */
#include "imaging/secondary/tests/ToolDecodes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace vindral::testing {

// Argv must hold at least the tool's name. If the tool is not found, the bare name is still tried,
// so the caller gets a result either way. The message lists the arguments as given, with the short
// name instead of the resolved path.
ProcessResult RunTool(const std::vector<std::string>& Argv, const std::string& Input) {
  std::vector<std::string> AArgv = Argv;
  std::string APath = ToolPath(AArgv[0]);
  EXPECT_FALSE(APath.empty()) << AArgv[0] << " is not installed";
  if (!APath.empty()) AArgv[0] = APath;
  ProcessResult AResult = RunProcess(AArgv, Input);
  std::string ALine;
  for (const auto& AA : Argv) ALine += AA + " ";
  EXPECT_EQ(AResult.ExitCode, 0) << ALine << "\n" << AResult.Errors;
  return AResult;
}

ProcessResult RunPython(const std::string& Script, const std::vector<std::string>& Args) {
  // After -c, Python numbers the arguments from sys.argv[1], so the first of Args is found there.
  std::vector<std::string> AArgv = {"/usr/bin/python3", "-c", Script};
  AArgv.insert(AArgv.end(), Args.begin(), Args.end());
  ProcessResult AResult = RunProcess(AArgv);
  EXPECT_EQ(AResult.ExitCode, 0) << AResult.Errors;
  return AResult;
}

namespace {

// Reads the next whitespace-separated header word of a PNM header,
// skipping comments.
std::string HeaderWord(const std::string& Data, size_t& Pos) {
  // Loops because a comment may be followed by more blanks or by another comment.
  for (;;) {
    while (Pos < Data.size() && std::isspace(static_cast<unsigned char>(Data[Pos]))) ++Pos;
    if (Pos < Data.size() && Data[Pos] == '#') {
      while (Pos < Data.size() && Data[Pos] != '\n') ++Pos;
      continue;
    }
    break;
  }
  // Pos ends on the blank after the word, not past it; DecodePNM relies on that to skip exactly
  // one byte before the samples. At the end of the data the word is empty.
  size_t AStart = Pos;
  while (Pos < Data.size() && !std::isspace(static_cast<unsigned char>(Data[Pos]))) ++Pos;
  return Data.substr(AStart, Pos - AStart);
}

}  // namespace

RGBAImage DecodePNM(const std::string& Data) {
  RGBAImage AImage;
  size_t APos = 0;
  std::string AMagic = HeaderWord(Data, APos);
  int ADepth = 0, Maxval = 255;
  if (AMagic == "P7") {
    for (;;) {
      std::string AKey = HeaderWord(Data, APos);
      // An empty key means the data ended before ENDHDR; without this test the loop would not end.
      if (AKey.empty() || AKey == "ENDHDR") break;
      std::string AValue = HeaderWord(Data, APos);
      if (AKey == "WIDTH") AImage.Width = std::stoi(AValue);
      if (AKey == "HEIGHT") AImage.Height = std::stoi(AValue);
      if (AKey == "DEPTH") ADepth = std::stoi(AValue);
      if (AKey == "MAXVAL") Maxval = std::stoi(AValue);
      if (AKey == "TUPLTYPE") {
        // The rest of the line.
        while (APos < Data.size() && Data[APos] != '\n') ++APos;
      }
    }
  } else if (AMagic == "P4" || AMagic == "P5" || AMagic == "P6") {
    AImage.Width = std::stoi(HeaderWord(Data, APos));
    AImage.Height = std::stoi(HeaderWord(Data, APos));
    // Bitmaps have no maximum in their header, so reading one would swallow pixel data.
    if (AMagic != "P4") Maxval = std::stoi(HeaderWord(Data, APos));
    ADepth = AMagic == "P6" ? 3 : 1;
  } else {
    ADD_FAILURE() << "not a binary PNM: " << AMagic;
    return AImage;
  }
  ++APos;  // the one whitespace character after the header
  // Starting at 255 leaves alpha opaque for depths that carry none.
  AImage.Pixels.assign(size_t(AImage.Width) * AImage.Height * 4, 255);
  const int ABytes = Maxval > 255 ? 2 : 1;
  auto Sample = [&](size_t& AP) {
    int AV = ABytes == 2 ? (static_cast<uint8_t>(Data[AP]) << 8 | static_cast<uint8_t>(Data[AP + 1]))
                         : static_cast<uint8_t>(Data[AP]);
    AP += ABytes;
    // Scales to eight bits with rounding: with a maximum of 15, a 7 gives (7 * 255 + 7) / 15 =
    // 119. Sixteen-bit samples stay far inside the range of int.
    return static_cast<uint8_t>(Maxval == 255 ? AV : (AV * 255 + Maxval / 2) / Maxval);
  };
  if (AMagic == "P4") {
    const size_t ARowBytes = (size_t(AImage.Width) + 7) / 8;
    for (int AY = 0; AY < AImage.Height; ++AY)
      for (int AX = 0; AX < AImage.Width; ++AX) {
        // The leftmost pixel is the top bit and a set bit is black: column 10 is bit 0x20 of the
        // row's second byte.
        bool Black = static_cast<uint8_t>(Data[APos + AY * ARowBytes + AX / 8]) & (0x80 >> (AX & 7));
        uint8_t* AO = &AImage.Pixels[(size_t(AY) * AImage.Width + AX) * 4];
        AO[0] = AO[1] = AO[2] = Black ? 0 : 255;
      }
    return AImage;
  }
  for (int AY = 0; AY < AImage.Height; ++AY)
    for (int AX = 0; AX < AImage.Width; ++AX) {
      uint8_t* AO = &AImage.Pixels[(size_t(AY) * AImage.Width + AX) * 4];
      // Checked once for the whole pixel, since Sample reads without looking at the end. A 16-bit
      // RGB pixel needs six bytes.
      if (APos + size_t(ADepth) * ABytes > Data.size()) {
        ADD_FAILURE() << "short PNM data";
        return AImage;
      }
      if (ADepth <= 2) {
        AO[0] = AO[1] = AO[2] = Sample(APos);
        if (ADepth == 2) AO[3] = Sample(APos);
      } else {
        AO[0] = Sample(APos);
        AO[1] = Sample(APos);
        AO[2] = Sample(APos);
        if (ADepth == 4) AO[3] = Sample(APos);
      }
    }
  return AImage;
}

RGBAImage DecodeWithImageMagick(const std::filesystem::path& File, int Frame) {
  // The bracketed number picks one picture of the file, counted from zero.
  ProcessResult AR = RunTool({"convert", File.string() + "[" + std::to_string(Frame) + "]", "-depth", "8", "pam:-"});
  return DecodePNM(AR.Output);
}

int64_t CompareWithImageMagick(const std::filesystem::path& File, const RGBAImage& Expected, bool IgnoreAlpha) {
  std::ostringstream APam;
  APam << "P7\nWIDTH " << Expected.Width << "\nHEIGHT " << Expected.Height
       << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  std::string AData = APam.str();
  AData.append(reinterpret_cast<const char*>(Expected.Pixels.data()), Expected.Pixels.size());
  // The whole file name is kept, so a.tif and a.tga in one folder get separate references.
  const auto AReference = File.parent_path() / (File.filename().string() + ".expected.pam");
  WriteFileBytes(AReference, AData);
  // Goes round RunTool, which would report the exit code for differing images as a failure.
  std::vector<std::string> AArgv = {ToolPath("compare"), "-metric", "AE"};
  if (IgnoreAlpha) AArgv.insert(AArgv.end(), {"-channel", "RGB"});
  AArgv.insert(AArgv.end(), {File.string(), AReference.string(), "null:"});
  // compare exits with 1 when the images differ, 2 on an error; the count
  // goes to the error output.
  ProcessResult AR = RunProcess(AArgv);
  if (AR.ExitCode > 1) {
    ADD_FAILURE() << "compare failed: " << AR.Errors;
    return -1;
  }
  // Reads the leading number of the error output. Counts are not negative, so -1 stays free for a
  // failed run.
  return std::atoll(AR.Errors.c_str());
}

RGBAImage DecodeWithPillow(const std::filesystem::path& File, int Frame) {
  ProcessResult AR = RunPython(
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.seek(int(sys.argv[2]))\n"
      "im = im.convert('RGBA')\nsys.stdout.buffer.write(b'%d %d\\n' % im.size)\n"
      "sys.stdout.buffer.write(im.tobytes())\n",
      {File.string(), std::to_string(Frame)});
  RGBAImage AImage;
  // The first newline closes the size line; later ones may be pixel values and are left in the
  // data.
  size_t Eol = AR.Output.find('\n');
  if (Eol == std::string::npos) return AImage;
  std::istringstream Head(AR.Output.substr(0, Eol));
  Head >> AImage.Width >> AImage.Height;
  AImage.Pixels.assign(AR.Output.begin() + static_cast<std::ptrdiff_t>(Eol) + 1, AR.Output.end());
  return AImage;
}

}  // namespace vindral::testing
